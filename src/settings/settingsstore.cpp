#include "settings/settingsstore.h"

#include "platform/privatefile.h"
#include "platform/privatefolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr qsizetype kMaxFileSize = SettingsStore::MaxFileBytes;

// Leaves out the kept lines beyond the bound; true when it left any out.
bool boundKeptLines(QList<SettingsStore::Value>& values)
{
    qsizetype kept = 0;
    const qsizetype before = values.size();
    values.removeIf([&kept](const SettingsStore::Value& value) {
        if (value.kept == SettingsStore::Value::Kept::No)
            return false;
        kept += value.line.size() + 1;
        return kept > SettingsStore::MaxKeptBytes;
    });
    return values.size() != before;
}

} // namespace

QString SettingsStore::defaultFilePath()
{
    // An empty result is passed on as an empty path, which open() reports as a missing
    // configuration folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/postlark/Software/PLK_Postlark.ini");
}

SettingsStore::SettingsStore(const QString& filePath) : m_filePath(filePath) {}

// Returns whether settings can be saved, and leaves the reasons in m_notes when they cannot. All
// state is reset first, so a second call does not mix in values or notes from an earlier one.
bool SettingsStore::open()
{
    setValues({});
    m_notes.clear();
    m_writable = false;
    m_valuesLoaded = false;
    m_existedBefore = false;

    if (m_filePath.isEmpty()) {
        m_notes.append(QCoreApplication::translate(
            "SettingsStore", "Postlark found no configuration folder for its settings (HOME is not set)."));
        return false;
    }
    QString error;
    // In the usual place, the folders postlark and Software stand for the
    // root key and the key Software: both are ours alone.
    const QFileInfo folder(QFileInfo(m_filePath).absolutePath());
    const QString root = folder.absolutePath();
    const bool usualPlace = folder.fileName() == QLatin1String("Software") &&
                            QFileInfo(root).fileName() == QLatin1String("postlark");
    if (!CreatePrivateFolders(folder.absoluteFilePath(), &error, usualPlace ? root : QString())) {
        m_notes.append(QCoreApplication::translate("SettingsStore",
                                                   "Postlark could not create its settings file %1: %2.")
                           .arg(QDir::toNativeSeparators(m_filePath), error));
        return false;
    }

    // A link counts as there, even one that leads nowhere.
    struct stat st
    {
    };
    m_existedBefore = ::lstat(QFile::encodeName(m_filePath).constData(), &st) == 0;
    if (m_existedBefore) {
        readExisting();
        // Loaded values and a file that must not be touched both end here. What goes on is a file
        // that was renamed aside, which leaves the path free for a fresh one.
        if (m_valuesLoaded || !m_writable)
            return m_writable;
    }

    // Set before the call because commit() refuses while it is false, and taken back if the first
    // write fails.
    m_writable = true;
    if (!commit({}, &error)) {
        m_writable = false;
        m_notes.append(QCoreApplication::translate("SettingsStore",
                                                   "Postlark could not create its settings file %1: %2.")
                           .arg(QDir::toNativeSeparators(m_filePath), error));
    }
    return m_writable;
}

// Reads the existing file. Leaves m_writable false when the file must not be
// replaced (it could not be read, or it is not the user's own); a file that
// was read but has no section is renamed aside so that a fresh one can start
// without losing it.
void SettingsStore::readExisting()
{
    using PrivateFile::Refusal;
    const QString shown = QDir::toNativeSeparators(m_filePath);
    const PrivateFile::ReadResult file = PrivateFile::read(m_filePath, kMaxFileSize);
    switch (file.refusal) {
    case Refusal::None:
    case Refusal::TooLarge:
        break;
    case Refusal::Link:
        m_notes.append(QCoreApplication::translate(
                           "SettingsStore", "Postlark did not read its settings: %1 is a symbolic link, and "
                                            "Postlark neither reads nor writes its settings through a link. "
                                            "Settings cannot be saved until it is removed.")
                           .arg(shown));
        return;
    case Refusal::Absent: // gone since it was seen
    case Refusal::CannotOpen:
    case Refusal::CannotRead:
        m_notes.append(
            QCoreApplication::translate("SettingsStore", "Postlark could not read its settings file %1: %2.")
                .arg(shown, PrivateFile::systemErrorText(file.systemError ? file.systemError : ENOENT)));
        return;
    case Refusal::Folder:
        m_notes.append(
            QCoreApplication::translate("SettingsStore",
                                        "Postlark could not read its settings: %1 is a folder, not a file.")
                .arg(shown));
        return;
    case Refusal::NotPlain:
        m_notes.append(QCoreApplication::translate(
                           "SettingsStore", "Postlark did not read its settings: %1 is not a plain file.")
                           .arg(shown));
        return;
    // Another user's file, or one others may change, could plant any address
    // to which the saved password would go.
    case Refusal::OtherOwner:
        m_notes.append(QCoreApplication::translate(
                           "SettingsStore", "Postlark did not read its settings: %1 belongs to another user. "
                                            "Settings cannot be saved until it is removed.")
                           .arg(shown));
        return;
    case Refusal::OthersMayWrite:
        m_notes.append(
            QCoreApplication::translate("SettingsStore",
                                        "Postlark did not read its settings: other users may change %1. "
                                        "Settings cannot be saved until it is removed or made yours alone "
                                        "(chmod 600).")
                .arg(shown));
        return;
    }
    const QByteArray& bytes = file.bytes;

    SettingsFormat::ParseResult parsed;
    if (file.refusal == Refusal::TooLarge) {
        parsed.error = QCoreApplication::translate("SettingsStore", "the file is larger than %1 bytes")
                           .arg(kMaxFileSize);
    } else {
        parsed = SettingsFormat::parse(bytes);
        if (!parsed.ok)
            parsed.error = QCoreApplication::translate("SettingsStore", "line %1: %2")
                               .arg(parsed.errorLine)
                               .arg(parsed.error);
    }

    if (parsed.ok) {
        const bool droppedKept = boundKeptLines(parsed.values);
        setValues(parsed.values);
        m_valuesLoaded = true;
        m_writable = true;
        if (!parsed.keptLines.isEmpty()) {
            QStringList lines;
            for (const int n : parsed.keptLines.first(std::min<qsizetype>(parsed.keptLines.size(), 10)))
                lines.append(QString::number(n));
            if (parsed.keptLines.size() > 10)
                lines.append(QStringLiteral("..."));
            const QString joined = lines.join(QStringLiteral(", "));
            m_notes.append(parsed.keptLines.size() == 1
                               ? QCoreApplication::translate(
                                     "SettingsStore",
                                     "Postlark skipped line %2 of its settings file %1, which it does not "
                                     "understand (%3). The line stays in the file as it is.")
                                     .arg(shown, joined, parsed.error)
                               : QCoreApplication::translate(
                                     "SettingsStore",
                                     "Postlark skipped lines %2 of its settings file %1, which it does not "
                                     "understand (line %3: %4). The lines stay in the file as they are.")
                                     .arg(shown, joined, QString::number(parsed.errorLine), parsed.error));
        }
        // The next write drops the cut line, or the lines beyond the bound:
        // a copy keeps them.
        if (parsed.droppedTail)
            keepCopy(
                bytes,
                QT_TRANSLATE_NOOP("SettingsStore", "The last line of the settings file %1 was incomplete "
                                                   "and was left out; the file as it was is kept as %2."),
                QT_TRANSLATE_NOOP("SettingsStore",
                                  "The last line of the settings file %1 was incomplete and was left out."));
        else if (droppedKept)
            keepCopy(
                bytes,
                QT_TRANSLATE_NOOP("SettingsStore",
                                  "The settings file %1 holds more lines that Postlark does not understand "
                                  "than it keeps; the last of them are left out of the next save, and the "
                                  "file as it was is kept as %2."),
                QT_TRANSLATE_NOOP("SettingsStore",
                                  "The settings file %1 holds more lines that Postlark does not understand "
                                  "than it keeps; the last of them are left out of the next save."));
        return;
    }

    const QString aside = asideName();
    if (!QFile::rename(m_filePath, aside)) {
        m_notes.append(QCoreApplication::translate(
                           "SettingsStore",
                           "Postlark could not read its settings file %1 (%2) and could not put it "
                           "aside, so it leaves the file as it is and cannot save settings.")
                           .arg(shown, parsed.error));
        return;
    }
    // The copy kept aside may hold the account: the owner's alone.
    QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    PrivateFile::syncFolder(QFileInfo(m_filePath).absolutePath());
    m_notes.append(QCoreApplication::translate(
                       "SettingsStore",
                       "Postlark could not read its settings file %1 (%2). The file was kept as %3, "
                       "and Postlark starts with its default settings.")
                       .arg(shown, parsed.error, QDir::toNativeSeparators(aside)));
    m_writable = true;
}

void SettingsStore::keepCopy(const QByteArray& bytes, const char* toldWithCopy, const char* toldWithout)
{
    const QString shown = QDir::toNativeSeparators(m_filePath);
    const QString aside = asideName();
    QString reason;
    if (PrivateFile::create(aside, bytes, &reason) == PrivateFile::Created::Yes)
        m_notes.append(QCoreApplication::translate("SettingsStore", toldWithCopy)
                           .arg(shown, QDir::toNativeSeparators(aside)));
    else
        m_notes.append(QCoreApplication::translate("SettingsStore", toldWithout).arg(shown));
}

// A free name beside the file for keeping a copy that could not be used.
QString SettingsStore::asideName() const
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_filePath + QStringLiteral(".corrupt-") + stamp;
    // A second copy within the same second gets -2 after the time stamp, the next one -3, and so
    // on.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_filePath + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    return aside;
}

void SettingsStore::setValues(const QList<Value>& values)
{
    m_values = values;
    m_index.clear();
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        if (m_values[i].kept == Value::Kept::No)
            m_index.insert(SettingsFormat::nameKey(m_values[i].name), i);
    }
}

qsizetype SettingsStore::indexOf(const QString& name) const
{
    return m_index.value(SettingsFormat::nameKey(name), -1);
}

// A missing name gives an empty text, while nothing at all means that the value is there but is
// not a string. Callers can so tell an unset value from one of the wrong type.
std::optional<QString> SettingsStore::readString(const QString& name) const
{
    const qsizetype at = indexOf(name);
    if (at < 0)
        return QString();
    const Value& v = m_values[at];
    if (!v.isString)
        return std::nullopt;
    // The text ends at the first zero character: a value written in the file as ab\x00cd reads as
    // ab. The stored data keeps the rest.
    const qsizetype zero = v.data.indexOf(QChar(u'\0'));
    return zero < 0 ? v.data : v.data.left(zero);
}

bool SettingsStore::writeString(const QString& name, const QString& text, QString* error)
{
    // The change is made on a copy, so m_values still matches the file if commit() fails.
    QList<Value> next = m_values;
    const qsizetype at = indexOf(name);
    if (at < 0) {
        Value added;
        added.name = name;
        added.data = text;
        next.append(added);
    } else {
        // An existing value keeps its place and the spelling of its name; one of another type
        // becomes a string.
        next[at].data = text;
        next[at].isString = true;
    }
    return commit(next, error);
}

bool SettingsStore::removeValue(const QString& name, QString* error)
{
    const qsizetype at = indexOf(name);
    // Removing what is not there counts as done: nothing is written, and the result is true even
    // when the file is not writable.
    if (at < 0)
        return true;
    QList<Value> next = m_values;
    next.removeAt(at);
    return commit(next, error);
}

bool SettingsStore::apply(const QList<Change>& changes, QString* error)
{
    QList<Value> next = m_values;
    QHash<QString, qsizetype> index = m_index;
    for (const Change& change : changes) {
        const QString key = SettingsFormat::nameKey(change.name);
        const qsizetype at = index.value(key, -1);
        if (change.text && at >= 0) {
            next[at].data = *change.text;
            next[at].isString = true;
        } else if (change.text) {
            index.insert(key, next.size());
            next.append(Value(change.name, *change.text));
        } else if (at >= 0) {
            next.removeAt(at);
            index.remove(key);
            for (qsizetype& place : index) {
                if (place > at)
                    --place;
            }
        }
    }
    return commit(next, error);
}

// The whole file is written under a temporary name of mode 0600 and renamed
// into place: a reader sees the old file or the new one, and a link at the
// path is replaced, never followed.
bool SettingsStore::commit(const QList<Value>& values, QString* error)
{
    QString reason;
    if (!m_writable) {
        reason = QCoreApplication::translate("SettingsStore", "the settings file %1 is not available")
                     .arg(QDir::toNativeSeparators(m_filePath));
    } else if (const QByteArray text = SettingsFormat::serialize(values); text.size() > kMaxFileSize) {
        // Written, it would be set aside as too large at the next start.
        reason = QCoreApplication::translate(
                     "SettingsStore",
                     "the settings would take more than the %1 bytes that Postlark reads, so the file is "
                     "left as it was")
                     .arg(kMaxFileSize);
    } else if (PrivateFile::replace(m_filePath, text, &reason)) {
        setValues(values);
        return true;
    }
    if (error)
        *error = reason;
    return false;
}
