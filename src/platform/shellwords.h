// ShellWords: a command line split into words as a POSIX shell would, with no shell run.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Splits a command line into words the way a POSIX shell does before it runs
// a simple command: blanks separate words; '...' keeps everything literally;
// "..." keeps everything but lets a backslash escape $ ` " \ and a newline;
// outside quotes a backslash keeps the next character literally; a '#' that
// starts a word starts a comment to the end of the line. Nothing is
// expanded and no character has any other meaning: the words go to the
// program itself, never to a shell.
class ShellWords
{
public:
    // Nothing when a quote is left open or the line ends in a lone backslash.
    static std::optional<QStringList> split(const QString& commandLine);

    // word as split() reads it back as one word, and as a launcher takes it
    // literally (no "~/" expanded): unchanged when nothing in it is special,
    // else in single quotes (a ' inside as '\'').
    static QString quote(const QString& word);
};
