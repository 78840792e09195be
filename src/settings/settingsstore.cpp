#include "settings/settingsstore.h"

#include "platform/privatefolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kKeyPath = QStringLiteral("HKEY_CURRENT_USER\\Software\\PLK_Postlark");

// Far above anything the program writes; a larger file is not ours.
constexpr qint64 kMaxFileSize = 1024 * 1024;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

qsizetype skipBlanks(const QString& line, qsizetype pos)
{
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    return pos;
}

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The characters written as a backslash and a letter, the reader's and the
// writer's one list; other control characters are written as \xHH.
struct Escape
{
    char16_t plain;
    char16_t code;
};
constexpr Escape kEscapes[] = {{u'\\', u'\\'}, {u'"', u'"'}, {u'\n', u'n'}, {u'\r', u'r'}, {u'\t', u't'}};

std::optional<QChar> escapeCode(QChar plain)
{
    for (const Escape& e : kEscapes) {
        if (plain == e.plain)
            return QChar(e.code);
    }
    return std::nullopt;
}

std::optional<QChar> unescaped(QChar code)
{
    for (const Escape& e : kEscapes) {
        if (code == e.code)
            return QChar(e.plain);
    }
    return std::nullopt;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the
// closing quote. Nothing when the quotes or an escape are broken.
std::optional<QString> readQuoted(const QString& line, qsizetype& pos)
{
    if (pos >= line.size() || line[pos] != u'"')
        return std::nullopt;
    QString text;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            pos = i + 1;
            return text;
        }
        if (c != u'\\') {
            text.append(c);
            continue;
        }
        if (++i >= line.size())
            return std::nullopt;
        if (const std::optional<QChar> plain = unescaped(line[i])) {
            text.append(*plain);
            continue;
        }
        if (line[i] != u'x' || i + 2 >= line.size())
            return std::nullopt;
        const int high = hexDigit(line[i + 1]);
        const int low = hexDigit(line[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        text.append(QChar(char16_t(high * 16 + low)));
        i += 2;
    }
    return std::nullopt;
}

void appendQuoted(QString& out, const QString& text)
{
    out.append(u'"');
    for (const QChar c : text) {
        if (const std::optional<QChar> code = escapeCode(c)) {
            out.append(u'\\');
            out.append(*code);
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            out.append(QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')));
        } else {
            out.append(c);
        }
    }
    out.append(u'"');
}

struct LineResult
{
    enum Kind
    {
        Skip,
        Section,
        Entry,
        Error
    } kind = Error;
    QString error;
    TSettingsStore::Value value;
};

LineResult parseLine(const QString& line)
{
    LineResult r;
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
        r.kind = LineResult::Skip;
        return r;
    }
    if (trimmed.startsWith(u'[')) {
        if (!trimmed.endsWith(u']') || trimmed.size() < 2) {
            r.error = QCoreApplication::translate("TSettingsStore", "an unfinished section name");
            return r;
        }
        if (trimmed.mid(1, trimmed.size() - 2).trimmed().compare(kKeyPath, Qt::CaseInsensitive) != 0) {
            r.error =
                QCoreApplication::translate("TSettingsStore", "a section other than [%1]").arg(kKeyPath);
            return r;
        }
        r.kind = LineResult::Section;
        return r;
    }
    qsizetype pos = skipBlanks(line, 0);
    const std::optional<QString> name = readQuoted(line, pos);
    if (!name) {
        r.error = QCoreApplication::translate("TSettingsStore", "a value name in double quotes was expected");
        return r;
    }
    pos = skipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != u'=') {
        r.error = QCoreApplication::translate("TSettingsStore", "'=' was expected after the value name");
        return r;
    }
    r.value.name = *name;
    // Quoted or not is decided on the same trimmed text that a value of
    // another type keeps, so that such a value written back reads the same.
    const QString rest = line.mid(pos + 1).trimmed();
    if (rest.startsWith(u'"')) {
        qsizetype end = 0;
        const std::optional<QString> text = readQuoted(rest, end);
        if (!text || end != rest.size()) {
            r.error = QCoreApplication::translate("TSettingsStore", "a broken quoted value");
            return r;
        }
        r.value.data = *text;
        r.value.isString = true;
    } else {
        r.value.data = rest;
        r.value.isString = false;
    }
    r.kind = LineResult::Entry;
    return r;
}

qsizetype findName(const QList<TSettingsStore::Value>& values, const QString& name)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The rename of a replaced file is only durable once its folder is synced.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString TSettingsStore::defaultFilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/postlark/Software/PLK_Postlark.ini");
}

TSettingsStore::ParseResult TSettingsStore::parse(QByteArrayView bytes)
{
    ParseResult result;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);

    bool sawSection = false;
    int lineNumber = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        ++lineNumber;
        qsizetype end = bytes.indexOf('\n', start);
        const bool finished = end >= 0;
        if (!finished)
            end = bytes.size();
        QByteArrayView raw = bytes.sliced(start, end - start);
        start = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);

        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder.decode(raw);
        LineResult parsed;
        if (decoder.hasError())
            parsed.error = QCoreApplication::translate("TSettingsStore", "text that is not UTF-8");
        else
            parsed = parseLine(line);

        if (parsed.kind == LineResult::Entry && !sawSection) {
            parsed.kind = LineResult::Error;
            parsed.error = QCoreApplication::translate("TSettingsStore", "a value before the section [%1]")
                               .arg(kKeyPath);
        }
        if (parsed.kind == LineResult::Error) {
            if (!finished && sawSection) {
                // A hand-truncated file of ours: keep what came before the cut.
                result.droppedTail = true;
                break;
            }
            result.ok = false;
            result.errorLine = lineNumber;
            result.error = parsed.error;
            result.values.clear();
            return result;
        }
        if (parsed.kind == LineResult::Section) {
            sawSection = true;
        } else if (parsed.kind == LineResult::Entry) {
            // The same name twice (only by hand): the later line wins.
            const qsizetype at = findName(result.values, parsed.value.name);
            if (at < 0) {
                result.values.append(parsed.value);
            } else {
                result.values[at].data = parsed.value.data;
                result.values[at].isString = parsed.value.isString;
            }
        }
    }
    result.ok = true;
    return result;
}

QByteArray TSettingsStore::serialize(const QList<Value>& values)
{
    QString out = QStringLiteral("; Postlark settings\n[%1]\n").arg(kKeyPath);
    for (const Value& v : values) {
        appendQuoted(out, v.name);
        out.append(u'=');
        if (v.isString)
            appendQuoted(out, v.data);
        else
            out.append(v.data);
        out.append(u'\n');
    }
    return out.toUtf8();
}

TSettingsStore::TSettingsStore(const QString& filePath) : m_filePath(filePath) {}

bool TSettingsStore::open()
{
    m_values.clear();
    m_notes.clear();
    m_writable = false;
    m_valuesLoaded = false;
    m_existedBefore = false;

    if (m_filePath.isEmpty()) {
        m_notes.append(QCoreApplication::translate(
            "TSettingsStore", "Postlark found no configuration folder for its settings (HOME is not set)."));
        return false;
    }
    QString error;
    if (!CreatePrivateFolders(QFileInfo(m_filePath).absolutePath(), &error)) {
        m_notes.append(QCoreApplication::translate("TSettingsStore",
                                                   "Postlark could not create its settings file %1: %2.")
                           .arg(QDir::toNativeSeparators(m_filePath), error));
        return false;
    }

    m_existedBefore = QFileInfo::exists(m_filePath);
    if (m_existedBefore) {
        readExisting();
        if (m_valuesLoaded || !m_writable)
            return m_writable;
    }

    m_writable = true;
    if (!commit({}, &error)) {
        m_writable = false;
        m_notes.append(QCoreApplication::translate("TSettingsStore",
                                                   "Postlark could not create its settings file %1: %2.")
                           .arg(QDir::toNativeSeparators(m_filePath), error));
    }
    return m_writable;
}

// Reads the existing file. Leaves m_writable false when the file must not be
// replaced (it could not be read); a file that was read but not understood is
// renamed aside so that a fresh one can start without losing it.
void TSettingsStore::readExisting()
{
    const QString shown = QDir::toNativeSeparators(m_filePath);
    const QFileInfo info(m_filePath);
    if (info.isDir()) {
        m_notes.append(
            QCoreApplication::translate("TSettingsStore",
                                        "Postlark could not read its settings: %1 is a folder, not a file.")
                .arg(shown));
        return;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_notes.append(
            QCoreApplication::translate("TSettingsStore", "Postlark could not read its settings file %1: %2.")
                .arg(shown, file.errorString()));
        return;
    }
    ParseResult parsed;
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        m_notes.append(
            QCoreApplication::translate("TSettingsStore", "Postlark could not read its settings file %1: %2.")
                .arg(shown, file.errorString()));
        return;
    }
    file.close();
    if (bytes.size() > kMaxFileSize) {
        parsed.error = QCoreApplication::translate("TSettingsStore", "the file is larger than %1 bytes")
                           .arg(kMaxFileSize);
    } else {
        parsed = parse(bytes);
        if (!parsed.ok)
            parsed.error = QCoreApplication::translate("TSettingsStore", "line %1: %2")
                               .arg(parsed.errorLine)
                               .arg(parsed.error);
    }

    if (parsed.ok) {
        m_values = parsed.values;
        m_valuesLoaded = true;
        m_writable = true;
        // It holds the account: the owner's alone, also when made by hand.
        if (info.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                   QFileDevice::WriteUser))
            QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The next write drops the cut line: a copy keeps it.
        if (parsed.droppedTail) {
            const QString aside = asideName();
            m_notes.append(QFile::copy(m_filePath, aside)
                               ? QCoreApplication::translate(
                                     "TSettingsStore",
                                     "The last line of the settings file %1 was incomplete and was left "
                                     "out; the file as it was is kept as %2.")
                                     .arg(shown, QDir::toNativeSeparators(aside))
                               : QCoreApplication::translate(
                                     "TSettingsStore",
                                     "The last line of the settings file %1 was incomplete and was left "
                                     "out.")
                                     .arg(shown));
        }
        return;
    }

    const QString aside = asideName();
    if (!QFile::rename(m_filePath, aside)) {
        m_notes.append(QCoreApplication::translate(
                           "TSettingsStore",
                           "Postlark could not read its settings file %1 (%2) and could not put it "
                           "aside, so it leaves the file as it is and cannot save settings.")
                           .arg(shown, parsed.error));
        return;
    }
    syncFolder(info.absolutePath());
    m_notes.append(QCoreApplication::translate(
                       "TSettingsStore",
                       "Postlark could not read its settings file %1 (%2). The file was kept as %3, "
                       "and Postlark starts with its default settings.")
                       .arg(shown, parsed.error, QDir::toNativeSeparators(aside)));
    m_writable = true;
}

// A free name beside the file for keeping a copy that could not be used.
QString TSettingsStore::asideName() const
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_filePath + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_filePath + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    return aside;
}

qsizetype TSettingsStore::indexOf(const QString& name) const
{
    return findName(m_values, name);
}

std::optional<QString> TSettingsStore::readString(const QString& name) const
{
    const qsizetype at = indexOf(name);
    if (at < 0)
        return QString();
    const Value& v = m_values[at];
    if (!v.isString)
        return std::nullopt;
    const qsizetype zero = v.data.indexOf(QChar(u'\0'));
    return zero < 0 ? v.data : v.data.left(zero);
}

bool TSettingsStore::writeString(const QString& name, const QString& text, QString* error)
{
    QList<Value> next = m_values;
    const qsizetype at = indexOf(name);
    if (at < 0) {
        next.append({name, text, true});
    } else {
        next[at].data = text;
        next[at].isString = true;
    }
    return commit(next, error);
}

bool TSettingsStore::removeValue(const QString& name, QString* error)
{
    const qsizetype at = indexOf(name);
    if (at < 0)
        return true;
    QList<Value> next = m_values;
    next.removeAt(at);
    return commit(next, error);
}

bool TSettingsStore::commit(const QList<Value>& values, QString* error)
{
    QString reason;
    if (!m_writable) {
        reason = QCoreApplication::translate("TSettingsStore", "the settings file %1 is not available")
                     .arg(QDir::toNativeSeparators(m_filePath));
    } else {
        QSaveFile file(m_filePath);
        // Owner only from before the first byte is written.
        if (!file.open(QIODevice::WriteOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            reason = file.errorString();
        } else {
            const QByteArray bytes = serialize(values);
            if (file.write(bytes) != bytes.size() || !file.commit())
                reason = file.errorString();
        }
        if (reason.isEmpty()) {
            syncFolder(QFileInfo(m_filePath).absolutePath());
            m_values = values;
            return true;
        }
    }
    if (error)
        *error = reason;
    return false;
}
