/*
 * Tests the object pool by addresses, by contents and by its own counters. Small requests are
 * rounded up to slots carved from 2 MiB chunks, and larger ones go to the global heap. The tests
 * look at slot order and reuse, alignment, the return of empty chunks, and objects freed on
 * another thread than the one that made them. Checks on addresses and counts expect each test to
 * free what it allocated, because the pool's state carries over from one test to the next.
 */
#include "platform/ObjectPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// Integers allow the differences and remainders below; subtracting pointers to separate objects is
// undefined.
std::uintptr_t Addr(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// Writes a pattern that depends on the tag: tag 3 gives 3, 10, 17 and so on, modulo 256. Two
// objects whose tags differ modulo 256 differ in every byte at the same offset, so an overwrite by
// a neighbour shows up in Holds.
void Fill(void* p, std::size_t size, unsigned tag)
{
    auto* b = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(tag + i * 7);
}

// Must use the same formula as Fill.
bool Holds(const void* p, std::size_t size, unsigned tag)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < size; ++i)
        if (b[i] != static_cast<unsigned char>(tag + i * 7)) return false;
    return true;
}

TEST(ObjectPool, ConsecutiveObjectsOfOneSizeLieNextToEachOtherAndFreedSlotsAreReused)
{
    if (!korvo::ObjectPoolActive()) GTEST_SKIP() << "pool bypassed under AddressSanitizer";
    constexpr std::size_t kSize = 200;   // slot 208
    std::vector<void*> objects;
    for (int i = 0; i < 100; ++i) objects.push_back(korvo::PoolAllocate(kSize));
    const std::size_t slot = korvo::ObjectPoolStats(kSize).slotSize;
    EXPECT_EQ(slot, 208u);
    // 200 rounds up to 208, the next multiple of 16. The addresses must also rise: the subtraction
    // is unsigned, so a step backwards gives a huge number and fails.
    for (std::size_t i = 1; i < objects.size(); ++i) EXPECT_EQ(Addr(objects[i]) - Addr(objects[i - 1]), slot) << i;

    void* middle = objects[40];
    korvo::PoolFree(middle, kSize);
    void* again = korvo::PoolAllocate(kSize);
    // Its neighbours are still live, so getting the same address back shows that the single freed
    // slot was reused.
    EXPECT_EQ(again, middle);
    objects[40] = again;
    for (void* p : objects) korvo::PoolFree(p, kSize);
    EXPECT_EQ(korvo::ObjectPoolStats(kSize).liveObjects, 0u);
}

TEST(ObjectPool, EverySizeIsAlignedAndObjectsDoNotOverlap)
{
    std::vector<std::pair<void*, std::size_t>> objects;
    unsigned tag = 0;
    // The odd step of 61 gives sizes 1, 62, 123 and so on, so they fall at varying distances from
    // a slot boundary.
    for (std::size_t size = 1; size <= korvo::kObjectPoolMaxSize + 40; size += 61) {
        for (int k = 0; k < 3; ++k) {
            void* p = korvo::PoolAllocate(size);
            ASSERT_EQ(Addr(p) % alignof(std::max_align_t), 0u) << size;
            Fill(p, size, tag++);
            objects.emplace_back(p, size);
        }
    }
    tag = 0;
    // Contents are checked only after all objects are filled, so a later Fill that ran into an
    // earlier object is caught. The tags are replayed in the order of allocation.
    for (auto& [p, size] : objects) EXPECT_TRUE(Holds(p, size, tag++)) << size;
    for (auto& [p, size] : objects) korvo::PoolFree(p, size);
}

TEST(ObjectPool, ChunksGoBackToTheSystemWhenEmptyKeepingOneInReserve)
{
    if (!korvo::ObjectPoolActive()) GTEST_SKIP() << "pool bypassed under AddressSanitizer";
    constexpr std::size_t kSize = 1000;   // slot 1008, about 2080 per chunk
    const std::size_t before = korvo::ObjectPoolStats(kSize).chunks;
    // An earlier user of this size may have left its reserve chunk behind, but no more than that.
    ASSERT_LE(before, 1u);
    std::vector<void*> objects;
    for (int i = 0; i < 7000; ++i) objects.push_back(korvo::PoolAllocate(kSize));
    // Three chunks hold about 6240 objects, so 7000 need a fourth.
    EXPECT_EQ(korvo::ObjectPoolStats(kSize).chunks, 4u);
    EXPECT_EQ(korvo::ObjectPoolStats(kSize).liveObjects, 7000u);
    // Every object lies in a 2 MiB-aligned chunk whose start is not a slot (the header is there).
    for (void* p : objects) EXPECT_NE(Addr(p) % korvo::kObjectPoolChunkSize, 0u);

    // Free in a scattered order: chunks empty at different times.
    std::mt19937 rng(5);
    std::shuffle(objects.begin(), objects.end(), rng);
    const std::size_t totalBefore = korvo::ObjectPoolTotalChunks();
    for (void* p : objects) korvo::PoolFree(p, kSize);
    EXPECT_EQ(korvo::ObjectPoolStats(kSize).chunks, 1u);
    EXPECT_EQ(korvo::ObjectPoolStats(kSize).liveObjects, 0u);
    // Of the four chunks one stays in reserve, so the total over all sizes drops by three.
    EXPECT_EQ(korvo::ObjectPoolTotalChunks(), totalBefore - 3);

    // The reserve chunk starts over from its beginning: new objects lie in order again.
    void* a = korvo::PoolAllocate(kSize);
    void* b = korvo::PoolAllocate(kSize);
    EXPECT_EQ(Addr(b) - Addr(a), 1008u);
    EXPECT_EQ(korvo::ObjectPoolStats(kSize).chunks, 1u);
    korvo::PoolFree(a, kSize);
    korvo::PoolFree(b, kSize);
}

TEST(ObjectPool, LargeObjectsUseTheGlobalHeapAndUnsizedFreeFindsEitherKind)
{
    const std::size_t chunks = korvo::ObjectPoolTotalChunks();
    void* large = korvo::PoolAllocate(korvo::kObjectPoolMaxSize + 1);
    Fill(large, korvo::kObjectPoolMaxSize + 1, 3);
    EXPECT_EQ(korvo::ObjectPoolTotalChunks(), chunks);
    // A slot size of 0 tells that this size is not served by the pool.
    EXPECT_EQ(korvo::ObjectPoolStats(korvo::kObjectPoolMaxSize + 1).slotSize, 0u);
    korvo::PoolFree(large, korvo::kObjectPoolMaxSize + 1);

    void* large2 = korvo::PoolAllocate(100000);
    void* small = korvo::PoolAllocate(48);
    // Read after small was allocated, so the count includes it and must drop by one once it is
    // freed.
    const std::size_t live = korvo::ObjectPoolStats(48).liveObjects;
    korvo::PoolFreeUnsized(large2);
    korvo::PoolFreeUnsized(small);
    if (korvo::ObjectPoolActive()) {
        EXPECT_EQ(korvo::ObjectPoolStats(48).liveObjects, live - 1);
    }
    // Freeing null must do nothing in both forms; the test passes by getting through these calls.
    korvo::PoolFree(nullptr, 48);
    korvo::PoolFreeUnsized(nullptr);
}

// Producers allocate objects of many sizes and hand them to consumers on other threads, which
// check the contents and free them; producers also free some of their own.
TEST(ObjectPool, ObjectsCreatedOnOneThreadAndFreedOnAnotherKeepTheirContents)
{
    struct Item {
        void* p;
        std::size_t size;
        unsigned tag;
    };
    constexpr int kProducers = 4, kPerProducer = 20000;
    std::mutex queueMutex;
    std::vector<Item> queue;
    std::atomic<int> producersDone{0};
    std::atomic<int> badContents{0};
    std::vector<std::size_t> liveBefore;
    // Sizes 1 to 800 round up to these 50 slot sizes. The counts before the threads start are the
    // baseline for the check at the end.
    for (std::size_t s = 16; s <= 800; s += 16) liveBefore.push_back(korvo::ObjectPoolStats(s).liveObjects);

    std::vector<std::thread> threads;
    for (int t = 0; t < kProducers; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(100 + t);
            std::vector<Item> own;
            for (int i = 0; i < kPerProducer; ++i) {
                const std::size_t size = 1 + rng() % 800;
                const unsigned tag = static_cast<unsigned>(t * kPerProducer + i);
                void* p = korvo::PoolAllocate(size);
                Fill(p, size, tag);
                if (rng() % 3 == 0) {
                    own.push_back({p, size, tag});
                    if (own.size() > 50) {
                        // A copy, not a reference: erase_if moves the elements of own, and the
                        // item is still needed for the check and the free.
                        const Item it = own[rng() % own.size()];
                        std::erase_if(own, [&](const Item& x) { return x.p == it.p; });
                        if (!Holds(it.p, it.size, it.tag)) ++badContents;
                        korvo::PoolFree(it.p, it.size);
                    }
                } else {
                    std::lock_guard<std::mutex> lock(queueMutex);
                    queue.push_back({p, size, tag});
                }
            }
            for (const Item& it : own) {
                if (!Holds(it.p, it.size, it.tag)) ++badContents;
                korvo::PoolFree(it.p, it.size);
            }
            // Counted only after this producer's last push, which the consumers rely on to know
            // when to stop.
            ++producersDone;
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (;;) {
                std::vector<Item> batch;
                // Read before the queue is taken. If all producers were done by then, an empty
                // batch means nothing more can come. Read after the swap, a producer could push
                // and finish in between, and its objects would never be freed.
                const bool done = producersDone.load() == kProducers;
                {
                    std::lock_guard<std::mutex> lock(queueMutex);
                    // Takes the whole queue at once, so that checking and freeing happen outside
                    // the lock.
                    batch.swap(queue);
                }
                for (const Item& it : batch) {
                    if (!Holds(it.p, it.size, it.tag)) ++badContents;
                    korvo::PoolFree(it.p, it.size);
                }
                if (done && batch.empty()) return;
                if (batch.empty()) std::this_thread::yield();
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(badContents.load(), 0);
    std::size_t k = 0;
    // All threads have been joined, so the counts are steady; a higher one means a free from
    // another thread was lost.
    for (std::size_t s = 16; s <= 800; s += 16, ++k) EXPECT_EQ(korvo::ObjectPoolStats(s).liveObjects, liveBefore[k]) << s;
}

}   // namespace
