/*
 * Gives tests a folder of their own, byte-exact reading and writing of files, and paths to stored
 * test data.
 */
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        // Together with the process id this keeps folders apart, both within one process and
        // between processes running at once.
        static std::atomic<int> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 ("korvo-digitizing-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // An earlier process with the same id may have left a folder behind.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken away rights on the folder, which would block its removal. The
        // error codes keep both calls from throwing in the destructor.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Binary mode keeps CR LF as it is. A file that cannot be opened reads as empty.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string TestData(const std::string& name) { return std::string(KORVO_TEST_DATA) + "/digitizing/" + name; }
