/*
 * Formats into a stack buffer first and into a heap buffer of the exact size when the text is
 * longer, with the calling thread switched to the "C" locale meanwhile.
 */
#include "platform/Format.h"

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace korvo {
namespace {
// A "C" locale object used only on this thread while formatting.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}
}  // namespace

std::string FormatV(const char* fmt, va_list args) {
    locale_t old = uselocale(CLocale());
    char small[256];
    va_list copy;
    // Formatting uses up an argument list, so each pass works on its own copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    std::string out;
    if (n < 0) {
        // A formatting error gives an empty string.
        out.clear();
    } else if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        // One more than n, for the terminating null.
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        va_copy(copy, args);
        std::vsnprintf(buf.data(), buf.size(), fmt, copy);
        va_end(copy);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    uselocale(old);
    return out;
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = FormatV(fmt, args);
    va_end(args);
    return s;
}

}  // namespace korvo
