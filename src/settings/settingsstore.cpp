/*
 * Keeps named values in one text file under a single registry-style section, in memory and on disk
 * at once. open() prepares the folder, then either loads the existing file through readExisting()
 * and parse() or has commit() write a fresh one. Reads are answered from memory. writeString() and
 * removeValue() change a copy of the list, and commit() takes that copy over only once
 * serialize()'s output has replaced the file, so a failed save leaves the old values in force.
 * Until open() has set m_writable, commit() refuses to write.
 */
#include "settings/settingsstore.h"

#include "platform/privatefolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one section heading the reader accepts and the writer puts out. The doubled backslashes are
// C++ escapes: the file holds single ones, and no escapes are decoded inside a heading.
const QString kKeyPath = QStringLiteral("HKEY_CURRENT_USER\\Software\\PLK_Postlark");

// Far above anything the program writes; a larger file is not ours.
constexpr qint64 kMaxFileSize = 1024 * 1024;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Returns line.size() when only blanks are left, so callers must check the bound before they index
// the line.
qsizetype skipBlanks(const QString& line, qsizetype pos)
{
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    return pos;
}

// Takes either case, though appendQuoted writes lower case, and gives -1 for anything that is not
// a hex digit, so that readQuoted can reject the escape.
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
// Each pair must stay unique on both sides, or a text would not read back as it was written. No
// code may be 'x' either: readQuoted searches this list first, so such an entry would hide the
// \xHH form.
constexpr Escape kEscapes[] = {{u'\\', u'\\'}, {u'"', u'"'}, {u'\n', u'n'}, {u'\r', u'r'}, {u'\t', u't'}};

// Looks from the plain character to its letter, for writing. Nothing means the character has no
// short form, and appendQuoted then chooses between \xHH and the character itself.
std::optional<QChar> escapeCode(QChar plain)
{
    for (const Escape& e : kEscapes) {
        if (plain == e.plain)
            return QChar(e.code);
    }
    return std::nullopt;
}

// The reverse lookup, for reading. Nothing is not yet an error, since the letter may still be the
// x of a \xHH escape.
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
    // On every failure pos is left as it was; it moves only when the closing quote is found.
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
        // Steps onto the character after the backslash. A backslash at the very end of the line
        // has nothing to escape and breaks the text.
        if (++i >= line.size())
            return std::nullopt;
        if (const std::optional<QChar> plain = unescaped(line[i])) {
            text.append(*plain);
            continue;
        }
        // Both hex digits must still lie within the line, hence the check on i + 2 before they are
        // read.
        if (line[i] != u'x' || i + 2 >= line.size())
            return std::nullopt;
        const int high = hexDigit(line[i + 1]);
        const int low = hexDigit(line[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For \x1f, high is 1 and low is 15, giving 1 * 16 + 15 = 31. Two digits reach at most
        // 255.
        text.append(QChar(char16_t(high * 16 + low)));
        // Skips the two digits; the loop's own step then moves past the second one.
        i += 2;
    }
    // The line ended before a closing quote, so the text is unfinished.
    return std::nullopt;
}

// Line breaks become \n and \r here, so an entry stays on one line of the file whatever its text
// holds; parse() splits at raw newlines and relies on that. What this writes, readQuoted turns
// back into the same text.
void appendQuoted(QString& out, const QString& text)
{
    out.append(u'"');
    for (const QChar c : text) {
        if (const std::optional<QChar> code = escapeCode(c)) {
            out.append(u'\\');
            out.append(*code);
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Padded to two digits because the reader takes exactly two: character 1 is written as
            // \x01, not \x1.
            out.append(QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')));
        } else {
            out.append(c);
        }
    }
    out.append(u'"');
}

// What one line turned out to be. It starts as Error, so parseLine can return early with just a
// message, and parse() need only set the message when decoding fails. The value counts only for
// Entry, the message only for Error.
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
    SettingsStore::Value value;
};

// Judges a line by itself, without knowing which section it stands in; parse() adds that. The
// accepted forms are blank lines, comments, the one heading, and "name"=value.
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
            r.error = QCoreApplication::translate("SettingsStore", "an unfinished section name");
            return r;
        }
        // Blanks inside the brackets and the case of the letters do not matter, so a heading
        // edited by hand still matches. Any other heading is an Error here, which parse() then
        // recognises as the start of a foreign section.
        if (trimmed.mid(1, trimmed.size() - 2).trimmed().compare(kKeyPath, Qt::CaseInsensitive) != 0) {
            r.error = QCoreApplication::translate("SettingsStore", "a section other than [%1]").arg(kKeyPath);
            return r;
        }
        r.kind = LineResult::Section;
        return r;
    }
    qsizetype pos = skipBlanks(line, 0);
    const std::optional<QString> name = readQuoted(line, pos);
    if (!name) {
        r.error = QCoreApplication::translate("SettingsStore", "a value name in double quotes was expected");
        return r;
    }
    pos = skipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != u'=') {
        r.error = QCoreApplication::translate("SettingsStore", "'=' was expected after the value name");
        return r;
    }
    r.value.name = *name;
    // Quoted or not is decided on the same trimmed text that a value of
    // another type keeps, so that such a value written back reads the same.
    const QString rest = line.mid(pos + 1).trimmed();
    if (rest.startsWith(u'"')) {
        qsizetype end = 0;
        const std::optional<QString> text = readQuoted(rest, end);
        // The closing quote must be the last character: "a"="b" c is refused as a whole, since
        // accepting it would lose the trailing c at the next write.
        if (!text || end != rest.size()) {
            r.error = QCoreApplication::translate("SettingsStore", "a broken quoted value");
            return r;
        }
        r.value.data = *text;
        r.value.isString = true;
    } else {
        // An unquoted value is kept as raw text and written back without quotes. Nothing after the
        // equals sign is valid too and gives empty data that is not a string.
        r.value.data = rest;
        r.value.isString = false;
    }
    r.kind = LineResult::Entry;
    return r;
}

// Names compare without regard to case: one key for all spellings.
QString nameKey(const QString& name)
{
    // Every lookup and insertion in an index must go through this, or two spellings of one name
    // would become two values.
    return name.toCaseFolded();
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Writes bytes whole to fd; false with errno set when it cannot.
bool writeWhole(int fd, const QByteArray& bytes)
{
    // write() may take only part of the bytes, so the loop goes on from where it stopped. A call
    // interrupted by a signal is simply repeated. Empty input succeeds without a write.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A new file of mode 0600 at a free name; false with *reason when it cannot be made.
bool writeNewPrivateFile(const QString& path, const QByteArray& bytes, QString* reason)
{
    // O_EXCL makes the call fail when the name is already taken, even by a link, so an existing
    // file is never overwritten.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        *reason = systemError(errno);
        return false;
    }
    const bool written = writeWhole(fd, bytes) && ::fsync(fd) == 0;
    // Taken before close() and unlink(), which may change errno. It has a meaning only when
    // written is false.
    const int code = errno;
    ::close(fd);
    if (!written) {
        ::unlink(QFile::encodeName(path).constData());
        *reason = systemError(code);
    }
    return written;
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

QString SettingsStore::defaultFilePath()
{
    // An empty result is passed on as an empty path, which open() reports as a missing
    // configuration folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/postlark/Software/PLK_Postlark.ini");
}

// Sorts each line into a value, a kept line or nothing. One bad line does not spoil the rest: it
// is stored with its place so that serialize() can put it back. Comments and blank lines are
// dropped, so they do not survive a rewrite.
SettingsStore::ParseResult SettingsStore::parse(QByteArrayView bytes)
{
    ParseResult result;
    // Some editors put a UTF-8 byte order mark in front; left in, it would spoil the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);

    using Kept = Value::Kept;
    Kept outside = Kept::BeforeSection; // where a line outside the section goes
    bool inSection = false;
    bool sawSection = false;
    // Maps a folded name to its position in result.values, which also holds kept lines. Positions
    // stay right because the list only grows in the loop.
    QHash<QString, qsizetype> index;
    int lineNumber = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        ++lineNumber;
        // Splitting before decoding cannot cut a character in two, since the newline byte never
        // occurs inside a longer UTF-8 sequence.
        qsizetype end = bytes.indexOf('\n', start);
        const bool finished = end >= 0;
        if (!finished)
            end = bytes.size();
        QByteArrayView raw = bytes.sliced(start, end - start);
        start = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);

        // A new decoder for each line keeps a bad byte from affecting the lines after it.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder.decode(raw);
        LineResult parsed;
        if (decoder.hasError())
            parsed.error = QCoreApplication::translate("SettingsStore", "text that is not UTF-8");
        else
            parsed = parseLine(line);

        if (parsed.kind == LineResult::Skip)
            continue;
        if (parsed.kind == LineResult::Section) {
            inSection = sawSection = true;
            continue;
        }
        // Only a last line without a newline can be a cut one. If it still parses it is taken as
        // it stands, and outside the section it is kept like any other line.
        if (parsed.kind == LineResult::Error && !finished && inSection) {
            // A hand-truncated file of ours: keep what came before the cut.
            result.droppedTail = true;
            break;
        }
        // Another section starts with its heading; its lines are not ours.
        if (parsed.kind == LineResult::Error && line.trimmed().startsWith(u'[') &&
            line.trimmed().endsWith(u']')) {
            // Must come before the line is stored below: the foreign heading itself then goes to
            // OtherSection together with the lines that follow it, until our own heading appears
            // again.
            inSection = false;
            outside = Kept::OtherSection;
        }
        if (parsed.kind == LineResult::Entry && inSection) {
            // The same name twice (only by hand): the later line wins.
            const QString key = nameKey(parsed.value.name);
            const auto at = index.constFind(key);
            if (at == index.constEnd()) {
                index.insert(key, result.values.size());
                result.values.append(parsed.value);
            } else {
                // Only the data and its type change; the first spelling and position stay. With
                // "Port"=1 followed by "port"=2, one value named Port with data 2 is left.
                result.values[*at].data = parsed.value.data;
                result.values[*at].isString = parsed.value.isString;
            }
            continue;
        }

        // Reached only outside the section, as entries inside it were handled above. The line
        // parsed well, so it has no message of its own yet.
        if (parsed.kind == LineResult::Entry)
            parsed.error = QCoreApplication::translate("SettingsStore", "a value outside the section [%1]")
                               .arg(kKeyPath);
        // Only the first problem is reported in words; later ones add just their line numbers.
        if (result.keptLines.isEmpty()) {
            result.errorLine = lineNumber;
            result.error = parsed.error;
        }
        result.keptLines.append(lineNumber);
        Value kept;
        kept.isString = false;
        kept.kept = inSection ? Kept::InSection : outside;
        // The raw bytes are kept, not the decoded text, so even a line that is not UTF-8 goes back
        // unchanged.
        kept.line = raw.toByteArray();
        result.values.append(kept);
    }
    // Lines but no section: not a settings file of ours at all.
    result.ok = sawSection || result.keptLines.isEmpty();
    if (!result.ok)
        result.values.clear();
    return result;
}

// Writes in three passes: lines from before the section, the section, then foreign sections. The
// order matters, because an entry written after a foreign heading would be read as part of that
// section. Values and kept lines inside the section share one pass and so keep their order.
QByteArray SettingsStore::serialize(const QList<Value>& values)
{
    using Kept = Value::Kept;
    // A kept line ending in CR gets one more, since the reader takes one off.
    const auto keptLine = [](QByteArray& out, const Value& v) {
        out.append(v.line);
        // A line that ended in CR CR LF is held with one CR. Writing CR LF after it restores both,
        // while a plain LF would lose one CR at every load and save.
        out.append(v.line.endsWith('\r') ? "\r\n" : "\n");
    };
    QByteArray out("; Postlark settings\n");
    for (const Value& v : values) {
        if (v.kept == Kept::BeforeSection)
            keptLine(out, v);
    }
    out.append(QStringLiteral("[%1]\n").arg(kKeyPath).toUtf8());
    for (const Value& v : values) {
        if (v.kept == Kept::InSection) {
            keptLine(out, v);
        } else if (v.kept == Kept::No) {
            QString text;
            appendQuoted(text, v.name);
            text.append(u'=');
            if (v.isString)
                appendQuoted(text, v.data);
            else
                text.append(v.data);
            text.append(u'\n');
            out.append(text.toUtf8());
        }
    }
    for (const Value& v : values) {
        if (v.kept == Kept::OtherSection)
            keptLine(out, v);
    }
    return out;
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
    const QString shown = QDir::toNativeSeparators(m_filePath);
    // Not following a link, and not waiting on a pipe planted at the path.
    const int fd =
        ::open(QFile::encodeName(m_filePath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_notes.append(errno == ELOOP
                           ? QCoreApplication::translate(
                                 "SettingsStore",
                                 "Postlark did not read its settings: %1 is a symbolic link, and "
                                 "Postlark neither reads nor writes its settings through a link. "
                                 "Settings cannot be saved until it is removed.")
                                 .arg(shown)
                           : QCoreApplication::translate("SettingsStore",
                                                         "Postlark could not read its settings file %1: %2.")
                                 .arg(shown, systemError(errno)));
        return;
    }
    QFile file;
    // From here the QFile owns fd and closes it on each return below, so nothing else may close
    // it.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat st
    {
    };
    // Asks about the open descriptor, not the path, so the checks below hold for the very file
    // that is read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        m_notes.append(
            QCoreApplication::translate("SettingsStore", "Postlark could not read its settings file %1: %2.")
                .arg(shown, systemError(errno)));
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        m_notes.append(
            QCoreApplication::translate("SettingsStore",
                                        "Postlark could not read its settings: %1 is a folder, not a file.")
                .arg(shown));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_notes.append(QCoreApplication::translate(
                           "SettingsStore", "Postlark did not read its settings: %1 is not a plain file.")
                           .arg(shown));
        return;
    }
    // Another user's file, or one others may change, could plant any address
    // to which the saved password would go.
    if (st.st_uid != ::geteuid()) {
        m_notes.append(QCoreApplication::translate(
                           "SettingsStore", "Postlark did not read its settings: %1 belongs to another user. "
                                            "Settings cannot be saved until it is removed.")
                           .arg(shown));
        return;
    }
    // Mode 0664 is refused here, while 0644 passes: others could read that file but not change it,
    // and it is narrowed to 0600 once it has loaded.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        m_notes.append(
            QCoreApplication::translate("SettingsStore",
                                        "Postlark did not read its settings: other users may change %1. "
                                        "Settings cannot be saved until it is removed or made yours alone "
                                        "(chmod 600).")
                .arg(shown));
        return;
    }

    ParseResult parsed;
    // Asks for one byte more than allowed, so a file that is too large shows itself without being
    // read whole: 1048576 bytes pass, 1048577 do not.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        m_notes.append(
            QCoreApplication::translate("SettingsStore", "Postlark could not read its settings file %1: %2.")
                .arg(shown, file.errorString()));
        return;
    }
    if (bytes.size() > kMaxFileSize) {
        parsed.error = QCoreApplication::translate("SettingsStore", "the file is larger than %1 bytes")
                           .arg(kMaxFileSize);
    } else {
        parsed = parse(bytes);
        if (!parsed.ok)
            parsed.error = QCoreApplication::translate("SettingsStore", "line %1: %2")
                               .arg(parsed.errorLine)
                               .arg(parsed.error);
    }

    // fchmod() needs the descriptor, so it has to come before file.close().
    if (parsed.ok) {
        setValues(parsed.values);
        m_valuesLoaded = true;
        m_writable = true;
        // It holds the account: the owner's alone, also when made by hand.
        if (st.st_mode & (S_IRWXG | S_IRWXO))
            ::fchmod(fd, S_IRUSR | S_IWUSR);
        file.close();
        if (!parsed.keptLines.isEmpty()) {
            QStringList lines;
            // At most ten line numbers are listed; with twelve skipped lines the note shows the
            // first ten and then three dots.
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
        // The next write drops the cut line: a copy keeps it.
        if (parsed.droppedTail) {
            // The copy is made from the bytes already read. If it fails, the values still count
            // and only the note is shorter; the file on disk stays as it was until the next write.
            const QString aside = asideName();
            QString reason;
            m_notes.append(writeNewPrivateFile(aside, bytes, &reason)
                               ? QCoreApplication::translate(
                                     "SettingsStore",
                                     "The last line of the settings file %1 was incomplete and was left "
                                     "out; the file as it was is kept as %2.")
                                     .arg(shown, QDir::toNativeSeparators(aside))
                               : QCoreApplication::translate(
                                     "SettingsStore",
                                     "The last line of the settings file %1 was incomplete and was left "
                                     "out.")
                                     .arg(shown));
        }
        return;
    }
    file.close();

    const QString aside = asideName();
    // On failure m_writable is still false, so open() stops there and the unreadable file is not
    // overwritten.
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
    syncFolder(QFileInfo(m_filePath).absolutePath());
    m_notes.append(QCoreApplication::translate(
                       "SettingsStore",
                       "Postlark could not read its settings file %1 (%2). The file was kept as %3, "
                       "and Postlark starts with its default settings.")
                       .arg(shown, parsed.error, QDir::toNativeSeparators(aside)));
    // Writable without loaded values is the one combination that makes open() go on and write a
    // fresh file.
    m_writable = true;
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

// The only place that replaces m_values, so list and index stay in step. The index is rebuilt
// whole because removing a value shifts the positions of those after it.
void SettingsStore::setValues(const QList<Value>& values)
{
    m_values = values;
    m_index.clear();
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        // Kept lines have no name to look up; leaving them out means they can be neither read,
        // overwritten nor removed by name.
        if (m_values[i].kept == Value::Kept::No)
            m_index.insert(nameKey(m_values[i].name), i);
    }
}

qsizetype SettingsStore::indexOf(const QString& name) const
{
    return m_index.value(nameKey(name), -1);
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

// The whole file is written under a temporary name of mode 0600 and renamed
// into place: a reader sees the old file or the new one, and a link at the
// path is replaced, never followed.
bool SettingsStore::commit(const QList<Value>& values, QString* error)
{
    QString reason;
    if (!m_writable) {
        reason = QCoreApplication::translate("SettingsStore", "the settings file %1 is not available")
                     .arg(QDir::toNativeSeparators(m_filePath));
    } else {
        const QByteArray target = QFile::encodeName(m_filePath);
        // The temporary file lies in the same folder as the target, since rename() can replace a
        // file in one step only within one file system. mkostemp() fills in the six X characters.
        QByteArray temporary = target + ".XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            reason = systemError(errno);
        } else {
            // The data is synced before the rename; otherwise a crash could leave the new name
            // pointing at incomplete contents.
            bool written = writeWhole(fd, serialize(values)) && ::fsync(fd) == 0;
            int code = errno;
            ::close(fd);
            if (written && ::rename(temporary.constData(), target.constData()) != 0) {
                written = false;
                code = errno;
            }
            if (!written) {
                ::unlink(temporary.constData());
                reason = systemError(code);
            }
        }
        // An empty reason is the mark of success. Only now do the values in memory change, after
        // the file has been replaced.
        if (reason.isEmpty()) {
            syncFolder(QFileInfo(m_filePath).absolutePath());
            setValues(values);
            return true;
        }
    }
    // The caller may pass null when it does not need the reason; on success *error is left
    // untouched.
    if (error)
        *error = reason;
    return false;
}
