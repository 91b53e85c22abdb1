/*
 * Runs IdMap<int> side by side with a std::map that holds equal objects, and takes the std::map's
 * answer as the right one. A seeded random run applies every operation to both containers,
 * compares the results at once, and now and then walks both from end to end. Two scripted tests
 * add what that run does not check: iterators and objects that outlive changes to other entries,
 * who owns a refused object, range erase and moving.
 */
#include "engine/model/IdMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using Reference = std::map<int, std::unique_ptr<int>>;

// The same entries in the same (ascending) order, forwards and backwards.
void ExpectSame(const IdMap<int>& map, const Reference& ref)
{
    // A failing ASSERT returns from the function it stands in, which is why this helper returns
    // void. Equal sizes are settled before the walk starts.
    ASSERT_EQ(map.size(), ref.size());
    ASSERT_EQ(map.empty(), ref.empty());
    auto it = map.begin();
    for (const auto& [id, value] : ref) {
        ASSERT_NE(it, map.end());
        ASSERT_EQ(it->first, id);
        // Presence is compared before the values, so the dereference below happens only when both
        // sides hold an object.
        ASSERT_EQ(static_cast<bool>(it->second), static_cast<bool>(value)) << id;
        if (value) {
            ASSERT_EQ(*it->second, *value) << id;
        }
        ++it;
    }
    ASSERT_EQ(it, map.end());
    // The backward walk compares ids only; the values were already compared on the way forward.
    auto rit = map.rbegin();
    for (auto r = ref.rbegin(); r != ref.rend(); ++r, ++rit) {
        ASSERT_NE(rit, map.rend());
        ASSERT_EQ(rit->first, r->first);
    }
    ASSERT_EQ(rit, map.rend());
}

// Ids from every region of the map: the dense range, its far end, negatives and the largest ints.
int DrawId(std::mt19937& rng)
{
    constexpr int kLimit = IdMap<int>::kDenseLimit;
    const int pick = static_cast<int>(rng() % 10);
    switch (pick) {
    case 0: return -static_cast<int>(rng() % 40) - 1;
    case 1: return 2000000000 + static_cast<int>(rng() % 40);
    // Straddles the limit: kLimit - 20 up to kLimit + 19, so ids fall on both sides of it.
    case 2: return kLimit - 20 + static_cast<int>(rng() % 40);
    case 3: {
        // INT_MAX has no successor and INT_MIN no predecessor, so id arithmetic that overflows
        // would show up here.
        const int edges[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 0, 255, 256, 511, 512};
        return edges[rng() % 9];
    }
    // Six draws in ten land in 0 to 2999. Over 60000 steps that is about 12 per id, so operations
    // meet both present and absent ids.
    default: return static_cast<int>(rng() % 3000);
    }
}

TEST(IdMap, AgreesWithStdMapUnderRandomOperations)
{
    // The fixed seed makes a failure repeatable. Draws use % rather than a standard distribution,
    // whose results may differ between libraries.
    std::mt19937 rng(12345);
    IdMap<int> map;
    Reference ref;
    for (int step = 0; step < 60000; ++step) {
        const int id = DrawId(rng);
        switch (rng() % 11) {
        case 0:
        case 1: {
            auto [it, inserted] = map.try_emplace(id, std::make_unique<int>(step));
            auto [rit, rinserted] = ref.try_emplace(id, std::make_unique<int>(step));
            ASSERT_EQ(inserted, rinserted);
            ASSERT_EQ(it->first, id);
            // For a taken id this shows that the older object stayed, since the refused one holds
            // the current step.
            ASSERT_EQ(*it->second, *rit->second);
            break;
        }
        case 2: {
            auto [it, inserted] = map.emplace(id, std::make_unique<int>(step));
            ASSERT_EQ(inserted, ref.emplace(id, std::make_unique<int>(step)).second);
            ASSERT_EQ(it->first, id);
            break;
        }
        case 3: {
            // operator[] inserts an empty pointer for a new id, as std::map does.
            const bool had = ref.count(id) != 0;
            ASSERT_EQ(static_cast<bool>(map[id]), static_cast<bool>(ref[id]));
            // A new id gets its object straight away, so no empty pointer outlives this step and
            // the dereferences in the try_emplace case stay valid.
            if (!had) {
                map[id] = std::make_unique<int>(step);
                ref[id] = std::make_unique<int>(step);
            }
            break;
        }
        case 4:
        case 5:
            ASSERT_EQ(map.erase(id), ref.erase(id)) << id;
            break;
        case 6: {
            auto it = map.find(id);
            auto rit = ref.find(id);
            ASSERT_EQ(it == map.end(), rit == ref.end());
            if (rit != ref.end()) {
                // Erasing ends the life of both iterators, so only the returned ones, which point
                // to the following entry, are compared.
                auto next = map.erase(it);
                auto rnext = ref.erase(rit);
                ASSERT_EQ(next == map.end(), rnext == ref.end());
                if (rnext != ref.end()) {
                    ASSERT_EQ(next->first, rnext->first);
                }
            }
            break;
        }
        case 7: {
            auto it = map.lower_bound(id);
            auto rit = ref.lower_bound(id);
            ASSERT_EQ(it == map.end(), rit == ref.end()) << id;
            if (rit != ref.end()) {
                ASSERT_EQ(it->first, rit->first) << id;
            }
            auto up = map.upper_bound(id);
            auto rup = ref.upper_bound(id);
            ASSERT_EQ(up == map.end(), rup == ref.end()) << id;
            if (rup != ref.end()) {
                ASSERT_EQ(up->first, rup->first) << id;
            }
            // Stepping back from the bound gives the entry before it.
            if (rit != ref.begin()) {
                // The bound may be end(), in which case stepping back gives the last entry. At
                // begin() there is nothing before it, hence the guard.
                ASSERT_EQ(std::prev(it)->first, std::prev(rit)->first) << id;
            }
            break;
        }
        case 8:
            ASSERT_EQ(map.count(id), ref.count(id));
            ASSERT_EQ(map.contains(id), ref.count(id) == 1);
            if (ref.count(id)) {
                ASSERT_EQ(map.at(id).get() != nullptr, ref.at(id) != nullptr);
            } else {
                EXPECT_THROW(map.at(id), std::out_of_range);
            }
            break;
        case 9:
            // An empty map has no first or last entry to dereference.
            if (!ref.empty()) {
                ASSERT_EQ(map.rbegin()->first, ref.rbegin()->first);
                ASSERT_EQ(map.begin()->first, ref.begin()->first);
            }
            break;
        default:
            // A full walk is linear in the size, so it is rationed: 1200 steps are multiples of
            // 50, and about one in 11 of those gets here.
            if (step % 50 == 0) ExpectSame(map, ref);
            break;
        }
        // Clearing halfway makes the remaining steps prove that a cleared map can be filled again.
        if (step == 30000) {
            map.clear();
            ref.clear();
            ASSERT_TRUE(map.empty());
            ASSERT_EQ(map.begin(), map.end());
        }
    }
    ExpectSame(map, ref);
}

TEST(IdMap, IteratorsStayValidWhileOtherEntriesComeAndGo)
{
    IdMap<int> map;
    // Must be in ascending order: the successor checks and the final comparison with the visited
    // ids rely on it.
    const std::vector<int> kept{-7, 0, 300, 1000, IdMap<int>::kDenseLimit, 2000000000};
    for (int id : kept) map.emplace(id, std::make_unique<int>(id));
    std::vector<IdMap<int>::iterator> held;
    std::vector<const int*> objects;
    for (int id : kept) {
        held.push_back(map.find(id));
        // The raw address tells whether the very same object is still there, not just an equal
        // one.
        objects.push_back(map.find(id)->second.get());
    }
    // Fill and empty whole pages around the held entries, and the side map.
    for (int id = -100; id < 3000; ++id)
        if (!map.count(id)) map.emplace(id, std::make_unique<int>(-id));
    for (int id = 2000000001; id < 2000000100; ++id) map.emplace(id, std::make_unique<int>(0));
    for (int id = -100; id < 3000; ++id)
        if (std::find(kept.begin(), kept.end(), id) == kept.end()) map.erase(id);
    for (int id = 2000000001; id < 2000000100; ++id) map.erase(id);
    ASSERT_EQ(map.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(held[i]->first, kept[i]);
        EXPECT_EQ(held[i]->second.get(), objects[i]);
        // A held iterator must also step correctly after its neighbours have come and gone.
        auto next = std::next(held[i]);
        if (i + 1 < kept.size()) {
            EXPECT_EQ(next, held[i + 1]);
        } else {
            EXPECT_EQ(next, map.end());
        }
    }
    // Erasing while iterating returns the following entry, in order.
    std::vector<int> visited;
    for (auto it = map.begin(); it != map.end();) {
        visited.push_back(it->first);
        // Only -7 survives, because -7 % 2 is -1 and the other kept ids are even.
        it = it->first % 2 == 0 ? map.erase(it) : std::next(it);
    }
    EXPECT_EQ(visited, kept);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, -7);
}

TEST(IdMap, FarIdsAndMapLikeUse)
{
    IdMap<int> map;
    map.emplace(2000000000, std::make_unique<int>(1));
    map.emplace(-2, std::make_unique<int>(2));
    map.emplace(5, std::make_unique<int>(3));
    // An id that is taken keeps its object; emplace deletes the offered one, try_emplace keeps it.
    auto offered = std::make_unique<int>(9);
    EXPECT_FALSE(map.try_emplace(5, std::move(offered)).second);
    EXPECT_NE(offered, nullptr);
    EXPECT_FALSE(map.emplace(5, std::move(offered)).second);
    EXPECT_EQ(*map.at(5), 3);
    EXPECT_FALSE(map.insert(std::make_pair(-2, std::make_unique<int>(7))).second);
    // The hint is wrong on purpose: 6 belongs before 2000000000, not at the end, and must still
    // land in order.
    EXPECT_EQ(map.emplace_hint(map.end(), 6, std::make_unique<int>(4))->first, 6);
    std::vector<int> ids;
    for (const auto& [id, value] : map) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{-2, 5, 6, 2000000000}));
    EXPECT_EQ(map.rbegin()->first, 2000000000);
    const IdMap<int>& view = map;
    IdMap<int>::const_iterator c = map.find(6);
    EXPECT_EQ(c, view.find(6));
    EXPECT_EQ(*c->second, 4);
    // Removes 6 and 2000000000, which leaves -2 and 5 for the move below.
    map.erase(map.find(6), map.end());
    EXPECT_EQ(map.rbegin()->first, 5);
    IdMap<int> moved(std::move(map));
    EXPECT_EQ(moved.size(), 2u);
    // The source of a move must be empty, not merely in some valid state.
    EXPECT_TRUE(map.empty());
}

}  // namespace
