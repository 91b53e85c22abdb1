#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// A temporary folder tree for tests of image sets, removed with everything in it at the end.
class NavTempTree {
public:
    explicit NavTempTree(const std::string& tag) {
        static std::atomic<int> serial{0};
        m_root = std::filesystem::temp_directory_path() /
                 ("korvo_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
    }
    ~NavTempTree() {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    NavTempTree(const NavTempTree&) = delete;
    NavTempTree& operator=(const NavTempTree&) = delete;

    // Full path of a relative name, with '/' separators.
    std::string Path(const std::string& relative = {}) const {
        return relative.empty() ? m_root.generic_string() : (m_root / relative).generic_string();
    }
    // Creates an empty file (and its folders); returns its full path.
    std::string Touch(const std::string& relative) const {
        const std::filesystem::path p = m_root / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p).put('x');
        return p.generic_string();
    }
    std::string MakeFolder(const std::string& relative) const {
        std::filesystem::create_directories(m_root / relative);
        return Path(relative);
    }

private:
    std::filesystem::path m_root;
};
