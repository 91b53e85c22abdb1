#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// The model's table of owned objects by integer id: the interface and the guarantees of
// std::map<int, std::unique_ptr<T>> (ascending iteration, entries that never move, iterators
// that stay valid while other entries come and go, erase returning the next entry, operator[]
// inserting an empty pointer), with a look-up by id that costs the same for any model size.
//
// Ids from 0 to kDenseLimit - 1 live in pages of kPageSlots entries, each page holding the
// entries of one block of consecutive ids and a bit per slot; a page table indexed by
// id / kPageSlots finds a page, pages are created on the first id of their block and freed with
// their last entry. Negative ids and ids from kDenseLimit up (a model may number objects from
// two billion) live in a small ordered side map, so a far id costs one side entry, never a
// table that spans the gap. Iteration visits the negative side ids, then the pages, then the
// large side ids, which is ascending order. Not thread-safe; used by one thread at a time.
template <class T>
class IdMap {
public:
    using key_type = int;
    using mapped_type = std::unique_ptr<T>;
    using value_type = std::pair<const int, std::unique_ptr<T>>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type&;
    using const_reference = const value_type&;

    static constexpr int kPageBits = 8;
    static constexpr int kPageSlots = 1 << kPageBits;
    static constexpr int kDenseLimit = 1 << 24;

    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = IdMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;

        Iter() = default;
        // iterator -> const_iterator (a template, so never a copy constructor).
        template <bool Other, class = std::enable_if_t<Const && !Other>>
        Iter(const Iter<Other>& other) : m_Map(other.m_Map), m_Entry(other.m_Entry)
        {
        }

        reference operator*() const { return *m_Entry; }
        pointer operator->() const { return m_Entry; }
        Iter& operator++()
        {
            m_Entry = m_Map->Next(m_Entry);
            return *this;
        }
        Iter operator++(int)
        {
            Iter old = *this;
            ++*this;
            return old;
        }
        Iter& operator--()
        {
            m_Entry = m_Entry ? m_Map->PreviousBefore(m_Entry->first) : m_Map->LastEntry();
            return *this;
        }
        Iter operator--(int)
        {
            Iter old = *this;
            --*this;
            return old;
        }
        template <bool Other>
        bool operator==(const Iter<Other>& other) const
        {
            return m_Entry == other.m_Entry;
        }

    private:
        friend class IdMap;
        template <bool>
        friend class Iter;
        Iter(const IdMap* map, value_type* entry) : m_Map(map), m_Entry(entry) {}

        const IdMap* m_Map = nullptr;
        value_type* m_Entry = nullptr;   // nullptr: end()
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    IdMap() = default;
    IdMap(const IdMap&) = delete;
    IdMap& operator=(const IdMap&) = delete;
    IdMap(IdMap&& other) noexcept { swap(other); }
    IdMap& operator=(IdMap&& other) noexcept
    {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }
    ~IdMap() { clear(); }

    void swap(IdMap& other) noexcept
    {
        m_Pages.swap(other.m_Pages);
        m_Side.swap(other.m_Side);
        std::swap(m_Size, other.m_Size);
        std::swap(m_LowPage, other.m_LowPage);
    }

    // --- Size ---
    size_type size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }

    // --- Iteration, ascending ids ---
    iterator begin() { return {this, FirstEntry()}; }
    const_iterator begin() const { return {this, FirstEntry()}; }
    const_iterator cbegin() const { return begin(); }
    iterator end() { return {this, nullptr}; }
    const_iterator end() const { return {this, nullptr}; }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // --- Look-ups ---
    iterator find(int key) { return {this, Locate(key)}; }
    const_iterator find(int key) const { return {this, Locate(key)}; }
    size_type count(int key) const { return Locate(key) ? 1 : 0; }
    // The object of an id (nullptr when the id is absent or holds an empty pointer), always
    // inline for the loops that look up ids by the thousand.
    [[gnu::always_inline]] T* Object(int key) const
    {
        if (IsDense(key)) {
            const auto p = static_cast<std::size_t>(key >> kPageBits);
            const Page* page = p < m_Pages.size() ? m_Pages[p] : nullptr;
            const int slot = key & (kPageSlots - 1);
            return page && page->Has(slot) ? const_cast<Page*>(page)->Slot(slot)->second.get() : nullptr;
        }
        const value_type* e = Locate(key);
        return e ? e->second.get() : nullptr;
    }
    bool contains(int key) const { return Locate(key) != nullptr; }
    mapped_type& at(int key)
    {
        value_type* e = Locate(key);
        if (!e) throw std::out_of_range("IdMap::at: no entry for this id");
        return e->second;
    }
    const mapped_type& at(int key) const
    {
        const value_type* e = Locate(key);
        if (!e) throw std::out_of_range("IdMap::at: no entry for this id");
        return e->second;
    }
    // The first entry whose id is not below key / above key.
    iterator lower_bound(int key) { return {this, LowerBound(key)}; }
    const_iterator lower_bound(int key) const { return {this, LowerBound(key)}; }
    iterator upper_bound(int key) { return {this, key == INT_MAX ? nullptr : LowerBound(key + 1)}; }
    const_iterator upper_bound(int key) const { return {this, key == INT_MAX ? nullptr : LowerBound(key + 1)}; }

    // --- Inserting (an id that is present keeps its entry) ---
    // Inserts an empty pointer when the id is absent.
    mapped_type& operator[](int key) { return try_emplace(key).first->second; }
    // Builds the pointer only when the id is absent.
    template <class... Args>
    std::pair<iterator, bool> try_emplace(int key, Args&&... args)
    {
        if (IsDense(key)) {
            Page& page = PageFor(key);
            const int slot = key & (kPageSlots - 1);
            value_type* e = page.Slot(slot);
            if (page.Has(slot)) return {iterator(this, e), false};
            ::new (static_cast<void*>(e)) value_type(std::piecewise_construct, std::forward_as_tuple(key),
                                                     std::forward_as_tuple(std::forward<Args>(args)...));
            page.Set(slot);
            ++page.count;
            ++m_Size;
            return {iterator(this, e), true};
        }
        auto [it, inserted] = m_Side.try_emplace(key, std::forward<Args>(args)...);
        if (inserted) ++m_Size;
        return {iterator(this, &*it), inserted};
    }
    // As std::map: the pointer is built first, so an object offered for a present id is deleted.
    template <class... Args>
    std::pair<iterator, bool> emplace(int key, Args&&... args)
    {
        mapped_type value(std::forward<Args>(args)...);
        return try_emplace(key, std::move(value));
    }
    template <class... Args>
    iterator emplace_hint(const_iterator, int key, Args&&... args)
    {
        return emplace(key, std::forward<Args>(args)...).first;
    }
    template <class Pair>
    std::pair<iterator, bool> insert(Pair&& entry)
    {
        return emplace(entry.first, std::move(entry.second));
    }

    // --- Erasing (the object is deleted after its entry has left the map) ---
    size_type erase(int key) { return EraseKey(key); }
    iterator erase(const_iterator pos)
    {
        value_type* next = NextAfter(pos->first);
        EraseKey(pos->first);
        return {this, next};
    }
    iterator erase(iterator pos) { return erase(const_iterator(pos)); }
    iterator erase(const_iterator first, const_iterator last)
    {
        while (first != last) first = erase(first);
        return {this, last.m_Entry};
    }
    void clear()
    {
        // Detach everything first: a destructor that looks into this map finds it empty.
        std::vector<Page*> pages;
        pages.swap(m_Pages);
        std::map<int, mapped_type> side;
        side.swap(m_Side);
        m_Size = 0;
        m_LowPage = 0;
        for (Page* page : pages) {
            if (!page) continue;
            for (int slot = 0; slot < kPageSlots; ++slot)
                if (page->Has(slot)) page->Slot(slot)->~value_type();
            delete page;
        }
    }

private:
    static constexpr int kWords = kPageSlots / 64;

    struct Page {
        std::uint64_t bits[kWords] = {};
        int count = 0;
        alignas(value_type) unsigned char raw[kPageSlots * sizeof(value_type)];

        value_type* Slot(int slot)
        {
            return std::launder(reinterpret_cast<value_type*>(raw + static_cast<std::size_t>(slot) * sizeof(value_type)));
        }
        bool Has(int slot) const { return (bits[slot >> 6] >> (slot & 63)) & 1U; }
        void Set(int slot) { bits[slot >> 6] |= std::uint64_t{1} << (slot & 63); }
        void Reset(int slot) { bits[slot >> 6] &= ~(std::uint64_t{1} << (slot & 63)); }
        // The first occupied slot from `slot` on; -1 when none.
        int NextFrom(int slot) const
        {
            for (int w = slot >> 6; w < kWords; ++w) {
                std::uint64_t word = bits[w];
                if (w == slot >> 6) word &= ~std::uint64_t{0} << (slot & 63);
                if (word) return w * 64 + std::countr_zero(word);
            }
            return -1;
        }
        // The last occupied slot up to `slot`; -1 when none.
        int PreviousFrom(int slot) const
        {
            for (int w = slot >> 6; w >= 0; --w) {
                std::uint64_t word = bits[w];
                if (w == slot >> 6 && (slot & 63) != 63) word &= (std::uint64_t{1} << ((slot & 63) + 1)) - 1;
                if (word) return w * 64 + 63 - std::countl_zero(word);
            }
            return -1;
        }
    };

    // PageOf steps back from an entry to its page.
    static_assert(std::is_standard_layout_v<Page>);

    static bool IsDense(int key) { return key >= 0 && key < kDenseLimit; }

    Page& PageFor(int key)
    {
        const auto p = static_cast<std::size_t>(key >> kPageBits);
        if (p >= m_Pages.size()) m_Pages.resize(p + 1, nullptr);
        if (!m_Pages[p]) {
            m_Pages[p] = new Page;
            if (p < m_LowPage) m_LowPage = p;
        }
        return *m_Pages[p];
    }

    value_type* Locate(int key) const
    {
        if (IsDense(key)) {
            const auto p = static_cast<std::size_t>(key >> kPageBits);
            if (p >= m_Pages.size() || !m_Pages[p]) return nullptr;
            const int slot = key & (kPageSlots - 1);
            return m_Pages[p]->Has(slot) ? m_Pages[p]->Slot(slot) : nullptr;
        }
        auto it = Side().find(key);
        return it == Side().end() ? nullptr : &*it;
    }

    std::map<int, mapped_type>& Side() const { return const_cast<std::map<int, mapped_type>&>(m_Side); }

    // The first page entry with an id of at least `key` (0 <= key <= kDenseLimit).
    value_type* DenseFrom(int key) const
    {
        std::size_t p = static_cast<std::size_t>(key >> kPageBits);
        int slot = key & (kPageSlots - 1);
        if (p < m_LowPage) {
            p = m_LowPage;
            slot = 0;
        }
        for (; p < m_Pages.size(); ++p, slot = 0) {
            Page* page = m_Pages[p];
            if (!page) continue;
            const int s = page->NextFrom(slot);
            if (s >= 0) return page->Slot(s);
        }
        return nullptr;
    }
    // The last page entry with an id below `key` (0 <= key <= kDenseLimit).
    value_type* DenseBefore(int key) const
    {
        if (key <= 0 || m_Pages.empty()) return nullptr;
        std::size_t p = static_cast<std::size_t>((key - 1) >> kPageBits);
        int slot = (key - 1) & (kPageSlots - 1);
        if (p >= m_Pages.size()) {
            p = m_Pages.size() - 1;
            slot = kPageSlots - 1;
        }
        for (;; slot = kPageSlots - 1) {
            if (Page* page = m_Pages[p]) {
                const int s = page->PreviousFrom(slot);
                if (s >= 0) return page->Slot(s);
            }
            if (p == 0) return nullptr;
            --p;
        }
    }
    // The first entry from id 0 on: pages, then large side ids.
    value_type* FirstNonNegative() const
    {
        if (value_type* e = DenseFrom(0)) return e;
        auto it = Side().lower_bound(0);
        return it == Side().end() ? nullptr : &*it;
    }
    value_type* LastNegative() const
    {
        auto it = Side().lower_bound(0);
        if (it == Side().begin()) return nullptr;
        return &*std::prev(it);
    }
    value_type* FirstEntry() const
    {
        if (!m_Side.empty() && m_Side.begin()->first < 0) return &*Side().begin();
        if (value_type* e = DenseFrom(0)) {
            m_LowPage = static_cast<std::size_t>(e->first >> kPageBits);
            return e;
        }
        auto it = Side().lower_bound(0);
        return it == Side().end() ? nullptr : &*it;
    }
    value_type* LastEntry() const
    {
        if (!m_Side.empty() && m_Side.rbegin()->first >= 0) return &*Side().rbegin();
        if (value_type* e = DenseBefore(kDenseLimit)) return e;
        return LastNegative();
    }
    [[gnu::noinline]] value_type* NextAfter(int key) const
    {
        if (key < 0) {
            auto it = Side().upper_bound(key);
            if (it != Side().end() && it->first < 0) return &*it;
            return FirstNonNegative();
        }
        if (key < kDenseLimit) {
            if (value_type* e = DenseFrom(key + 1)) return e;
            auto it = Side().lower_bound(kDenseLimit);
            return it == Side().end() ? nullptr : &*it;
        }
        auto it = Side().upper_bound(key);
        return it == Side().end() ? nullptr : &*it;
    }
    // The entry after `e`, a present entry. Most walks step to a later slot of the same word of
    // the same page: the page is found from the entry's own place in it (no page table
    // look-up). A page's last slot, the end of a word, a side id take NextAfter.
    [[gnu::always_inline]] value_type* Next(value_type* e) const
    {
        const int key = e->first;
        const int from = (key & (kPageSlots - 1)) + 1;
        if (IsDense(key) && from != kPageSlots) {
            const Page* page = PageOf(e, from - 1);
            const std::uint64_t word = page->bits[from >> 6] >> (from & 63);
            if (word) return const_cast<Page*>(page)->Slot(from + std::countr_zero(word));
        }
        return NextAfter(key);
    }
    // The page holding the entry at `slot`.
    static const Page* PageOf(const value_type* e, int slot)
    {
        return reinterpret_cast<const Page*>(reinterpret_cast<const unsigned char*>(e) -
                                             static_cast<std::size_t>(slot) * sizeof(value_type) - offsetof(Page, raw));
    }
    value_type* PreviousBefore(int key) const
    {
        if (key >= kDenseLimit) {
            auto it = Side().lower_bound(key);
            if (it != Side().begin() && std::prev(it)->first >= kDenseLimit) return &*std::prev(it);
            key = kDenseLimit;
        }
        if (key >= 0) {
            if (value_type* e = DenseBefore(key)) return e;
            return LastNegative();
        }
        auto it = Side().lower_bound(key);
        return it == Side().begin() ? nullptr : &*std::prev(it);
    }
    value_type* LowerBound(int key) const
    {
        if (key < 0) {
            auto it = Side().lower_bound(key);
            if (it != Side().end() && it->first < 0) return &*it;
            return FirstNonNegative();
        }
        if (key < kDenseLimit) {
            if (value_type* e = DenseFrom(key)) return e;
            key = kDenseLimit;
        }
        auto it = Side().lower_bound(key);
        return it == Side().end() ? nullptr : &*it;
    }

    size_type EraseKey(int key)
    {
        mapped_type doomed;   // deleted on return, after the entry has left the map
        if (IsDense(key)) {
            const auto p = static_cast<std::size_t>(key >> kPageBits);
            if (p >= m_Pages.size() || !m_Pages[p]) return 0;
            Page* page = m_Pages[p];
            const int slot = key & (kPageSlots - 1);
            if (!page->Has(slot)) return 0;
            value_type* e = page->Slot(slot);
            doomed = std::move(e->second);
            e->~value_type();
            page->Reset(slot);
            --m_Size;
            if (--page->count == 0) {
                delete page;
                m_Pages[p] = nullptr;
                while (!m_Pages.empty() && !m_Pages.back()) m_Pages.pop_back();
            }
            return 1;
        }
        auto it = m_Side.find(key);
        if (it == m_Side.end()) return 0;
        doomed = std::move(it->second);
        m_Side.erase(it);
        --m_Size;
        return 1;
    }

    std::vector<Page*> m_Pages;              // page p holds ids p * kPageSlots ... ; nullptr: no entry there
    std::map<int, mapped_type> m_Side;       // negative ids and ids from kDenseLimit up
    size_type m_Size = 0;
    mutable std::size_t m_LowPage = 0;       // every page below it is absent
};
