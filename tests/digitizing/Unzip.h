#pragma once

// Reads the members of a zip file (an .xlsx workbook is one) for tests.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace korvotest {

// The members of a zip file (an .xlsx is one), inflated.
inline std::map<std::string, std::string> Unzip(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string z((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::string> members;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(z[at]) | (static_cast<unsigned char>(z[at + 1]) << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    // The central directory names every member with its sizes (the local headers may not).
    const size_t end = z.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) return members;
    size_t at = u32(end + 16);
    for (uint32_t n = u16(end + 10); n > 0; --n) {
        const uint32_t method = u16(at + 10), packed = u32(at + 20), size = u32(at + 24);
        const uint32_t nameLength = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32), local = u32(at + 42);
        const std::string name = z.substr(at + 46, nameLength);
        const size_t data = local + 30 + u16(local + 26) + u16(local + 28);
        std::string out(size, '\0');
        if (method == 0) {
            out = z.substr(data, size);
        } else {
            z_stream s{};
            inflateInit2(&s, -15);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data() + data));
            s.avail_in = packed;
            s.next_out = reinterpret_cast<Bytef*>(out.data());
            s.avail_out = size;
            inflate(&s, Z_FINISH);
            inflateEnd(&s);
        }
        members[name] = out;
        at += 46 + nameLength + extra + comment;
    }
    return members;
}

}  // namespace korvotest
