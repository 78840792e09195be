// ScopedCheckBoxes: reading the boxes first, then setting and putting them back in order.
#include "platform/scopedcheckboxes.h"

#include <QCheckBox>

ScopedCheckBoxes::ScopedCheckBoxes(std::initializer_list<std::pair<QCheckBox*, bool>> ticks)
{
    for (const auto& [box, ticked] : ticks)
        if (box)
            m_saved.append({box, box->isChecked()});
    for (const auto& [box, ticked] : ticks)
        if (box)
            box->setChecked(ticked);
}

ScopedCheckBoxes::~ScopedCheckBoxes()
{
    for (const Saved& saved : std::as_const(m_saved))
        if (saved.box)
            saved.box->setChecked(saved.ticked);
}
