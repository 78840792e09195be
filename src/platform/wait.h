#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class IBeeper;
class QTimer;

// The countdown control: Run() counts Caption's number down by one every
// Interval ms while the event loop keeps turning, and discards the user's key
// presses and mouse-button presses anywhere in the application, each with a
// beep. It draws the remaining count when visible.
class TWait : public QWidget
{
    Q_OBJECT
public:
    explicit TWait(QWidget* parent = nullptr);
    ~TWait() override;

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);
    // Beeps for discarded input; the default is the platform's sound.
    void setBeeper(IBeeper* beeper);

    // Runs the countdown. Returns when Stop() is called (false) or when the
    // count runs out (true, after OnTimeout). A caption that gives no positive
    // number counts as 15.
    bool Run();
    void Stop();
    bool IsRunning() const { return m_running; }
    int Remaining() const { return m_count; }

    std::function<void(QObject* sender)> OnTimeout;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_caption;
    int m_interval = 1000;
    int m_count = 0;
    bool m_running = false;
    IBeeper* m_beeper = nullptr;
};
