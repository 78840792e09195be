/*
 * Carries one mailbox's announced ids, gone ids and header digests from run to run in a JSON file.
 * The constructor derives a key from server address and user, and the file's path from that key;
 * load and save share both. save writes the key into the file, and load hands out the lists only
 * when kind, version and key match. A file that fails gives empty lists and a problem text, and is
 * renamed out of the way where that is allowed.
 */
#include "watch/announcedstore.h"

#include "platform/privatefile.h"
#include "platform/privatefolders.h"
#include "pop3/serveraddress.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {
// load compares kind and version exactly, so a change to either makes it refuse the files already
// written.
const QString Kind = QStringLiteral("postlark-announced-mails");
constexpr int Version = 1;

// The array's strings; false when it holds anything else.
bool stringsOf(const QJsonValue& value, QStringList& strings)
{
    // A missing key gives an undefined value, which fails here too.
    if (!value.isArray())
        return false;
    for (const QJsonValue& item : value.toArray()) {
        // One empty string refuses the whole array. Those before it are already in strings, so the
        // caller has to clear them on false.
        if (!item.isString() || item.toString().isEmpty())
            return false;
        strings.append(item.toString());
    }
    return true;
}
} // namespace

QString AnnouncedStore::defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory rules: a relative path is to be ignored.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/postlark");
}

QString AnnouncedStore::mailboxKey(const QString& address, const QString& user)
{
    // Without a separator, the parts "ab" and "c" would make the same key as "a" and "bc".
    return ServerAddress::keyOf(address) + QLatin1Char('\n') + user;
}

AnnouncedStore::AnnouncedStore(const QString& folder, const QString& address, const QString& user)
    : m_folder(folder), m_key(mailboxKey(address, user))
{
    // The file's name tells nothing of the account.
    const QByteArray digest = QCryptographicHash::hash(m_key.toUtf8(), QCryptographicHash::Sha256).toHex();
    // 32 of the digest's 64 hex digits name the file. The full key stands inside it, where load
    // checks it.
    m_path = m_folder + QStringLiteral("/announced-") + QString::fromLatin1(digest.left(32)) +
             QStringLiteral(".json");
}

AnnouncedStore::Loaded AnnouncedStore::load() const
{
    Loaded loaded;
    const PrivateFile::ReadResult read = PrivateFile::read(m_path, MaxFileBytes);
    // Before the first save there is no file: the lists stay empty and no problem is reported.
    if (read.refusal == PrivateFile::Refusal::Absent)
        return loaded;

    QString wrong;
    switch (read.refusal) {
    case PrivateFile::Refusal::None: {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &error);
        // object() is empty when the document holds no object, so it can be taken before the
        // check.
        const QJsonObject object = document.object();
        if (error.error != QJsonParseError::NoError || !document.isObject())
            wrong = QCoreApplication::translate("AnnouncedStore", "it is not a list of mails");
        else if (object.value(QStringLiteral("kind")).toString() != Kind ||
                 object.value(QStringLiteral("version")).toInt() != Version)
            wrong = QCoreApplication::translate("AnnouncedStore", "it is not a file of this program");
        else if (object.value(QStringLiteral("mailbox")).toString() != m_key)
            wrong = QCoreApplication::translate("AnnouncedStore", "it belongs to another mailbox");
        else if (!stringsOf(object.value(QStringLiteral("announced")), loaded.announced) ||
                 !stringsOf(object.value(QStringLiteral("gone")), loaded.gone) ||
                 (object.contains(QStringLiteral("digests")) &&
                  !stringsOf(object.value(QStringLiteral("digests")), loaded.digests)))
            wrong = QCoreApplication::translate("AnnouncedStore", "it is not a list of mails");
        break;
    }
    case PrivateFile::Refusal::TooLarge:
        wrong = QCoreApplication::translate("AnnouncedStore", "it is too large");
        break;
    case PrivateFile::Refusal::CannotOpen:
    case PrivateFile::Refusal::CannotRead:
        wrong = PrivateFile::systemErrorText(read.systemError);
        break;
    default:
        wrong = QCoreApplication::translate("AnnouncedStore",
                                            "it is no plain file of yours that only you may change");
        break;
    }
    if (wrong.isEmpty())
        return loaded;

    // A good "announced" array may already be loaded when "gone" fails; clearing all three avoids
    // handing out half a state.
    loaded.announced.clear();
    loaded.gone.clear();
    loaded.digests.clear();
    // Set aside, never deleted: the user may look at it.
    const QString aside = m_path + QStringLiteral(".bad-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss"));
    // With these two refusals the file is not touched. A rename that fails, as when the target
    // exists, leaves moved false, and the message then names the original path.
    const bool moved = read.refusal != PrivateFile::Refusal::Folder &&
                       read.refusal != PrivateFile::Refusal::OtherOwner && QFile::rename(m_path, aside);
    loaded.problem =
        QCoreApplication::translate(
            "AnnouncedStore",
            "The list of mails already announced could not be read (%1), so mails waiting now are announced "
            "again. ")
            .arg(wrong) +
        (moved ? QCoreApplication::translate("AnnouncedStore", "The file was set aside as %1.").arg(aside)
               : QCoreApplication::translate("AnnouncedStore", "The file %1 was left as it is.").arg(m_path));
    return loaded;
}

bool AnnouncedStore::save(const QStringList& announced, const QStringList& gone, QString* reason,
                          const QStringList& digests) const
{
    if (!CreatePrivateFolders(m_folder, reason, m_folder))
        return false;
    QJsonObject object;
    object.insert(QStringLiteral("kind"), Kind);
    object.insert(QStringLiteral("version"), Version);
    object.insert(QStringLiteral("mailbox"), m_key);
    object.insert(QStringLiteral("announced"), QJsonArray::fromStringList(announced));
    // The latest stand last, so the cut is at the front: with MaxGone + 5 ids, mid(5) drops the
    // five oldest.
    object.insert(QStringLiteral("gone"),
                  QJsonArray::fromStringList(gone.mid(qMax<qsizetype>(0, gone.size() - MaxGone))));
    // The key is left out when there are no digests, which load accepts; the two id arrays must be
    // present even when empty.
    if (!digests.isEmpty())
        object.insert(QStringLiteral("digests"), QJsonArray::fromStringList(digests.mid(
                                                     qMax<qsizetype>(0, digests.size() - MaxDigests))));
    return PrivateFile::replace(m_path, QJsonDocument(object).toJson(QJsonDocument::Compact), reason);
}
