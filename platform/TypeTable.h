#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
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

    // `unknown` is the word Word gives for a code not in the table.
    TypeTable(const char* unknown, std::initializer_list<Entry> entries) : m_Unknown(unknown)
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
    // The word of a code; the table's word for the unknown for a code not in it.
    const char* Word(int code) const
    {
        const Entry* entry = Find(code);
        return entry ? entry->word : m_Unknown;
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

    const char* m_Unknown;
    std::mutex m_Lock;
    std::deque<Entry> m_Entries;
    std::vector<const Entry*> m_ByCode;
};

// A family's registry: one table per (Base, Traits), holding the family's own types from its
// first use (TheTable is defined beside them, which keeps them linked wherever the registry is
// used); other types add themselves with a Registrar.
template <class Base, class Traits>
class TypeRegistry {
public:
    using Table = TypeTable<Base, Traits>;
    using Entry = typename Table::Entry;

    // False (and nothing changes) when the code or the word is taken.
    static bool Register(const Entry& type) { return TheTable().Register(type); }
    static const Entry* Find(int code) { return TheTable().Find(code); }
    static const Entry* Find(std::string_view word) { return TheTable().Find(word); }
    static const Traits& TraitsOf(int code) { return TheTable().TraitsOf(code); }
    static const char* Word(int code) { return TheTable().Word(code); }
    // Every word with its code, as a file's reader looks them up.
    static std::map<std::string, int> Words() { return TheTable().Words(); }
    // A new object of the code, nullptr when the type has no class here.
    static std::unique_ptr<Base> Make(int code) { return TheTable().Make(code); }

    // The entry of T, which names its code as T::kTypeCode.
    template <class T>
    static Entry Of(const char* word, Traits traits)
    {
        return {T::kTypeCode, word, &Table::template MakeOne<T>, traits};
    }

    // Registers T (which names its code as T::kTypeCode) under `word` when constructed, e.g.
    //     static const ElementRegistry::Registrar<MyCell> registerMyCell("MyCell", {.cell = true});
    template <class T>
    struct Registrar {
        Registrar(const char* word, Traits traits) : registered(Register(Of<T>(word, traits))) {}
        bool registered;
    };

private:
    static Table& TheTable();
};

// Whether the object is of type T itself, not of a type derived from it: its type code (found by
// TypeCodeOf, which each family defines for its base) is T's.
template <class T, class Object>
bool IsOfType(const Object* object)
{
    return object && TypeCodeOf(*object) == T::kTypeCode;
}
template <class T, class Object>
    requires(!std::is_pointer_v<Object>)
bool IsOfType(const Object& object)
{
    return TypeCodeOf(object) == T::kTypeCode;
}
template <class T, class Object, class D>
bool IsOfType(const std::unique_ptr<Object, D>& object)
{
    return IsOfType<T>(object.get());
}
