#pragma once

#include <cstddef>

// A pooled allocator for the model's many small, long-lived objects (nodes, edges, faces,
// elements). Each object used to be a separate heap allocation scattered over the heap; a
// tissue of ten thousand cells then spends much of an assembly pass in cache and TLB misses.
//
// The pool keeps one size class per 16 bytes up to kObjectPoolMaxSize. A size class takes
// memory in 2 MiB chunks, aligned to 2 MiB and advised for transparent huge pages, and carves
// same-size slots from each chunk in address order, so objects created one after another lie
// next to each other. Freed slots go to their chunk's free list and are reused first; a chunk
// whose last object is freed goes back to the system, except that each size class keeps one
// empty chunk in reserve so that creating and deleting a single object does not map and unmap
// 2 MiB each time. A chunk's header sits at its start and is found by masking the pointer.
// Larger requests go straight to the global operator new.
//
// Every size class has its own mutex: objects may be created on the simulation worker thread
// and destroyed on another one.
//
// Under AddressSanitizer every request goes straight to the global operator new/delete, so
// that use after free and overruns are still found.
//
// Slots are aligned to alignof(std::max_align_t); a class that needs more must not use the pool.
//
// Use in a class:
//     static void* operator new(std::size_t size) { return korvo::PoolAllocate(size); }
//     static void operator delete(void* p, std::size_t size) noexcept { korvo::PoolFree(p, size); }
// Only the sized operator delete is declared: were a class to declare both forms, the language
// would pick the unsized one for class-scope deallocation. The size passed is that of the
// dynamic type (through the virtual destructor), as allocated.

namespace korvo {

constexpr std::size_t kObjectPoolMaxSize = 2048;          // larger requests use ::operator new
constexpr std::size_t kObjectPoolChunkSize = std::size_t{2} << 20;   // 2 MiB
constexpr std::size_t kObjectPoolGranule = 16;            // slot sizes are multiples of this

// Memory for one object of `size` bytes; throws std::bad_alloc when the system has none.
void* PoolAllocate(std::size_t size);

// Frees what PoolAllocate(size) returned; `size` must be the size asked for. nullptr is ignored.
void PoolFree(void* p, std::size_t size) noexcept;

// Frees what PoolAllocate returned without knowing its size: the chunk registry says whether
// the pointer lies in a pool chunk (then its header gives the size class) or came from the
// global operator new. Slower than the sized form (one more lock and a hash look-up).
void PoolFreeUnsized(void* p) noexcept;

// Whether the class operators use the pool in this build (false under AddressSanitizer).
bool ObjectPoolActive();

// Introspection for tests and benchmarks.
struct ObjectPoolClassStats {
    std::size_t slotSize = 0;     // bytes per slot in this size class (0 for a large request)
    std::size_t chunks = 0;       // chunks held (in use or in reserve)
    std::size_t liveObjects = 0;  // slots handed out and not yet freed
};
ObjectPoolClassStats ObjectPoolStats(std::size_t size);
std::size_t ObjectPoolTotalChunks();

}   // namespace korvo
