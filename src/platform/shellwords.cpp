/*
 * Splits a command line into words by shell-like quoting, with no expansion, and quotes a single
 * word so that splitting gives it back unchanged. The splitter makes one pass over the text:
 * quoted and bare pieces that touch build up the same word, and a blank outside quotes ends it.
 * Outside a comment, an unclosed quote or a trailing backslash yields no list at all, while an
 * empty line yields an empty list.
 */
#include "platform/shellwords.h"

#include <algorithm>
#include <utility>

namespace {
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// Before other characters a backslash inside double quotes stays in the word: "a\b" keeps all
// three characters, while "a\$" becomes a$.
bool escapableInDoubleQuotes(QChar c)
{
    return c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('"') ||
           c == QLatin1Char('\\') || c == QLatin1Char('\n');
}
} // namespace

std::optional<QStringList> ShellWords::split(const QString& commandLine)
{
    QStringList words;
    QString word;
    bool inWord = false; // an empty pair of quotes is still a word
    const qsizetype length = commandLine.size();

    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = commandLine.at(i);
        if (c == QLatin1Char('#') && !inWord) {
            break; // a comment runs to the end of the line
        } else if (isBlank(c)) {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else if (c == QLatin1Char('\'')) {
            const qsizetype close = commandLine.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0)
                return std::nullopt;
            word += commandLine.mid(i + 1, close - i - 1);
            inWord = true;
            // Moves to the closing quote, which the loop's own step then passes, so a'b c'd reads
            // as one word, ab cd.
            i = close;
        } else if (c == QLatin1Char('"')) {
            inWord = true;
            bool closed = false;
            for (++i; i < length; ++i) {
                const QChar d = commandLine.at(i);
                if (d == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                if (d == QLatin1Char('\\') && i + 1 < length &&
                    escapableInDoubleQuotes(commandLine.at(i + 1))) {
                    ++i;
                    if (commandLine.at(i) != QLatin1Char('\n')) // backslash-newline joins lines
                        word += commandLine.at(i);
                    continue;
                }
                word += d;
            }
            if (!closed)
                return std::nullopt;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 >= length)
                return std::nullopt;
            ++i;
            // inWord stays as it was, so a joined line neither starts an empty word nor ends the
            // current one.
            if (commandLine.at(i) == QLatin1Char('\n')) // a line continuation, not a character
                continue;
            word += commandLine.at(i);
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

QString ShellWords::quote(const QString& word)
{
    const bool plain =
        !word.isEmpty() && !word.startsWith(QLatin1Char('#')) && !word.startsWith(QLatin1Char('~')) &&
        std::none_of(word.cbegin(), word.cend(), [](QChar c) {
            return isBlank(c) || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('\\');
        });
    if (plain)
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each ' closes them, adds an escaped quote
    // and reopens them: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
