/*
 * Times how long a settings file of a chosen size takes to open. The entries are serialized once;
 * each round writes those bytes afresh, opens them through a new SettingsStore and checks the
 * count of values read, and the median round becomes the figure.
 */
#include "settingsbench.h"

#include "samples.h"
#include "settings/settingsstore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

SettingsFigures measureSettingsRead(int values, int rounds)
{
    SettingsFigures figures;
    figures.values = values;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/PLK_Postlark.ini");
    QList<SettingsStore::Value> list;
    for (int n = 0; n < values; ++n)
        list.append({QStringLiteral("IPAddress%1").arg(n), QStringLiteral("h%1").arg(n % 100)});
    const QByteArray bytes = SettingsFormat::serialize(list);
    figures.bytes = bytes.size();
    figures.openMs = -1; // until every round has read every value

    Samples samples;
    for (int i = 0; i < rounds; ++i) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return figures;
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SettingsStore store(path);
        QElapsedTimer timer;
        // Started after the write and the store's construction, so that only open() is measured.
        timer.start();
        store.open();
        samples.add(timer.nsecsElapsed());
        if (store.values().size() != values)
            return figures;
    }
    figures.openMs = samples.median() / 1e6;
    return figures;
}
