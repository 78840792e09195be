/*
 * Switches pop-ups, with ask following only when the value really changes.
 */
#include "settings/useroptions.h"

void UserOptions::setPopUp(bool popUp)
{
    if (popUp == m_popUp)
        return;
    m_popUp = popUp;
    ask = popUp;
}
