// WaitInputFilter: while a wait runs, the windows take no key or mouse-button press.
#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class IBeeper;
class QWidget;
class TWait;

// While a TWait runs, discards the user's key presses and left and right
// mouse-button presses anywhere in the application, each with a beep, so
// that nothing the user does starts a second exchange in the middle of one.
// A modal window or pop-up menu opened during a run has a loop of its own and
// takes input as usual until it closes.
//
// The filter is a child of its wait and goes with it; it is installed on the
// application only while a run is on.
class WaitInputFilter : public QObject
{
    Q_OBJECT
public:
    explicit WaitInputFilter(TWait* wait);
    ~WaitInputFilter() override;

    // Beeps for discarded input; the default is the platform's sound.
    void setBeeper(IBeeper* beeper);
    // Input to widget (and to what it holds) is never discarded: a way out
    // of a wait that the user must be able to take, such as a Cancel button.
    void setPassThrough(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The modal window and pop-up that were open when a run started.
    struct RunStart
    {
        QPointer<QWidget> modal;
        QPointer<QWidget> popup;
    };

    void runStarted();
    void runEnded();
    bool inNewerModalLoop() const;
    // Whether the input event for watched goes to a pass-through widget.
    bool passesThrough(QObject* watched, QEvent* event) const;
    void beep();

    std::vector<RunStart> m_runs; // innermost last
    IBeeper* m_beeper = nullptr;
    std::vector<QPointer<QWidget>> m_passThrough;
};
