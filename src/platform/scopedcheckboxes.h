// ScopedCheckBoxes: check boxes set for a while and put back however the while ends.
#pragma once

#include <QList>
#include <QPointer>
#include <initializer_list>
#include <utility>

class QCheckBox;

// Check boxes set for a while (the options of one mail check pass) and put
// back when the object goes out of scope, an exception included. How each box
// was is read before any is set, and the boxes are set and put back in the
// order given: a box whose change resets another (the pop-up box ticks and
// unticks the question box) comes before that one. A null box is no box; a
// box that is gone by the end is left alone.
class ScopedCheckBoxes
{
public:
    explicit ScopedCheckBoxes(std::initializer_list<std::pair<QCheckBox*, bool>> ticks);
    ~ScopedCheckBoxes();
    ScopedCheckBoxes(const ScopedCheckBoxes&) = delete;
    ScopedCheckBoxes& operator=(const ScopedCheckBoxes&) = delete;

private:
    struct Saved
    {
        QPointer<QCheckBox> box;
        bool ticked;
    };
    QList<Saved> m_saved;
};
