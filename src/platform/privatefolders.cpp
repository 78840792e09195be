#include "platform/privatefolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

bool CreatePrivateFolders(const QString& folderPath, QString* error)
{
    // From the first missing ancestor down, each made the owner's only.
    QStringList missing;
    for (QString folder = QDir(folderPath).absolutePath(); !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString& folder : missing) {
        if (!QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            *error = QCoreApplication::translate("PrivateFolders", "the folder %1 could not be created")
                         .arg(QDir::toNativeSeparators(folder));
            return false;
        }
    }
    return true;
}
