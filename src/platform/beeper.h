// IBeeper: a sound for the user; QtBeeper is the platform's own.
#pragma once

// The platform's default sound.
class IBeeper
{
public:
    virtual ~IBeeper() = default;
    virtual void Beep() = 0;
};

class QtBeeper : public IBeeper
{
public:
    void Beep() override;
};
