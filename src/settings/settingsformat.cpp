#include "settings/settingsformat.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringDecoder>

namespace {

const QString kKeyPath = QStringLiteral("HKEY_CURRENT_USER\\Software\\PLK_Postlark");

// The first line of every file the program writes; it is written anew at
// each save, so it is not kept as a comment of the user's.
constexpr QByteArrayView kHeading("; Postlark settings");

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
        Comment,
        Section,
        Entry,
        Error
    } kind = Error;
    QString error;
    SettingsFormat::Value value;
};

LineResult parseLine(const QString& line)
{
    LineResult r;
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
        r.kind = LineResult::Skip;
        return r;
    }
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
        r.kind = LineResult::Comment;
        return r;
    }
    if (trimmed.startsWith(u'[')) {
        if (!trimmed.endsWith(u']') || trimmed.size() < 2) {
            r.error = QCoreApplication::translate("SettingsStore", "an unfinished section name");
            return r;
        }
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
        if (!text || end != rest.size()) {
            r.error = QCoreApplication::translate("SettingsStore", "a broken quoted value");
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

} // namespace

QString SettingsFormat::keyPath()
{
    return kKeyPath;
}

// Names compare without regard to case: one key for all spellings.
QString SettingsFormat::nameKey(const QString& name)
{
    return name.toCaseFolded();
}

SettingsFormat::ParseResult SettingsFormat::parse(QByteArrayView bytes)
{
    ParseResult result;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);

    using Kept = Value::Kept;
    Kept outside = Kept::BeforeSection; // where a line outside the section goes
    bool inSection = false;
    bool sawSection = false;
    QHash<QString, qsizetype> index;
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
            parsed.error = QCoreApplication::translate("SettingsStore", "text that is not UTF-8");
        else
            parsed = parseLine(line);

        if (parsed.kind == LineResult::Skip || (lineNumber == 1 && raw == kHeading))
            continue;
        if (parsed.kind == LineResult::Section) {
            inSection = sawSection = true;
            continue;
        }
        if (parsed.kind == LineResult::Error && !finished && inSection) {
            // A hand-truncated file of ours: keep what came before the cut.
            result.droppedTail = true;
            break;
        }
        // Another section starts with its heading; its lines are not ours.
        if (parsed.kind == LineResult::Error && line.trimmed().startsWith(u'[') &&
            line.trimmed().endsWith(u']')) {
            inSection = false;
            outside = Kept::OtherSection;
        }
        // A comment is kept where it stands, as the user wrote it.
        if (parsed.kind == LineResult::Comment) {
            Value comment;
            comment.isString = false;
            comment.kept = inSection ? Kept::InSection : outside;
            comment.line = raw.toByteArray();
            result.values.append(comment);
            continue;
        }
        if (parsed.kind == LineResult::Entry && inSection) {
            // The same name twice (only by hand): the later line wins.
            const QString key = nameKey(parsed.value.name);
            const auto at = index.constFind(key);
            if (at == index.constEnd()) {
                index.insert(key, result.values.size());
                result.values.append(parsed.value);
            } else {
                result.values[*at].data = parsed.value.data;
                result.values[*at].isString = parsed.value.isString;
            }
            continue;
        }

        if (parsed.kind == LineResult::Entry)
            parsed.error = QCoreApplication::translate("SettingsStore", "a value outside the section [%1]")
                               .arg(kKeyPath);
        if (result.keptLines.isEmpty()) {
            result.errorLine = lineNumber;
            result.error = parsed.error;
        }
        result.keptLines.append(lineNumber);
        Value kept;
        kept.isString = false;
        kept.kept = inSection ? Kept::InSection : outside;
        kept.line = raw.toByteArray();
        result.values.append(kept);
    }
    // Lines but no section: not a settings file of ours at all.
    result.ok = sawSection || result.keptLines.isEmpty();
    if (!result.ok)
        result.values.clear();
    return result;
}

QByteArray SettingsFormat::serialize(const QList<Value>& values)
{
    using Kept = Value::Kept;
    // A kept line ending in CR gets one more, since the reader takes one off.
    const auto keptLine = [](QByteArray& out, const Value& v) {
        out.append(v.line);
        out.append(v.line.endsWith('\r') ? "\r\n" : "\n");
    };
    QByteArray out = kHeading.toByteArray() + '\n';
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
