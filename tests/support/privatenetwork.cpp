/*
 * Gives the calling process an isolated network in which a test's own servers can answer.
 * PrivateNetwork::enter() leaves the old namespaces first, then cuts its mounts off from the
 * machine's, and then brings up loopback and mounts a new resolver file over the old one. The
 * helpers return false and put the reason in *error; the first failure ends the sequence, and what
 * was already changed stays changed.
 */
#include "privatenetwork.h"

#include <QByteArray>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads errno, so it must run before another call, such as a close(), can overwrite it.
QString failed(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One write carries the whole text, since the kernel takes a uid_map or gid_map in a single
    // write; a short write counts as failure.
    const bool ok = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    ::close(fd);
    return ok;
}

bool bringUpLoopback(QString* error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = failed("socket");
        return false;
    }
    // The zeroed struct keeps ifr_name terminated, as strncpy copies at most IFNAMSIZ - 1
    // characters.
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        // The present flags are read first so that IFF_UP is added to them and replaces none.
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!ok)
        *error = failed("bringing up lo");
    ::close(fd);
    return ok;
}

bool replaceResolverConfiguration(QString* error)
{
    // A writable array, because mkdtemp() puts the real name in place of the X's.
    char directory[] = "/tmp/postlark-resolver-XXXXXX";
    if (!::mkdtemp(directory)) {
        *error = failed("mkdtemp");
        return false;
    }
    const QByteArray file = QByteArray(directory) + "/resolv.conf";
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        static const char text[] = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
        ok = ::write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1);
        ::close(fd);
    }
    ok = ok && ::mount(file.constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    if (!ok)
        *error = failed("replacing /etc/resolv.conf");
    // The mount keeps the file; its name is not needed any more.
    ::unlink(file.constData());
    ::rmdir(directory);
    return ok;
}

} // namespace

bool PrivateNetwork::enter(QString* error)
{
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
            *error = failed("unshare");
            return false;
        }
    } else {
        // Taken before unshare(): until the maps are written, the new user namespace reports the
        // overflow ids. For uid 1000 the map line is "0 1000 1", one id that is root inside.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
            *error = failed("unshare (user namespace)");
            return false;
        }
        // The order counts: without privileges, the kernel refuses gid_map until setgroups is
        // denied.
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")) {
            *error = failed("mapping the user");
            return false;
        }
    }
    // Nothing mounted here reaches the rest of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *error = failed("making the mounts private");
        return false;
    }
    return bringUpLoopback(error) && replaceResolverConfiguration(error);
}
