// PrivateFile: reading and writing a file that holds the user's account or keys.
#pragma once

#include <QByteArray>
#include <QString>

// The rules for a file of the user's own that holds the account or a key
// (the settings file, the key file), in one place:
// - read without following a link (a link planted at the path would hand
//   us someone else's file) and without waiting on a pipe planted there;
// - used only when it is a plain file of this user that no one else may
//   change; one that others may read is made the owner's alone (0600);
// - written whole under a temporary name of mode 0600 beside it, flushed
//   to disk, then moved into place (a link at the path is replaced, never
//   written through), and the folder flushed so that the move lasts.
namespace PrivateFile {

enum class Refusal
{
    None,           // read
    Absent,         // nothing at the path (not even a link)
    Link,           // a symbolic link
    CannotOpen,     // open failed; systemError says why
    Folder,         // a folder
    NotPlain,       // a device, pipe or socket
    OtherOwner,     // another user's
    OthersMayWrite, // group or others may change it
    CannotRead,     // reading failed; systemError says why
    TooLarge,       // more than the bytes asked for
};

struct ReadResult
{
    Refusal refusal = Refusal::None;
    int systemError = 0;      // errno, for CannotOpen and CannotRead
    bool wasReadable = false; // others could read it; it is now the owner's alone
    QByteArray bytes;         // the whole file (with TooLarge: maxBytes + 1 of it)
};

// Reads the file at path under the rules above, at most maxBytes of it.
ReadResult read(const QString& path, qsizetype maxBytes);

// Puts bytes at path through a temporary file and a move, replacing what
// is there. False with *reason (the system's words) when it cannot.
bool replace(const QString& path, const QByteArray& bytes, QString* reason);

enum class Created
{
    Yes,
    AlreadyThere, // something was at path: it is left as it is
    Failed,       // *reason says why
};

// Puts bytes at path through a temporary file, only where nothing is yet:
// the file appears whole or not at all, and never replaces another.
Created create(const QString& path, const QByteArray& bytes, QString* reason);

// Flushes a folder, so that a file moved or made in it stays after a crash.
void syncFolder(const QString& folder);

// The system's words for an errno.
QString systemErrorText(int code);

} // namespace PrivateFile
