#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// A family's table of types: each type once, with the code and the word a file keeps for it,
// the factory that makes one (nullptr for a word known but not built here) and what the rest
// of the program may ask about it (Traits). Codes are small non-negative numbers; a code or a
// word is never given twice.
//
// Registration happens while the program sets itself up (static objects, start-up code);
// lookups do not lock, so nothing may register while others read.
template <class Base, class Traits>
class TypeTable {
public:
    struct Entry {
        int code = -1;
        const char* word = "";
        std::unique_ptr<Base> (*make)() = nullptr;
        Traits traits{};
    };

    static constexpr int kLargestCode = 100000;

    TypeTable(std::initializer_list<Entry> entries)
    {
        for (const Entry& entry : entries) Add(entry);
    }

    // False (and nothing changes) when the code or the word is taken, or either is not valid.
    bool Register(const Entry& entry)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (entry.code < 0 || entry.code > kLargestCode || !entry.word || !*entry.word) return false;
        if (Find(entry.code) || Find(std::string_view(entry.word))) return false;
        Add(entry);
        return true;
    }
    const Entry* Find(int code) const
    {
        return code >= 0 && static_cast<std::size_t>(code) < m_ByCode.size() ? m_ByCode[code] : nullptr;
    }
    const Entry* Find(std::string_view word) const
    {
        for (const Entry& entry : m_Entries)
            if (word == entry.word) return &entry;
        return nullptr;
    }
    // The word of a code; `unknown` for a code not in the table.
    const char* Word(int code, const char* unknown) const
    {
        const Entry* entry = Find(code);
        return entry ? entry->word : unknown;
    }
    const Traits& TraitsOf(int code) const
    {
        static const Traits none{};
        const Entry* entry = Find(code);
        return entry ? entry->traits : none;
    }
    std::map<std::string, int> Words() const
    {
        std::map<std::string, int> words;
        for (const Entry& entry : m_Entries) words.emplace(entry.word, entry.code);
        return words;
    }
    // A new object of the code; nullptr for an unknown code or a word without a class here.
    std::unique_ptr<Base> Make(int code) const
    {
        const Entry* entry = Find(code);
        return entry && entry->make ? entry->make() : nullptr;
    }

    template <class T>
    static std::unique_ptr<Base> MakeOne()
    {
        return std::make_unique<T>();
    }

private:
    void Add(const Entry& entry)
    {
        m_Entries.push_back(entry);   // a deque: what Find gave out stays where it is
        if (m_ByCode.size() <= static_cast<std::size_t>(entry.code)) m_ByCode.resize(entry.code + 1, nullptr);
        m_ByCode[entry.code] = &m_Entries.back();
    }

    std::mutex m_Lock;
    std::deque<Entry> m_Entries;
    std::vector<const Entry*> m_ByCode;
};
