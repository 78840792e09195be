#include "platform/linereader.h"

#include <QIODevice>
#include <algorithm>
#include <array>

namespace {

// Bytes taken from the device at once.
constexpr qint64 Chunk = 4096;

} // namespace

LineReader::LineReader(int keep, Overflow overflow, qint64 bound)
    : m_keep(std::max(0, keep)), m_overflow(overflow), m_bound(bound)
{
}

bool LineReader::takeFrom(QIODevice& device)
{
    if (!device.isOpen())
        return m_complete;
    while (!m_complete) {
        if (m_bound >= 0 && m_length >= m_bound) {
            m_overlong = true;
            return true;
        }
        if (m_text.size() >= m_keep) {
            // Only the next byte tells whether the line goes on.
            char next = 0;
            if (device.peek(&next, 1) != 1)
                return false;
            if (next == '\r' || next == '\n') {
                device.getChar(&next);
                ++m_length;
                m_complete = next == '\n';
                continue;
            }
            if (m_overflow == Overflow::Cut) {
                m_complete = true;
                m_cut = true;
                return true;
            }
            // The rest is dropped: read into a scratch buffer, never kept.
            std::array<char, Chunk + 1> scratch;
            const qint64 wanted = m_bound >= 0 ? std::min(Chunk, m_bound - m_length) : Chunk;
            const qint64 n = device.readLine(scratch.data(), wanted + 1);
            if (n <= 0)
                return false;
            m_length += n;
            m_complete = scratch[static_cast<std::size_t>(n - 1)] == '\n';
            continue;
        }
        // Read straight into the line; readLine stops after an LF, so the
        // bytes of the next line stay put.
        qint64 wanted = std::min<qint64>(m_keep - m_text.size(), Chunk);
        if (m_bound >= 0)
            wanted = std::min(wanted, m_bound - m_length);
        const qsizetype kept = m_text.size();
        m_text.resize(kept + wanted + 1);
        const qint64 n = device.readLine(m_text.data() + kept, wanted + 1);
        if (n <= 0) {
            m_text.resize(kept);
            return false;
        }
        m_length += n;
        char* const begin = m_text.data() + kept;
        char* end = begin + n;
        if (end[-1] == '\n') {
            m_complete = true;
            --end;
        }
        end = std::remove(begin, end, '\r');
        m_text.resize(end - m_text.constData());
    }
    return true;
}
