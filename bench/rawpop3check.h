// RawPop3Check: the floor of one mail check, over a blocking POSIX socket.
#pragma once

#include <cstdint>
#include <string>

// The floor of one mail check: the same commands as the program's check
// (greeting, CAPA, USER, PASS, STAT, QUIT) over a blocking POSIX socket, with
// no framework, no event loop and no parsing beyond the status character.
class RawPop3Check
{
public:
    RawPop3Check(std::string address, int port, std::string user, std::string password);

    // One check; false with error() set when any step fails. With listing,
    // the whole UIDL listing after STAT, its lines counted and not parsed.
    bool run(bool listing = false);
    // Data lines of the last check's listing.
    int listedLines() const { return m_listedLines; }
    const std::string& error() const { return m_error; }
    // The STAT reply of the last check.
    const std::string& statReply() const { return m_statReply; }
    // How long the CAPA exchange of the last check took: from sending it to
    // the end of its reply.
    std::int64_t capaNanoseconds() const { return m_capaNanoseconds; }

private:
    bool readLine(int fd, std::string& line);
    bool command(int fd, const std::string& line, std::string* reply);
    // The rest of a multi-line reply, up to its terminating "."; its lines
    // counted in *lines when given.
    bool skipDataLines(int fd, int* lines = nullptr);

    std::string m_address;
    int m_port;
    std::string m_user;
    std::string m_password;
    std::string m_buffer;
    std::size_t m_read = 0; // bytes of m_buffer taken already
    int m_listedLines = 0;
    std::string m_error;
    std::string m_statReply;
    std::int64_t m_capaNanoseconds = 0;
};
