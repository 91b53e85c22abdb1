/*
 * Keeps distinct texts newest first and carries them to and from numbered profile keys. Add leans
 * on Remove for uniqueness, then trims and inserts at the front; Load and Save tie index k - 1 to
 * key k, so the order survives a round trip.
 */
#include "app/MostRecentList.h"

#include <algorithm>

#include "platform/Profile.h"

int MostRecentList::Add(const std::string& text) {
    if (text.empty()) return -1;
    Remove(text);
    // Trimming after Remove means that moving up a text already in a full list costs no other
    // entry; with a limit of 1 this empties the list.
    if (static_cast<int>(m_entries.size()) >= m_maxEntries) m_entries.resize(m_maxEntries - 1);
    m_entries.insert(m_entries.begin(), text);
    return 0;
}

bool MostRecentList::Remove(const std::string& text) {
    const auto found = std::find(m_entries.begin(), m_entries.end(), text);
    if (found == m_entries.end()) return false;
    m_entries.erase(found);
    return true;
}

void MostRecentList::Load(const korvo::Profile& profile, std::string_view section, std::string_view prefix) {
    m_entries.clear();
    for (int k = 1; k <= m_maxEntries; ++k) {
        const std::string value = profile.GetString(section, std::string(prefix) + std::to_string(k));
        if (value.empty() || std::find(m_entries.begin(), m_entries.end(), value) != m_entries.end()) continue;
        m_entries.push_back(value);
    }
}

void MostRecentList::Save(korvo::Profile& profile, std::string_view section, std::string_view prefix) const {
    for (int k = 1; k <= m_maxEntries; ++k) {
        const std::string key = std::string(prefix) + std::to_string(k);
        if (k <= static_cast<int>(m_entries.size()))
            profile.WriteString(section, key, m_entries[k - 1]);
        else if (profile.HasKey(section, key))
            profile.DeleteKey(section, key);
    }
}
