/*
 * Runs one plain POP3 session over a blocking socket, as a floor to compare the program's sessions
 * with. command() and skipDataLines() both read through readLine(), which keeps bytes received
 * beyond the current line in m_buffer for the next call, with m_read marking the first unread one.
 * run() clears this state first, so one object can serve many sessions.
 */
#include "rawpop3check.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

RawPop3Check::RawPop3Check(std::string address, int port, std::string user, std::string password)
    : m_address(std::move(address)), m_port(port), m_user(std::move(user)), m_password(std::move(password))
{
}

bool RawPop3Check::readLine(int fd, std::string& line)
{
    for (;;) {
        const std::size_t end = m_buffer.find('\n', m_read);
        if (end != std::string::npos) {
            // From "+OK\r\n1 a\r\n" the first call finds the LF at 4, returns "+OK" and sets
            // m_read to 5, where the next call begins without receiving again.
            line.assign(m_buffer, m_read, end - m_read);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            m_read = end + 1;
            return true;
        }
        // What is left of the buffer is the start of the next line.
        m_buffer.erase(0, m_read);
        m_read = 0;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // A signal interrupted the wait and nothing was lost, so it waits again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = "the server closed the line";
            return false;
        }
        m_buffer.append(chunk, std::size_t(n));
    }
}

bool RawPop3Check::command(int fd, const std::string& line, std::string* reply)
{
    const std::string wire = line + "\r\n";
    // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE and end the
    // process. A partial send counts as a failure.
    if (::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL) != ssize_t(wire.size())) {
        m_error = "send failed: " + std::string(std::strerror(errno));
        return false;
    }
    std::string answer;
    if (!readLine(fd, answer))
        return false;
    if (answer.empty() || answer[0] != '+') {
        m_error = "refused: " + answer;
        return false;
    }
    if (reply)
        *reply = answer;
    return true;
}

bool RawPop3Check::skipDataLines(int fd, int* lines)
{
    for (std::string line; readLine(fd, line);) {
        // The line with a lone dot ends the data and is not counted, so an empty listing gives 0.
        if (line == ".")
            return true;
        if (lines)
            ++*lines;
    }
    return false;
}

bool RawPop3Check::run(bool listing)
{
    m_buffer.clear();
    m_read = 0;
    m_listedLines = 0;
    m_error.clear();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = "socket failed";
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(std::uint16_t(m_port));
    ::inet_pton(AF_INET, m_address.c_str(), &peer.sin_addr);
    // From here ok carries the session: the first failure skips the remaining commands, but the
    // socket is still closed at the end.
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
    if (!ok)
        m_error = "connect failed: " + std::string(std::strerror(errno));
    std::string greeting;
    ok = ok && readLine(fd, greeting) && !greeting.empty() && greeting[0] == '+';
    const auto capaStart = std::chrono::steady_clock::now();
    ok = ok && command(fd, "CAPA", nullptr) && skipDataLines(fd);
    m_capaNanoseconds = std::chrono::nanoseconds(std::chrono::steady_clock::now() - capaStart).count();
    // STAT runs with or without the listing, so two sessions differ only by UIDL and its data.
    ok = ok && command(fd, "USER " + m_user, nullptr) && command(fd, "PASS " + m_password, nullptr) &&
         command(fd, "STAT", &m_statReply) &&
         (!listing || (command(fd, "UIDL", nullptr) && skipDataLines(fd, &m_listedLines))) &&
         command(fd, "QUIT", nullptr);
    ::close(fd);
    return ok;
}
