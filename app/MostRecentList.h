#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvo {
class Profile;
}

// Texts kept newest first, each once, at most a fixed number of them: the recent files of
// the File menu and the entries of the zoom box.
class MostRecentList {
public:
    explicit MostRecentList(int maxEntries = 10) : m_maxEntries(maxEntries < 1 ? 1 : maxEntries) {}

    // Puts text first: an equal entry moves up instead of being repeated, and when the list
    // is full the oldest entry is dropped. Returns 0 (text's new index), or -1 for an empty
    // text, which is refused.
    int Add(const std::string& text);
    // False when text is not in the list.
    bool Remove(const std::string& text);
    void Clear() { m_entries.clear(); }

    const std::vector<std::string>& Entries() const { return m_entries; }
    int MaxEntries() const { return m_maxEntries; }

    // Keys "<prefix>1" (newest) to "<prefix>N" of a profile section, as the recent-file list
    // has always been kept ("Recent File List", "File1".."File8"). Load skips empty values;
    // Save removes the keys beyond the list.
    void Load(const korvo::Profile& profile, std::string_view section, std::string_view prefix);
    void Save(korvo::Profile& profile, std::string_view section, std::string_view prefix) const;

private:
    int m_maxEntries;
    std::vector<std::string> m_entries;
};
