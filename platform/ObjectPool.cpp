/*
 * Serves small objects from size classes and hands larger requests to the global heap. An
 * allocation turns its size into a class index and takes a slot from the chunk at the head of that
 * class's list; a free masks the pointer to reach the chunk header, whose owner tells which class
 * to lock. A chunk is listed only while it has a slot to give, so a full one is reached again only
 * through its objects. The registry of chunk bases is shared by all classes; its mutex may be
 * taken while a class mutex is held, never the other way round.
 */
#include "platform/ObjectPool.h"

#include <sys/mman.h>

#include <cassert>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_set>

#if defined(__SANITIZE_ADDRESS__)
// GCC sets the macro tested above, while Clang answers through __has_feature, which needs its own
// nested #if because other preprocessors cannot parse the call.
#define KORVO_POOL_PASSTHROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVO_POOL_PASSTHROUGH 1
#endif
#endif
#ifndef KORVO_POOL_PASSTHROUGH
#define KORVO_POOL_PASSTHROUGH 0
#endif

namespace korvo {

namespace {

static_assert(kObjectPoolGranule % alignof(std::max_align_t) == 0, "slots must keep the platform alignment");
static_assert(kObjectPoolMaxSize % kObjectPoolGranule == 0);

constexpr std::size_t kClassCount = kObjectPoolMaxSize / kObjectPoolGranule;

struct SizeClass;

// Lies in the freed slot itself, over the first bytes of the dead object; even the smallest slot,
// 16 bytes, has room for it.
struct FreeSlot {
    FreeSlot* next;
};

// At the start of every chunk; the slots follow from kHeaderBytes on.
struct ChunkHeader {
    SizeClass* owner;
    ChunkHeader* prev;       // in the owner's list of chunks that have a free slot
    ChunkHeader* next;
    FreeSlot* freeList;      // freed slots of this chunk
    char* bump;              // next never-used slot
    char* end;               // no slot starts at or after this address + slot size
    std::size_t live;        // slots handed out
    bool listed;             // in the owner's list
};

constexpr std::size_t kHeaderBytes = (sizeof(ChunkHeader) + 63) / 64 * 64;

struct SizeClass {
    std::mutex mutex;
    std::size_t slotSize = 0;
    ChunkHeader* head = nullptr;      // chunks with a free slot; allocation takes from the head
    ChunkHeader* tail = nullptr;
    ChunkHeader* reserve = nullptr;   // one empty chunk kept back, not in the list
    std::size_t chunks = 0;           // including the reserve
    std::size_t live = 0;
};

struct Pools {
    SizeClass classes[kClassCount];
    std::mutex registryMutex;
    std::unordered_set<std::uintptr_t> registry;   // bases of the chunks mapped now

    Pools()
    {
        for (std::size_t i = 0; i < kClassCount; ++i) classes[i].slotSize = (i + 1) * kObjectPoolGranule;
    }
};

// Never destroyed: objects may still be freed during static destruction.
Pools& ThePools()
{
    static Pools* pools = new Pools;
    return *pools;
}

std::size_t ClassIndex(std::size_t size)
{
    // Sizes 1 to 16 give class 0, 17 gives 1 and 2048 gives 127, the last. Size 0 is handled apart
    // because size - 1 would wrap round.
    return size == 0 ? 0 : (size - 1) / kObjectPoolGranule;
}

// Works because chunks are aligned to their own size. For a pointer from the global heap the
// result is no header at all and must not be read, which is why PoolFreeUnsized asks the registry
// first.
ChunkHeader* HeaderOf(void* p)
{
    return reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(p) & ~(kObjectPoolChunkSize - 1));
}

// Forgets the free list and all earlier slots, so the chunk must have no live object. The owner
// stays as MapChunk set it.
void ResetChunk(ChunkHeader* c)
{
    char* base = reinterpret_cast<char*>(c);
    c->prev = c->next = nullptr;
    c->freeList = nullptr;
    c->bump = base + kHeaderBytes;
    c->end = base + kObjectPoolChunkSize;
    c->live = 0;
    c->listed = false;
}

ChunkHeader* MapChunk(SizeClass& cls)
{
    // Twice the size, then trim to a 2 MiB-aligned 2 MiB window.
    const std::size_t span = 2 * kObjectPoolChunkSize;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    // With start at 0x300000 the base is 0x400000: 1 MiB is cut off in front and 1 MiB from
    // 0x600000 on.
    const std::uintptr_t base = (start + kObjectPoolChunkSize - 1) & ~(kObjectPoolChunkSize - 1);
    if (base > start) munmap(raw, base - start);
    const std::uintptr_t tailStart = base + kObjectPoolChunkSize;
    if (start + span > tailStart) munmap(reinterpret_cast<void*>(tailStart), start + span - tailStart);
    void* chunk = reinterpret_cast<void*>(base);
    (void)madvise(chunk, kObjectPoolChunkSize, MADV_HUGEPAGE);   // a hint; without it, small pages

    auto* c = static_cast<ChunkHeader*>(chunk);
    c->owner = &cls;
    ResetChunk(c);
    Pools& pools = ThePools();
    // The insertion can itself run out of memory; the chunk is then given back before the class
    // has counted or listed it.
    try {
        std::lock_guard<std::mutex> lock(pools.registryMutex);
        pools.registry.insert(base);
    } catch (...) {
        munmap(chunk, kObjectPoolChunkSize);
        throw;
    }
    ++cls.chunks;
    return c;
}

void UnmapChunk(SizeClass& cls, ChunkHeader* c)
{
    Pools& pools = ThePools();
    {
        // The base must leave the registry before the memory is unmapped: once unmapped, the
        // address may be mapped and registered by another thread, and a late erase would remove
        // that new entry.
        std::lock_guard<std::mutex> lock(pools.registryMutex);
        pools.registry.erase(reinterpret_cast<std::uintptr_t>(c));
    }
    --cls.chunks;
    munmap(c, kObjectPoolChunkSize);
}

void Unlink(SizeClass& cls, ChunkHeader* c)
{
    (c->prev ? c->prev->next : cls.head) = c->next;
    (c->next ? c->next->prev : cls.tail) = c->prev;
    c->prev = c->next = nullptr;
    c->listed = false;
}

void PushFront(SizeClass& cls, ChunkHeader* c)
{
    c->prev = nullptr;
    c->next = cls.head;
    (cls.head ? cls.head->prev : cls.tail) = c;
    cls.head = c;
    c->listed = true;
}

void PushBack(SizeClass& cls, ChunkHeader* c)
{
    c->next = nullptr;
    c->prev = cls.tail;
    (cls.tail ? cls.tail->next : cls.head) = c;
    cls.tail = c;
    c->listed = true;
}

// A remainder smaller than a slot stays unused: with a 64-byte header and 48-byte slots a chunk
// holds 43689 slots and leaves 16 bytes.
bool IsFull(const SizeClass& cls, const ChunkHeader* c)
{
    return c->freeList == nullptr && c->bump + cls.slotSize > c->end;
}

void* AllocateFrom(SizeClass& cls)
{
    std::lock_guard<std::mutex> lock(cls.mutex);
    ChunkHeader* c = cls.head;
    if (c == nullptr) {
        if (cls.reserve != nullptr) {
            c = cls.reserve;
            cls.reserve = nullptr;
        } else {
            c = MapChunk(cls);
        }
        PushFront(cls, c);
    }
    void* p;
    if (c->freeList != nullptr) {
        p = c->freeList;
        c->freeList = c->freeList->next;
    } else {
        p = c->bump;
        c->bump += cls.slotSize;
    }
    ++c->live;
    ++cls.live;
    // Unlisting the chunk as its last slot goes keeps the rule that the head can serve the next
    // call without a search.
    if (IsFull(cls, c)) Unlink(cls, c);
    return p;
}

void FreeTo(ChunkHeader* c, void* p)
{
    SizeClass& cls = *c->owner;
    std::lock_guard<std::mutex> lock(cls.mutex);
    auto* slot = static_cast<FreeSlot*>(p);
    slot->next = c->freeList;
    c->freeList = slot;
    --c->live;
    --cls.live;
    if (c->live == 0) {
        if (c->listed) Unlink(cls, c);
        if (cls.reserve == nullptr) {
            ResetChunk(c);   // reused from its start: new objects lie in order again
            cls.reserve = c;
        } else {
            UnmapChunk(cls, c);
        }
    } else if (!c->listed) {
        // The chunk was full until this free. At the back it waits while allocation goes on
        // filling the present head.
        PushBack(cls, c);
    }
}

}   // namespace

bool ObjectPoolActive()
{
    return !KORVO_POOL_PASSTHROUGH;
}

void* PoolAllocate(std::size_t size)
{
    if (KORVO_POOL_PASSTHROUGH || size > kObjectPoolMaxSize) return ::operator new(size);
    return AllocateFrom(ThePools().classes[ClassIndex(size)]);
}

void PoolFree(void* p, std::size_t size) noexcept
{
    if (p == nullptr) return;
    // The same test as in PoolAllocate, so a size other than the one asked for could send a slot
    // to the global heap.
    if (KORVO_POOL_PASSTHROUGH || size > kObjectPoolMaxSize) {
        ::operator delete(p, size);
        return;
    }
    ChunkHeader* c = HeaderOf(p);
    assert(c->owner == &ThePools().classes[ClassIndex(size)]);
    FreeTo(c, p);
}

void PoolFreeUnsized(void* p) noexcept
{
    if (p == nullptr) return;
    if (!KORVO_POOL_PASSTHROUGH) {
        Pools& pools = ThePools();
        ChunkHeader* c = HeaderOf(p);
        bool pooled;
        {
            // The lock is let go before FreeTo takes the class mutex; holding both could deadlock
            // with a thread in MapChunk. The chunk cannot go meanwhile, since the object being
            // freed still counts as live in it.
            std::lock_guard<std::mutex> lock(pools.registryMutex);
            pooled = pools.registry.count(reinterpret_cast<std::uintptr_t>(c)) != 0;
        }
        if (pooled) {
            FreeTo(c, p);
            return;
        }
    }
    ::operator delete(p);
}

ObjectPoolClassStats ObjectPoolStats(std::size_t size)
{
    ObjectPoolClassStats stats;
    if (size > kObjectPoolMaxSize) return stats;
    SizeClass& cls = ThePools().classes[ClassIndex(size)];
    std::lock_guard<std::mutex> lock(cls.mutex);
    stats.slotSize = cls.slotSize;
    stats.chunks = cls.chunks;
    stats.liveObjects = cls.live;
    return stats;
}

std::size_t ObjectPoolTotalChunks()
{
    Pools& pools = ThePools();
    std::lock_guard<std::mutex> lock(pools.registryMutex);
    return pools.registry.size();
}

}   // namespace korvo
