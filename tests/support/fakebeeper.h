// FakeBeeper: counts the beeps instead of sounding them.
#pragma once

#include "platform/beeper.h"

class FakeBeeper : public IBeeper
{
public:
    void Beep() override { ++beeps; }
    int beeps = 0;
};
