/*
 * Simulates a single tray icon. Add() and Modify() pass accepted records to take(), which updates
 * the visible state, and all three icon calls are logged through record(), refused ones included.
 * The gesture methods emit Notify with the callback message take() last stored, whether or not an
 * icon is shown.
 */
#include "fakenotificationarea.h"

#include <QStringList>

bool FakeNotificationArea::Add(const NotifyIconData& data)
{
    // As the desktop's own: no area, no icon.
    const bool accepted = available && addSucceeds && !shown;
    if (accepted) {
        shown = true;
        take(data);
    }
    record(Op::Add, data, accepted);
    return accepted;
}

bool FakeNotificationArea::Modify(const NotifyIconData& data)
{
    const bool accepted = shown;
    if (accepted)
        take(data);
    record(Op::Modify, data, accepted);
    return accepted;
}

bool FakeNotificationArea::Delete(const NotifyIconData& data)
{
    const bool accepted = shown;
    // Makes a second Delete() fail; shownTip and shownIconKey keep their last values.
    shown = false;
    record(Op::Delete, data, accepted);
    return accepted;
}

void FakeNotificationArea::click()
{
    fire(WM_LBUTTONUP);
}

void FakeNotificationArea::doubleClick()
{
    // The first event is the same as in click(), so a listener cannot yet tell that a double click
    // follows.
    fire(WM_LBUTTONUP);
    fire(WM_LBUTTONDBLCLK);
    fire(WM_LBUTTONUP);
}

void FakeNotificationArea::rightClick()
{
    fire(WM_RBUTTONUP);
}

void FakeNotificationArea::fire(int mouseEvent)
{
    emit Notify(m_callbackMessage, mouseEvent);
}

QList<FakeNotificationArea::Call> FakeNotificationArea::callsOf(Op op) const
{
    QList<Call> result;
    for (const Call& call : calls) {
        if (call.op == op)
            result.append(call);
    }
    return result;
}

QStringList FakeNotificationArea::opNames() const
{
    QStringList names;
    for (const Call& call : calls) {
        switch (call.op) {
        case Op::Add:
            names.append(QStringLiteral("add"));
            break;
        case Op::Modify:
            names.append(QStringLiteral("modify"));
            break;
        case Op::Delete:
            names.append(QStringLiteral("delete"));
            break;
        }
    }
    return names;
}

void FakeNotificationArea::record(Op op, const NotifyIconData& data, bool accepted)
{
    calls.append({op, data, data.hIcon.cacheKey(), accepted});
}

void FakeNotificationArea::take(const NotifyIconData& data)
{
    // Only flagged fields are taken over: a record with NIF_TIP alone changes the tooltip and
    // keeps the icon key and callback message.
    if (data.uFlags & NotifyIconData::NIF_MESSAGE)
        m_callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NotifyIconData::NIF_ICON)
        shownIconKey = data.hIcon.cacheKey();
    if (data.uFlags & NotifyIconData::NIF_TIP)
        shownTip = data.szTip;
}
