#include "tests/TestPaths.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace korvo_test {
const char* DataDir() { return KORVO_TEST_DATA_DIR; }
const char* ExamplesDir() { return KORVO_EXAMPLES_DIR; }
}  // namespace korvo_test

namespace {

// Every test program (ctest runs each test in a program of its own) gets a home, a
// configuration folder, a cache and a temporary folder of its own before anything runs, so
// that the settings the program writes (the profile, Qt's own), the window manager's cache,
// the file dialogs' history and any picture put in the temporary folder land there and not
// in the user's home or a fixed name in /tmp. Programs the tests start inherit them. The
// folder is removed when the program ends. Whatever the caller had set (HOME, XDG_*,
// KORVO_CONFIG_DIR, TMPDIR) is replaced: a test run leaves the user's settings as they were.
class OwnHome {
public:
    OwnHome() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvo-test-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) return;
        m_root = name.data();
        const std::filesystem::path root(m_root);
        const std::pair<const char*, std::filesystem::path> folders[] = {
            {"HOME", root / "home"},
            {"XDG_CONFIG_HOME", root / "home" / ".config"},
            {"XDG_CACHE_HOME", root / "home" / ".cache"},
            {"XDG_DATA_HOME", root / "home" / ".local" / "share"},
            {"XDG_STATE_HOME", root / "home" / ".local" / "state"},
            {"XDG_RUNTIME_DIR", root / "runtime"},
            {"KORVO_CONFIG_DIR", root / "config"},
            {"TMPDIR", root / "tmp"},
        };
        std::error_code ec;
        for (const auto& [variable, folder] : folders) {
            std::filesystem::create_directories(folder, ec);
            ::setenv(variable, folder.c_str(), 1);
        }
        // The runtime folder must be the user's alone, or Qt refuses it and picks one in /tmp.
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all, ec);
        // The temporary folder is open to every user as /tmp is: a test run as root runs
        // programs as another user on files there.
        using std::filesystem::perms;
        std::filesystem::permissions(root, perms::owner_all | perms::group_read | perms::group_exec |
                                               perms::others_read | perms::others_exec, ec);
        std::filesystem::permissions(root / "tmp", perms::all | perms::sticky_bit, ec);
        m_owner = ::getpid();
    }
    ~OwnHome() {
        // A child made by fork() that ends through exit() must not remove its parent's folder.
        if (m_root.empty() || ::getpid() != m_owner) return;
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

private:
    std::string m_root;
    pid_t m_owner = 0;
};

const OwnHome ownHome;

}  // namespace
