#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

// Writes a double exactly as `out << value` would, faster: with the stream's default
// floating format the text is that of printf "%.*g" at the stream's precision, which
// std::to_chars produces without going through the locale machinery. Any other format
// setting (or a precision outside 1..17) falls back to the stream itself.
inline void PutDouble(std::ostream& out, double value)
{
    constexpr auto kSpecial = std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::showpos |
                              std::ios_base::uppercase;
    const std::streamsize precision = out.precision();
    if ((out.flags() & kSpecial) || out.width() != 0 || precision < 1 || precision > 17) {
        out << value;
        return;
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, static_cast<int>(precision));
    if (result.ec != std::errc()) {
        out << value;
        return;
    }
    out.write(buffer, result.ptr - buffer);
}

// The text of a record, built in a buffer and handed to the stream in one piece (or in pieces
// of a few kilobytes for a long record) when it goes out of scope. Numbers take the text the
// stream's own output gives with its default format: integers in plain decimal, doubles as
// printf "%.*g" at the stream's precision, always in the C format whatever the locale. A
// stream with any other number format (hex, fixed, showpos, a field width, a precision
// outside 1..17) gets every item directly, so its own format applies as before.
class RecordOut {
public:
    explicit RecordOut(std::ostream& out) : m_out(out)
    {
        constexpr auto kSpecial = std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::showpos |
                                  std::ios_base::uppercase | std::ios_base::oct | std::ios_base::hex |
                                  std::ios_base::showbase;
        const std::streamsize precision = out.precision();
        m_direct = (out.flags() & kSpecial) || out.width() != 0 || precision < 1 || precision > 17;
        m_precision = static_cast<int>(precision);
    }
    RecordOut(const RecordOut&) = delete;
    RecordOut& operator=(const RecordOut&) = delete;
    ~RecordOut() { Flush(); }

    RecordOut& operator<<(char c)
    {
        if (m_direct) {
            m_out << c;
        } else {
            Room(1);
            m_text[m_size++] = c;
        }
        return *this;
    }
    RecordOut& operator<<(std::string_view s)
    {
        if (m_direct) {
            m_out << s;
        } else if (s.size() > kCapacity / 2) {
            Flush();
            m_out.write(s.data(), static_cast<std::streamsize>(s.size()));
        } else {
            Room(s.size());
            std::memcpy(m_text + m_size, s.data(), s.size());
            m_size += s.size();
        }
        return *this;
    }
    RecordOut& operator<<(const char* s) { return *this << std::string_view(s); }
    RecordOut& operator<<(const std::string& s) { return *this << std::string_view(s); }
    RecordOut& operator<<(int v) { return Integer(v); }
    RecordOut& operator<<(unsigned v) { return Integer(v); }
    RecordOut& operator<<(long v) { return Integer(v); }
    RecordOut& operator<<(unsigned long v) { return Integer(v); }
    RecordOut& operator<<(long long v) { return Integer(v); }
    RecordOut& operator<<(unsigned long long v) { return Integer(v); }
    RecordOut& operator<<(double v)
    {
        if (m_direct) {
            m_out << v;
            return *this;
        }
        Room(kNumberRoom);
        const auto result =
            std::to_chars(m_text + m_size, m_text + kCapacity, v, std::chars_format::general, m_precision);
        if (result.ec == std::errc()) {
            m_size = static_cast<std::size_t>(result.ptr - m_text);
        } else {
            Flush();
            m_out << v;
        }
        return *this;
    }

    // Hands the text built so far to the stream.
    void Flush()
    {
        if (m_size) m_out.write(m_text, static_cast<std::streamsize>(m_size));
        m_size = 0;
    }

private:
    static constexpr std::size_t kCapacity = 4096;
    static constexpr std::size_t kNumberRoom = 48;   // a %.17g double or a 64-bit integer fits

    template <class T>
    RecordOut& Integer(T v)
    {
        if (m_direct) {
            m_out << v;
            return *this;
        }
        Room(kNumberRoom);
        m_size = static_cast<std::size_t>(std::to_chars(m_text + m_size, m_text + kCapacity, v).ptr - m_text);
        return *this;
    }
    void Room(std::size_t n)
    {
        if (m_size + n > kCapacity) Flush();
    }

    std::ostream& m_out;
    bool m_direct = false;
    int m_precision = 6;
    std::size_t m_size = 0;
    char m_text[kCapacity];
};
