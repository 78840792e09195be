/*
 * Keeps a text listed only while its box is open, even when the dialog throws.
 */
#include "platform/singleboxdialogs.h"

void SingleBoxDialogs::Message(const QString& text)
{
    if (m_open.contains(text))
        return;
    m_open.append(text);
    try {
        m_dialogs.Message(text);
    } catch (...) {
        m_open.removeOne(text);
        throw;
    }
    m_open.removeOne(text);
}
