// The settings file's values as one line each, for the tests to compare.
#pragma once

#include "settings/settingsformat.h"

#include <QList>
#include <QString>
#include <QStringList>

// name=data for strings, name:data for other types, #line for a line kept
// unread; in file order.
inline QStringList describe(const QList<SettingsFormat::Value>& values)
{
    QStringList out;
    for (const auto& v : values) {
        if (v.kept != SettingsFormat::Value::Kept::No)
            out.append(u'#' + QString::fromUtf8(v.line));
        else
            out.append(v.name + (v.isString ? u'=' : u':') + v.data);
    }
    return out;
}
