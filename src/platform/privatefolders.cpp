#include "platform/privatefolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An existing folder of this user that others may list or enter becomes the
// user's alone; a link, another user's folder and a shared folder (sticky,
// as /tmp) are left as they are.
void tighten(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        !(st.st_mode & S_ISVTX) && (st.st_mode & (S_IRWXG | S_IRWXO)))
        ::chmod(path.constData(), S_IRWXU);
}

} // namespace

bool CreatePrivateFolders(const QString& folderPath, QString* error, const QString& ownRoot)
{
    const QString target = QDir(folderPath).absolutePath();
    // From the first missing ancestor down, each made the owner's only.
    QStringList missing;
    for (QString folder = target; !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    // The program's own folders that were there already.
    if (!ownRoot.isEmpty()) {
        const QString root = QDir(ownRoot).absolutePath();
        for (QString folder = target; folder.startsWith(root);) {
            if (!missing.contains(folder))
                tighten(folder);
            const QString parent = QFileInfo(folder).absolutePath();
            if (folder == root || parent == folder)
                break;
            folder = parent;
        }
    }
    for (const QString& made : missing) {
        if (!QDir().mkdir(made, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            *error = QCoreApplication::translate("PrivateFolders", "the folder %1 could not be created")
                         .arg(QDir::toNativeSeparators(made));
            return false;
        }
    }
    return true;
}
