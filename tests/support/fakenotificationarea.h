// FakeNotificationArea: a notification area that records every call and acts like the shell.
#pragma once

#include "platform/notificationarea.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

// A notification area that records every call with a copy of the record and
// behaves like the shell: an add succeeds once (unless told to fail), modify
// and delete are refused while the icon is absent, and a record without
// NIF_TIP leaves the tooltip as it was.
class FakeNotificationArea : public INotificationArea
{
    Q_OBJECT
public:
    enum class Op
    {
        Add,
        Modify,
        Delete
    };

    struct Call
    {
        Op op;
        NotifyIconData data; // the record as it was handed over
        qint64 iconKey;      // data.hIcon.cacheKey() at the time of the call
        bool accepted;       // what the call returned
    };

    using INotificationArea::INotificationArea;

    bool IsAvailable() const override { return available; }
    bool Add(const NotifyIconData& data) override;
    bool Modify(const NotifyIconData& data) override;
    bool Delete(const NotifyIconData& data) override;
    QPoint CursorPos() const override { return cursor; }
    bool TellsAvailability() const override { return tellsAvailability; }
    int MaxTipLength() const override { return maxTipLength; }

    // What the desktop reports for each gesture (the callback message of the
    // last record seen, 1025 before any).
    void click();
    void doubleClick();
    void rightClick();
    void fire(int mouseEvent);

    // The calls of one kind, and the whole log as "add", "modify", "delete".
    QList<Call> callsOf(Op op) const;
    QStringList opNames() const;
    void clearCalls() { calls.clear(); }

    bool available = true;
    bool addSucceeds = true;
    bool tellsAvailability = false;            // a test emits AvailabilityChanged itself
    int maxTipLength = NotifyIconData::MaxTip; // MaxLongTip: a StatusNotifierItem tray
    QPoint cursor{0, 0};

    QList<Call> calls;
    bool shown = false; // the icon is in the area
    QString shownTip;   // the tooltip the area shows
    qint64 shownIconKey = 0;

private:
    void record(Op op, const NotifyIconData& data, bool accepted);
    void take(const NotifyIconData& data);
    unsigned m_callbackMessage = 1025;
};
