#pragma once

#include <charconv>
#include <ostream>

// Writes a double exactly as `out << value` would, faster: with the stream's default
// floating format the text is that of printf "%.*g" at the stream's precision, which
// std::to_chars produces without going through the locale machinery. Any other format
// setting falls back to the stream itself.
inline void PutDouble(std::ostream& out, double value)
{
    constexpr auto kSpecial = std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::showpos |
                              std::ios_base::uppercase;
    if ((out.flags() & kSpecial) || out.width() != 0) {
        out << value;
        return;
    }
    char buffer[64];
    const int precision = out.precision() > 0 ? static_cast<int>(out.precision()) : 1;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                      precision > 40 ? 40 : precision);
    if (result.ec != std::errc()) {
        out << value;
        return;
    }
    out.write(buffer, result.ptr - buffer);
}
