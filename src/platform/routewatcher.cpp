/*
 * Turns the kernel's routing messages into Qt signals, and separately asks the kernel whether a
 * default route exists. The constructor joins the multicast groups and hands its socket to a
 * notifier, which calls readMessages from the event loop. That drains the socket and sums a burst
 * up in at most one signal of each kind. HasDefaultRoute shares none of this state: it opens a
 * socket of its own and waits for the answer.
 */
#include "platform/routewatcher.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

RouteWatcher::RouteWatcher(QObject* parent) : QObject(parent)
{
    // Non-blocking, because readMessages reads until the kernel has nothing left; a blocking
    // socket would stall the event loop there.
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_fd < 0)
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups =
        RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    // Binding with nl_groups set is what joins the groups.
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(m_fd);
        // Makes isWatching() false and keeps the destructor from closing the descriptor a second
        // time.
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RouteWatcher::readMessages);
}

RouteWatcher::~RouteWatcher()
{
    // Deleted before the close, not left to QObject's child clean-up, which runs later: the
    // notifier would still be watching a closed descriptor.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// NLMSG_OK, without the macro's comparison of the signed length with the
// unsigned length field (which clang rejects in our code).
bool wholeMessage(const nlmsghdr* header, int left)
{
    // The signed test matters at the end of a buffer: NLMSG_NEXT subtracts the length rounded up
    // to 4, so a last message of 30 bytes with 30 left gives -2, which must end the loop.
    return left >= int(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr) &&
           header->nlmsg_len <= unsigned(left);
}

// A route to everywhere that carries traffic: no destination bits, a
// unicast route, in any table but the kernel's local one.
bool isDefaultRoute(const nlmsghdr* header)
{
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return false;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    // This header field has only 8 bits; a table number above 255, such as 1000, comes whole in
    // the RTA_TABLE attribute, which therefore wins below.
    unsigned table = route->rtm_table;
    int left = int(RTM_PAYLOAD(header));
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == RTA_TABLE && RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t))
            std::memcpy(&table, RTA_DATA(attribute), sizeof(std::uint32_t));
    }
    return route->rtm_dst_len == 0 && route->rtm_type == RTN_UNICAST && table != RT_TABLE_LOCAL;
}

// Closes a descriptor when it goes.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<bool> RouteWatcher::HasDefaultRoute()
{
    // A separate socket keeps the dump's answers apart from the watcher's messages; it blocks, so
    // recv waits for the kernel up to the time-out.
    const Descriptor socket{::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)};
    if (socket.fd < 0)
        return std::nullopt;
    // The kernel answers at once; the time-out only guards the start-up.
    const timeval limit{1, 0};
    ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct
    {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    // No particular family, so one dump covers IPv4 and IPv6.
    request.route.rtm_family = AF_UNSPEC;
    if (::send(socket.fd, &request, request.header.nlmsg_len, 0) < 0)
        return std::nullopt;
    bool found = false;
    alignas(nlmsghdr) std::array<char, 16384> buffer{};
    for (;;) {
        const ssize_t got = ::recv(socket.fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A time-out ends here too: no answer is reported as unknown, not as having no route.
        if (got <= 0)
            return std::nullopt;
        int left = int(got);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); wholeMessage(header, left);
             header = NLMSG_NEXT(header, left)) {
            // A dump may span several reads, so false is certain only once this end mark has come.
            if (header->nlmsg_type == NLMSG_DONE)
                return found;
            if (header->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            if (header->nlmsg_type == RTM_NEWROUTE && isDefaultRoute(header))
                found = true;
        }
    }
}

void RouteWatcher::readMessages()
{
    bool cameUp = false;
    bool routesChanged = false;
    // Aligned because the bytes are read in place as nlmsghdr.
    alignas(nlmsghdr) std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (got < 0) {
            // ENOBUFS: messages were lost while the loop was busy; one of
            // them may have been the return.
            if (errno == ENOBUFS) {
                cameUp = true;
                routesChanged = true;
                continue;
            }
            if (errno == EINTR)
                continue;
            break; // EAGAIN: all read
        }
        if (got == 0)
            break;
        int left = int(got);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); wholeMessage(header, left);
             header = NLMSG_NEXT(header, left)) {
            switch (header->nlmsg_type) {
            case RTM_NEWROUTE:
                routesChanged = true;
                cameUp = true;
                break;
            // A removal alone never counts as something coming up.
            case RTM_DELROUTE:
                routesChanged = true;
                break;
            case RTM_NEWADDR:
                cameUp = true;
                break;
            case RTM_NEWLINK:
                // The kernel sends RTM_NEWLINK for any change of a link, going down included, so
                // the flag decides.
                if (header->nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg))) {
                    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
                    if (link->ifi_flags & IFF_UP)
                        cameUp = true;
                }
                break;
            default:
                break;
            }
        }
    }
    if (routesChanged)
        emit RoutesChanged();
    if (cameUp)
        emit SomethingCameUp();
}
