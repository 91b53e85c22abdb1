/*
 * Keeps an INI file and a copy of it in memory in step. A read or a change takes the mutex,
 * compares the file's stamp on disk with the remembered one, and parses the file again when they
 * differ or the last read failed. Lookups go by upper-cased section and key names, while the
 * spelling for output stays in the entries. A change edits the copy, writes the whole of it out
 * and remembers the new stamp, so the program's own write causes no new parse. A file that exists
 * but cannot be read blocks saving.
 */
#include "platform/Profile.h"
#include "platform/InputFile.h"
#include "platform/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvo {
namespace fs = std::filesystem;

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// The result is a view into s, so the text behind s must outlive it. A text of blanks only gives
// an empty view.
std::string_view Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// See the class comment for the escapes. In key names '=' and a leading '[', ';' or '#'
// are escaped too, so that the line still splits at its first '=' and is not taken for a
// section head or a comment.
std::string Escape(std::string_view s, bool isKey) {
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Trim() cuts blanks at both ends when the file is read, so a first or last space needs an
        // escape: " a b " becomes "\sa b\s".
        const bool atEnd = i == 0 || i + 1 == s.size();
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            // The reader drops a carriage return at the end of a line, so one that belongs to a
            // value has to be spelt out.
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case ' ': out += atEnd ? "\\s" : " "; break;
            // The reader splits at the first '=', so a written key must hold none: key "a=b" with
            // value "c=d" becomes "a\eb=c=d" and comes back as the same pair.
            case '=':
                out += isKey ? "\\e" : "=";
                break;
            case '[':
            case ';':
            case '#':
                if (isKey && i == 0) out += '\\';
                out += c;
                break;
            default: out += c;
        }
    }
    return out;
}

// Undoes Escape(). An unknown escape keeps its backslash, so a hand-written Windows path
// such as C:\data stays as it is.
std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char n = s[i + 1];
        switch (n) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 's': out += ' '; break;
            case 'e': out += '='; break;
            case '[':
            case ';':
            case '#': out += n; break;
            default: out += '\\'; out += n; break;
        }
        // Steps over the second character of the pair, so two backslashes followed by n give one
        // backslash and an n, not a line break.
        ++i;
    }
    return out;
}

// Falls back step by step: HOME unless unset or empty, the user's entry in the password database,
// the current folder, and at last the root.
fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? fs::path("/") : here;
}

// Writes data to a temporary file beside path, flushes it to the disk and renames it over
// path. Returns "" on success, else the reason.
std::string WriteAtomically(const fs::path& path, const std::string& data) {
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return "cannot create the folder " + path.parent_path().string() + ": " + ec.message();
    }
    return WriteFileReplacing(path.string(), data).message;
}

}  // namespace

Profile::Profile(fs::path file) : m_path(std::move(file)) {
    std::lock_guard lock(m_mutex);
    m_stamp.exists = true;   // differs from any real stamp of a missing file: forces the first read
    RefreshIfChanged();
}

fs::path Profile::DefaultFolder() {
    // A relative folder is taken against the current folder now: the workbench moves the
    // current folder to each file it opens, and the profile must not follow it.
    if (const char* dir = std::getenv("KORVO_CONFIG_DIR"); dir && *dir) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(dir, ec);
        return ec ? fs::path(dir) : absolute.lexically_normal();
    }
    // Relative values of XDG_CONFIG_HOME are to be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "Tarrowmere";
    return HomeFolder() / ".config" / "Tarrowmere";
}

fs::path Profile::UserDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "Tarrowmere";
    return HomeFolder() / ".local" / "share" / "Tarrowmere";
}

fs::path Profile::DefaultPath() { return DefaultFolder() / "Korvo.ini"; }

Profile& Profile::Application() {
    static Profile profile(DefaultPath());
    return profile;
}

Profile::Stamp Profile::ReadStamp() const {
    Stamp s;
    struct stat st;
    if (::stat(m_path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.inode = std::uint64_t(st.st_ino);
    s.size = std::uint64_t(st.st_size);
    s.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

void Profile::RefreshIfChanged() const {
    // The stamp is taken before the file is read: if another process writes during the read, the
    // next access sees a different stamp and reads again.
    const Stamp now = ReadStamp();
    if (now == m_stamp && !m_bUnreadable) return;
    if (!now.exists) {
        m_sections.clear();
        m_stamp = now;
        m_bUnreadable = false;
        return;
    }
    // A named pipe would hold the program at its start until some writer came.
    m_unreadableWhy = InputFileRefusal(m_path.string(), kLargestTextFile, "profile");
    std::ifstream in;
    if (m_unreadableWhy.empty()) in.open(m_path, std::ios::binary);
    if (!in.is_open()) {
        m_bUnreadable = true;   // keep what we have; refuse to overwrite the file
        return;
    }
    // Parsed into a map of its own, so that a read that fails midway leaves m_sections as it was.
    Sections sections;
    Section* current = nullptr;
    // Heads that differ only in case share one section, and the first spelling is kept. Map
    // elements stay in place when others are inserted, so the address held in current remains
    // valid.
    auto sectionNamed = [&](std::string_view name) -> Section& {
        Section& s = sections[Upper(name)];
        if (s.name.empty()) s.name = std::string(name);
        return s;
    };
    std::string raw;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();   // written on Windows
        const std::string_view line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[' && line.back() == ']') {
            current = &sectionNamed(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;   // not a value line
        // Blanks are cut before the escapes are undone, so an escaped space at either end
        // survives.
        const std::string key = Unescape(Trim(line.substr(0, eq)));
        Section& s = current ? *current : sectionNamed("");
        // A key that occurs twice in a section keeps its first spelling and takes its last value.
        Entry& e = s.entries[Upper(key)];
        if (e.key.empty()) e.key = key;
        e.value = Unescape(Trim(line.substr(eq + 1)));
    }
    if (in.bad()) {
        m_bUnreadable = true;
        return;
    }
    m_sections = std::move(sections);
    m_stamp = now;
    m_bUnreadable = false;
}

bool Profile::Save() {
    // The change stays in the copy in memory; once a read succeeds, the file's contents take its
    // place.
    if (m_bUnreadable) {
        m_lastError = m_unreadableWhy.empty() ? "cannot read " + m_path.string() + ", so it was not overwritten"
                                              : m_unreadableWhy;
        return false;
    }
    // Values without a section must precede the first head, or the next read would put them into
    // the section above them.
    std::ostringstream out;
    // Values outside any section (hand-written above the first head) come first, headless.
    if (auto it = m_sections.find(""); it != m_sections.end())
        for (const auto& [k, e] : it->second.entries)
            out << Escape(e.key, true) << '=' << Escape(e.value, false) << '\n';
    for (const auto& [upper, s] : m_sections) {
        if (upper.empty()) continue;
        out << '[' << s.name << "]\n";
        for (const auto& [k, e] : s.entries)
            out << Escape(e.key, true) << '=' << Escape(e.value, false) << '\n';
        out << '\n';
    }
    m_lastError = WriteAtomically(m_path, out.str());
    // Taken after a failed write as well, so the unsaved change in memory is not thrown away by
    // the next access.
    m_stamp = ReadStamp();
    return m_lastError.empty();
}

// The pointer leads into m_sections and holds only while the caller keeps the mutex; null means
// that the section or the key is absent.
const Profile::Entry* Profile::Find(std::string_view section, std::string_view key) const {
    const auto s = m_sections.find(Upper(section));
    if (s == m_sections.end()) return nullptr;
    const auto e = s->second.entries.find(Upper(key));
    return e == s->second.entries.end() ? nullptr : &e->second;
}

std::string Profile::GetString(std::string_view section, std::string_view key,
                               std::string_view def) const {
    std::lock_guard lock(m_mutex);
    RefreshIfChanged();
    const Entry* e = Find(section, key);
    return e ? e->value : std::string(def);
}

int Profile::GetInt(std::string_view section, std::string_view key, int def) const {
    // No lock is taken here, because GetString() locks the mutex itself and std::mutex cannot be
    // locked twice by one thread.
    const std::string text = GetString(section, key);
    const std::string_view t = Trim(text);
    if (t.empty()) return def;
    const std::string s(t);
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // Rejects text left over after the digits, as in "12px", and numbers outside long long, which
    // set errno.
    if (errno != 0 || end != s.c_str() + s.size()) return def;
    // Accepts -2147483648 to 4294967295; the upper half wraps, so 4294967295 is returned as -1 and
    // 2147483648 as -2147483648.
    if (v < INT_MIN || v > (long long)UINT_MAX) return def;
    return int(std::uint32_t(v));
}

bool Profile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::lock_guard lock(m_mutex);
    // Refreshing first brings in other programs' changes, which the full rewrite would otherwise
    // undo.
    RefreshIfChanged();
    Section& s = m_sections[Upper(section)];
    if (s.name.empty()) s.name = std::string(section);
    Entry& e = s.entries[Upper(key)];
    if (e.key.empty()) e.key = std::string(key);
    e.value = std::string(value);
    return Save();
}

bool Profile::WriteInt(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool Profile::HasKey(std::string_view section, std::string_view key) const {
    std::lock_guard lock(m_mutex);
    RefreshIfChanged();
    return Find(section, key) != nullptr;
}

std::vector<std::string> Profile::Keys(std::string_view section) const {
    std::lock_guard lock(m_mutex);
    RefreshIfChanged();
    std::vector<std::string> keys;
    if (const auto s = m_sections.find(Upper(section)); s != m_sections.end())
        for (const auto& [k, e] : s->second.entries) keys.push_back(e.key);
    return keys;
}

bool Profile::DeleteKey(std::string_view section, std::string_view key) {
    std::lock_guard lock(m_mutex);
    RefreshIfChanged();
    const auto s = m_sections.find(Upper(section));
    // Nothing removed means nothing to save: the file is not touched and the call counts as a
    // success.
    if (s == m_sections.end() || s->second.entries.erase(Upper(key)) == 0) return true;
    return Save();
}

bool Profile::DeleteSection(std::string_view section) {
    std::lock_guard lock(m_mutex);
    RefreshIfChanged();
    if (m_sections.erase(Upper(section)) == 0) return true;
    return Save();
}

std::string Profile::LastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

}  // namespace korvo
