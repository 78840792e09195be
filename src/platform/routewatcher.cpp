#include "platform/routewatcher.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

RouteWatcher::RouteWatcher(QObject* parent) : QObject(parent)
{
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_fd < 0)
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups =
        RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RouteWatcher::readMessages);
}

RouteWatcher::~RouteWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// NLMSG_OK, without the macro's comparison of the signed length with the
// unsigned length field (which clang rejects in our code).
bool wholeMessage(const nlmsghdr* header, int left)
{
    return left >= int(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr) &&
           header->nlmsg_len <= unsigned(left);
}

} // namespace

void RouteWatcher::readMessages()
{
    bool cameUp = false;
    alignas(nlmsghdr) std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (got < 0) {
            // ENOBUFS: messages were lost while the loop was busy; one of
            // them may have been the return.
            if (errno == ENOBUFS) {
                cameUp = true;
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
            case RTM_NEWADDR:
                cameUp = true;
                break;
            case RTM_NEWLINK:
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
    if (cameUp)
        emit SomethingCameUp();
}
