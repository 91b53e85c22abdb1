#include "platform/PathUtil.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace korvo {
namespace {

// Index where the file name begins (0 when the path holds no separator).
size_t NameStart(std::string_view path) {
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string_view::npos ? 0 : sep + 1;
}

// Index of the first or last '.' of the file name, or npos when the name has none.
size_t DotInName(std::string_view path, bool first) {
    const size_t start = NameStart(path);
    const std::string_view name = path.substr(start);
    const size_t dot = first ? name.find('.') : name.rfind('.');
    return dot == std::string_view::npos ? dot : start + dot;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string PathFolder(std::string_view path) {
    const size_t start = NameStart(path);
    if (start == 1) return std::string(path.substr(0, 1));   // "/top": the root itself
    return std::string(path.substr(0, start == 0 ? 0 : start - 1));
}

std::string PathFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string PathStemFirstDot(std::string_view path) {
    return PathFileName(PathBeforeFirstDot(path));
}

std::string PathStemLastDot(std::string_view path) {
    return PathFileName(PathBeforeLastDot(path));
}

std::string PathExtension(std::string_view path) {
    const size_t dot = DotInName(path, false);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string PathBeforeFirstDot(std::string_view path) {
    return std::string(path.substr(0, DotInName(path, true)));
}

std::string PathBeforeLastDot(std::string_view path) {
    return std::string(path.substr(0, DotInName(path, false)));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && !IsPathSeparator(out.back())) out += '/';
    out += name;
    return out;
}

std::string ToForwardSlashes(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string AbsolutePath(std::string_view path) {
    if (path.empty()) return {};
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(ToForwardSlashes(path), ec);
    return ec ? ToForwardSlashes(path) : absolute.lexically_normal().string();
}

bool SameFile(std::string_view a, std::string_view b) {
    std::error_code ec;
    const std::filesystem::path left = std::filesystem::weakly_canonical(ToForwardSlashes(a), ec);
    if (ec) return false;
    const std::filesystem::path right = std::filesystem::weakly_canonical(ToForwardSlashes(b), ec);
    return !ec && left == right;
}

}  // namespace korvo
