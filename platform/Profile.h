#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The application's profile: named sections of named values, kept in an INI file
// (the place the Windows build kept its registry profile under "Tarrowmere").
//
//   - Section and key names compare case-insensitively (ASCII), as registry names do; a
//     name keeps the spelling it was first written with. A key may be a whole path
//     ("/data/My Images/a.tif", "C:\x\y"): the file splits each line at its first '='.
//   - Values are texts; integers are stored as decimal text. Any text round-trips: the
//     file escapes '\' as "\\", line breaks as "\n" and "\r", tabs as "\t", a space at
//     either end as "\s", and in key names '=' as "\e".
//   - Every write goes straight to disk: the file is re-read when another process changed
//     it, the change applied, and the whole file written to a temporary file beside it
//     and renamed over it, so a failed write never destroys the old file.
//   - Reads see changes made on disk by another process since the last access.
//   - Comments (lines starting with ';' or '#') are read past and not kept.
// All member functions are thread-safe.
namespace korvo {

class Profile {
public:
    // A profile kept in the given file; the file and its folder need not exist yet.
    explicit Profile(std::filesystem::path file);

    // The profile folder: $KORVO_CONFIG_DIR when set (tests point it at a temporary folder;
    // a relative one is made absolute against the current folder), else
    // $XDG_CONFIG_HOME/Tarrowmere, else ~/.config/Tarrowmere.
    static std::filesystem::path DefaultFolder();
    // The folder of the user's own data files: $XDG_DATA_HOME/Tarrowmere when that is an
    // absolute folder, else ~/.local/share/Tarrowmere. Not created here.
    static std::filesystem::path UserDataFolder();
    // DefaultFolder() / "Korvo.ini".
    static std::filesystem::path DefaultPath();
    // The process-wide profile at DefaultPath(), opened at first use.
    static Profile& Application();

    // The stored text, or def when the section or key is absent.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view def = {}) const;
    // The stored integer, or def when absent or when the text is not a whole decimal
    // integer. Texts from 2^31 to 2^32-1 wrap to negative ints, as 32-bit registry
    // values do.
    int GetInt(std::string_view section, std::string_view key, int def) const;

    // Store a value and save the file. False when the file could not be written (the
    // value is kept in memory for this process all the same); LastError() says why.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);

    bool HasKey(std::string_view section, std::string_view key) const;
    // The key names of a section as first written, in case-insensitive order.
    std::vector<std::string> Keys(std::string_view section) const;
    // Remove a key or a whole section and save; false only when saving failed.
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

    const std::filesystem::path& Path() const { return m_path; }
    // Why the last failed write failed; "" after a successful one.
    std::string LastError() const;

private:
    struct Entry {
        std::string key;     // spelling as first written
        std::string value;
    };
    struct Section {
        std::string name;                        // spelling as first written
        std::map<std::string, Entry> entries;    // by upper-cased key
    };
    using Sections = std::map<std::string, Section>;   // by upper-cased name

    // Disk state of the file as last read or written, to notice other writers. The inode
    // changes with every replacing write; size and times catch edits in place.
    struct Stamp {
        bool exists = false;
        std::uint64_t inode = 0, size = 0;
        std::int64_t mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    Stamp ReadStamp() const;
    void RefreshIfChanged() const;       // caller holds m_mutex
    bool Save();                         // caller holds m_mutex
    const Entry* Find(std::string_view section, std::string_view key) const;

    std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    mutable Sections m_sections;
    mutable Stamp m_stamp;
    // The file exists but could not be read: saving would replace what we never saw, so
    // writes stay in memory until it becomes readable.
    mutable bool m_bUnreadable = false;
    mutable std::string m_unreadableWhy;   // the refusal of a name that is no regular file, or ""
    std::string m_lastError;
};

}  // namespace korvo
