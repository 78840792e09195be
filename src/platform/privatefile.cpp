/*
 * Reads and writes small private files through POSIX calls, because the checks need an open
 * descriptor and exact errno values. read() opens the path once and then judges and reads that
 * same descriptor. replace() and create() both start with writeTemporary() and differ in the last
 * step: rename() takes the place of an existing file, link() fails on one. Both then flush the
 * folder.
 */
#include "platform/privatefile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFile {

namespace {

// Writes bytes whole to fd; false with errno set when it cannot.
bool writeWhole(int fd, const QByteArray& bytes)
{
    // write() may take only part of the bytes, so each round goes on from done; a call broken off
    // by a signal is repeated.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so EIO stands in to give the caller a reason.
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// Reads fd to its end, at most limit bytes; false with errno set when it cannot.
bool readUpTo(int fd, qsizetype limit, QByteArray& bytes)
{
    char buffer[16384];
    while (bytes.size() < limit) {
        // Asks for no more than is left: with a limit of 20000, full reads take 16384 and then
        // 3616 bytes.
        const ssize_t n =
            ::read(fd, buffer, size_t(std::min<qsizetype>(sizeof buffer, limit - bytes.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return true;
}

// A temporary file of mode 0600 beside path holding bytes, flushed to disk;
// its name, or nothing with *reason.
std::optional<QByteArray> writeTemporary(const QString& path, const QByteArray& bytes, QString* reason)
{
    // In the same folder, and so normally on the same file system, which rename() and link() need.
    // mkostemp() writes the real name over the X's.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        *reason = systemErrorText(errno);
        return std::nullopt;
    }
    const bool written = writeWhole(fd, bytes) && ::fsync(fd) == 0;
    // Saved at once, since close() and unlink() may change errno.
    const int code = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.constData());
        *reason = systemErrorText(code);
        return std::nullopt;
    }
    return temporary;
}

} // namespace

QString systemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

ReadResult read(const QString& path, qsizetype maxBytes)
{
    ReadResult result;
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    // lstat() does not follow a link, so a link that leads nowhere is not taken for an absent
    // file. Other errors are left for open() to report.
    if (::lstat(name.constData(), &st) != 0 && errno == ENOENT) {
        result.refusal = Refusal::Absent;
        return result;
    }
    // With O_NOFOLLOW a link as the last part of the path fails with ELOOP, and O_NONBLOCK keeps
    // the open from waiting for a pipe's writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.systemError = errno;
        result.refusal = errno == ELOOP ? Refusal::Link : Refusal::CannotOpen;
        return result;
    }
    // Closes the file and drops bytes already read, so a refusal made here carries no content. An
    // errno passed as code is read before close() can change it.
    const auto refuse = [&](Refusal refusal, int code = 0) {
        ::close(fd);
        result.refusal = refusal;
        result.systemError = code;
        result.bytes.clear();
        return result;
    };
    // Asks again through the descriptor, as the path may name another file by now.
    if (::fstat(fd, &st) != 0)
        return refuse(Refusal::CannotOpen, errno);
    if (S_ISDIR(st.st_mode))
        return refuse(Refusal::Folder);
    if (!S_ISREG(st.st_mode))
        return refuse(Refusal::NotPlain);
    if (st.st_uid != ::geteuid())
        return refuse(Refusal::OtherOwner);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(Refusal::OthersMayWrite);
    // A file of mode 0644 passes the check above and is narrowed here to 0600; wasReadable lets
    // the caller know that others could read it.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        result.wasReadable = true;
    }
    // One byte over the limit tells a full file from one too large: with maxBytes 1000, a size of
    // 1000 is accepted and 1001 bytes mean TooLarge.
    if (!readUpTo(fd, maxBytes + 1, result.bytes)) {
        const int code = errno;
        return refuse(Refusal::CannotRead, code);
    }
    ::close(fd);
    if (result.bytes.size() > maxBytes)
        result.refusal = Refusal::TooLarge;
    return result;
}

bool replace(const QString& path, const QByteArray& bytes, QString* reason)
{
    const std::optional<QByteArray> temporary = writeTemporary(path, bytes, reason);
    if (!temporary)
        return false;
    // rename() swaps the file in one step, so a reader finds the old content or the new. When it
    // fails, the old file stays and the temporary one is removed.
    if (::rename(temporary->constData(), QFile::encodeName(path).constData()) != 0) {
        *reason = systemErrorText(errno);
        ::unlink(temporary->constData());
        return false;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

Created create(const QString& path, const QByteArray& bytes, QString* reason)
{
    const std::optional<QByteArray> temporary = writeTemporary(path, bytes, reason);
    if (!temporary)
        return Created::Failed;
    // link() puts the whole file in place, and never over another.
    const int linked = ::link(temporary->constData(), QFile::encodeName(path).constData());
    // The temporary name goes in either case: after a successful link() the file keeps its second
    // name, path.
    const int code = errno;
    ::unlink(temporary->constData());
    if (linked != 0) {
        if (code == EEXIST)
            return Created::AlreadyThere;
        *reason = systemErrorText(code);
        return Created::Failed;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return Created::Yes;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is passed over without an error, as the file is already in
    // place.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace PrivateFile
