#include "conversion/CCellGroupingAlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "digitizing/objectdata.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/Node.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "platform/geometry/ConvexPolygon2.h"
#include "platform/geometry/Line2.h"
#include "tests/conversion/SliceModels.h"

namespace fs = std::filesystem;
using slicemodels::GridModel;

namespace {

std::vector<Vector2> Square(double x, double y, double side)
{
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

struct Stack {
    std::vector<std::unique_ptr<CMekonData>> owned;
    std::vector<CMekonData*> models;
    void Add(std::unique_ptr<CMekonData> m)
    {
        models.push_back(m.get());
        owned.push_back(std::move(m));
    }
};

fs::path FreshFolder(const std::string& name) { return slicemodels::FreshFolder("korvo_grouping_", name); }

using slicemodels::Lines;

TEST(SliceContour, ClockwiseOutlineIsReversedWithPositiveArea) {
    const std::vector<Vector2> clockwise = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const SliceContour c(7, 0, 7, clockwise);
    EXPECT_DOUBLE_EQ(c.Area, 100.0);
    EXPECT_EQ(c.Points.front(), Vector2(10, 0));
    EXPECT_GT(c.Outline.SignedArea(), 0.0);
    EXPECT_NEAR(c.Centroid.x, 5.0, 1e-12);
    EXPECT_NEAR(c.Centroid.y, 5.0, 1e-12);
}

// A non-convex outline keeps its own area, while overlaps see its hull.
TEST(SliceContour, NonConvexOutlineKeepsItsAreaAndOverlapsUseTheHull) {
    CCellGroupingAlg alg;
    alg.AddContour(0, 1, 1, {{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}});
    alg.AddContour(1, 1, 1, Square(0, 0, 10));
    EXPECT_DOUBLE_EQ(alg.Contours().at(1).Area, 75.0);
    EXPECT_DOUBLE_EQ(alg.ContourOverlap(1, 10001), 1.0);
}

TEST(CCellGroupingAlg, StraightnessOfColumnsAndBends) {
    const struct {
        const char* name;
        Vector2 a, b, c;
        double spacing, expected;
    } cases[] = {
        {"vertical column", {5, 5}, {5, 5}, {5, 5}, 3.0, 1.0},
        {"vertical column, other spacing", {5, 5}, {5, 5}, {5, 5}, 0.25, 1.0},
        {"slanted straight column", {0, 0}, {4, 3}, {8, 6}, 7.0, 1.0},
        {"bend of 45 degrees", {0, 0}, {0, 0}, {10, 0}, 10.0, 0.5},
        {"right angle", {10, 0}, {0, 0}, {10, 0}, 10.0, 0.0},
    };
    for (const auto& c : cases) {
        CCellGroupingAlg alg;
        alg.AddContour(0, 1, 1, Square(c.a.x - 1, c.a.y - 1, 2));
        alg.AddContour(1, 1, 1, Square(c.b.x - 1, c.b.y - 1, 2));
        alg.AddContour(2, 1, 1, Square(c.c.x - 1, c.c.y - 1, 2));
        EXPECT_NEAR(alg.TripletStraightness(1, 10001, 20001, c.spacing), c.expected, 1e-6) << c.name;
        EXPECT_NEAR(alg.TripletStraightness(20001, 10001, 1, c.spacing), c.expected, 1e-6) << c.name << " reversed";
    }
}

TEST(CCellGroupingAlg, OverlapOfHulls) {
    const struct {
        const char* name;
        std::vector<Vector2> a, b;
        double expected;
    } cases[] = {
        {"equal", Square(0, 0, 10), Square(0, 0, 10), 1.0},
        {"touching along a side", Square(0, 0, 10), Square(10, 0, 10), 0.0},
        {"apart", Square(0, 0, 10), Square(30, 30, 10), 0.0},
        {"inside", Square(0, 0, 10), Square(2, 2, 5), (100.0 * 100.0 + 25.0 * 25.0) / (100.0 * 125.0)},
        {"half shifted", Square(0, 0, 10), Square(5, 0, 10), 0.5},
    };
    for (const auto& c : cases) {
        CCellGroupingAlg alg;
        alg.AddContour(0, 1, 1, c.a);
        alg.AddContour(1, 1, 1, c.b);
        EXPECT_NEAR(alg.ContourOverlap(1, 10001), c.expected, 1e-12) << c.name;
    }
}

// The overlap as the hulls' own clipping forms it, step by step: what the grouping's overlap,
// which reuses its vertex lists, must give bit for bit.
double PlainOverlap(const SliceContour& ca, const SliceContour& cb)
{
    const double a1 = ca.Hull.Area(), a2 = cb.Hull.Area();
    if (!(a1 > 0.0) || !(a2 > 0.0)) return 0.0;
    ConvexPolygon2 cut = ca.Hull;
    for (const Line2& line : cb.Hull.EdgeLines())
        if (!cut.Clip(line)) return 0.0;
    const double i = cut.Area();
    return (a1 * i / a2 + a2 * i / a1) / (a1 + a2);
}

TEST(CCellGroupingAlg, OverlapMatchesThePlainClippingBitForBit) {
    std::mt19937 random(21);
    std::uniform_real_distribution<double> at(0.0, 40.0), jitter(-3.0, 3.0);
    for (int trial = 0; trial < 300; ++trial) {
        // Irregular outlines of 3 to 12 nodes around two nearby centres (some apart, some
        // touching, some one inside the other, some with nodes on the same spot).
        auto outline = [&](Vector2 centre, double radius) {
            std::vector<Vector2> points;
            const int n = 3 + static_cast<int>(random() % 10);
            for (int k = 0; k < n; ++k) {
                const double angle = 6.283185307179586 * k / n + 0.2 * jitter(random);
                const double r = trial % 7 == 0 ? radius : radius + jitter(random);
                points.emplace_back(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle));
            }
            if (trial % 11 == 0) points.push_back(points.front());
            return points;
        };
        CCellGroupingAlg alg;
        const Vector2 c(at(random), at(random));
        const Vector2 d = trial % 5 == 0 ? c : c + Vector2(jitter(random) * 5, jitter(random) * 5);
        alg.AddContour(0, 1, 1, outline(c, 8 + jitter(random)));
        alg.AddContour(1, 1, 1, trial % 13 == 0 ? Square(c.x + 20, c.y, 10) : outline(d, 8 + jitter(random)));
        const SliceContour& a = alg.Contours().at(1);
        const SliceContour& b = alg.Contours().at(10001);
        for (const auto& [x, y, name] : {std::tuple(1u, 10001u, "a on b"), std::tuple(10001u, 1u, "b on a")}) {
            const double expected = x == 1u ? PlainOverlap(a, b) : PlainOverlap(b, a);
            const double got = alg.ContourOverlap(x, y);
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "trial " << trial << " " << name << ": " << got
                                                                    << " against " << expected;
        }
    }
}

TEST(CCellGroupingAlg, AreaRatioScore) {
    EXPECT_DOUBLE_EQ(AreaRatioScore(10, 20, 30), 20.0 / 30.0);
    EXPECT_DOUBLE_EQ(AreaRatioScore(10, 20, 5), 1.0);
    EXPECT_DOUBLE_EQ(AreaRatioScore(40, 20, 40), 0.25);
}

// The indexed search gives the plain comparison's candidates, in its order, ties included:
// stacks on a lattice (many equal distances), random scatter, and slices of three outlines.
TEST(CCellGroupingAlg, IndexedCandidateSearchMatchesThePlainScan) {
    std::mt19937 random(12345);
    for (int trial = 0; trial < 12; ++trial) {
        CCellGroupingAlg indexed, plain;
        const int slices = 2 + trial % 3;
        for (int s = 0; s < slices; ++s) {
            const int count = trial == 11 ? 3 : 30 + static_cast<int>(random() % 150);
            std::vector<int> ids(static_cast<std::size_t>(count));
            for (int k = 0; k < count; ++k) ids[static_cast<std::size_t>(k)] = k + 1;
            // The source order is not the id order, so ties show whether it is kept.
            std::shuffle(ids.begin(), ids.end(), random);
            for (int k = 0; k < count; ++k) {
                double x, y;
                if (trial % 2 == 0) {
                    x = 10.0 * static_cast<double>(random() % 12);
                    y = 10.0 * static_cast<double>(random() % 12);
                } else {
                    x = std::uniform_real_distribution<double>(-500, 2500)(random);
                    y = std::uniform_real_distribution<double>(0, trial == 9 ? 1 : 800)(random);
                }
                const auto points = Square(x, y, 4);
                indexed.AddContour(s, ids[static_cast<std::size_t>(k)], k, points);
                plain.AddContour(s, ids[static_cast<std::size_t>(k)], k, points);
            }
        }
        indexed.FindCandidates();
        plain.FindCandidatesPlain();
        for (const auto& [key, c] : plain.Contours()) {
            const SliceContour& d = indexed.Contours().at(key);
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(d.BelowIDs[i], c.BelowIDs[i]) << "trial " << trial << " key " << key << " slot " << i;
                ASSERT_EQ(d.AboveIDs[i], c.AboveIDs[i]) << "trial " << trial << " key " << key << " slot " << i;
            }
        }
        if (trial == 11)
            for (const auto& [key, c] : plain.Contours())
                if (c.Slice == 1) EXPECT_EQ(c.BelowIDs[3], CCellGroupingAlg::kEmpty);
    }
}

TEST(CCellGroupingAlg, EqualScoresKeepTheSmallerAboveThenBelowSlot) {
    // Two equal outlines on each side at the same distance: every combination scores alike.
    CCellGroupingAlg alg;
    alg.AddContour(0, 1, 1, Square(-5, 0, 10));
    alg.AddContour(0, 2, 2, Square(-5, 0, 10));
    alg.AddContour(1, 1, 1, Square(-5, 0, 10));
    alg.AddContour(2, 1, 1, Square(-5, 0, 10));
    alg.AddContour(2, 2, 2, Square(-5, 0, 10));
    alg.ComputeAreaStatistics();
    alg.FindCandidates();
    alg.ScoreTriplets(5);
    const SliceContour& x = alg.Contours().at(10001);
    EXPECT_EQ(x.BelowIDs[0], 1u);
    EXPECT_EQ(x.BelowIDs[1], 2u);
    EXPECT_EQ(x.BelowIDs[2], CCellGroupingAlg::kEmpty);
    EXPECT_DOUBLE_EQ(x.BestScore, 1.0);
    EXPECT_EQ(x.BestCombination, 0);
    EXPECT_EQ(alg.Contours().at(1).BestCombination, -1) << "the lowest slice has no triplet";
}

TEST(CCellGroupingAlg, SeedsSharingAnEndMergeSeedsSharingAMiddleDoNot) {
    CCellGroupingAlg alg;
    for (int s = 0; s < 5; ++s)
        for (int id = 1; id <= 3; ++id) alg.AddContour(s, id, id, Square(20.0 * id, 0, 10));
    auto key = CCellGroupingAlg::ContourKey;
    alg.AddGroup({key(0, 1), key(1, 1), key(2, 1)});
    alg.AddGroup({key(0, 2), key(1, 1), key(2, 2)});   // shares the middle of the first
    alg.AddGroup({key(2, 1), key(3, 1), key(4, 1)});   // starts at the end of the first
    EXPECT_EQ(alg.MergeGroupsAtEnds(), 1);
    ASSERT_EQ(alg.Groups().size(), 2u);
    EXPECT_EQ(alg.Groups()[0].size(), 5u);
    EXPECT_EQ(alg.Groups()[1].size(), 3u);
    // The shared middle outline counts in both groups and carries the later index.
    EXPECT_EQ(alg.Contours().at(key(1, 1)).Group, 1);
    EXPECT_EQ(alg.InwardNeighbour(key(2, 2)), key(1, 1));
    EXPECT_EQ(alg.InwardNeighbour(key(0, 2)), key(1, 1));
    EXPECT_EQ(alg.InwardNeighbour(key(3, 1)), CCellGroupingAlg::kEmpty);
    EXPECT_TRUE(alg.GroupHasSlice(0, 4));
    EXPECT_FALSE(alg.GroupHasSlice(1, 4));
    EXPECT_FALSE(alg.GroupHasSlice(-1, 0));
}

// A straight column of five equal cells: one group, renumbered 1 in every slice, and the log.
TEST(CCellGroupingAlg, StraightColumnOfFiveBecomesOneGroupWithItsLog) {
    const fs::path folder = FreshFolder("column");
    Stack stack;
    for (int s = 0; s < 5; ++s) stack.Add(GridModel(1, 1, 40, Vector2(100, 100), {}, 7));
    CCellGroupingAlg alg;
    ASSERT_EQ(alg.GroupCellsAcrossSlices(stack.models, 10.0, folder.string()), 1) << alg.LastMessage();
    for (CMekonData* m : stack.models) {
        EXPECT_EQ(m->FindElement(7)->m_ID, 1);
        for (const auto& [id, edge] : m->m_Edges) EXPECT_EQ(static_cast<CSEdge2DA&>(*edge).m_Cell1 == 1 ||
                                                                static_cast<CSEdge2DA&>(*edge).m_Cell2 == 1,
                                                            true);
    }
    const std::vector<std::string> log = Lines(folder / "CellGroupingLog.txt");
    ASSERT_EQ(log.size(), 24u);
    EXPECT_EQ(log[0].rfind("Time To Run (mS) = ", 0), 0u);
    const std::vector<std::string> expected = {
        "Total Contours = 5",
        "Total Slices = 5",
        "Avg Group Size = 5",
        "G*\tC*\tA*\tNum Groups (Cells)\tNum Connected Contours",
        "0.9\t0\t0.3\t1\t5",
        "0.8\t0\t0.3\t1\t5",
        "0.7\t0\t0.3\t1\t5",
        "0.6\t0\t0.3\t1\t5",
        "0.5\t0\t0.3\t1\t5",
        "0.4\t0\t0.3\t1\t5",
        "0.3\t0\t0.3\t1\t5",
        "0.2\t0\t0.3\t1\t5",
        "0.02\t0\t0\t1\t5",
        "-1\t0\t-1\t1\t5",
        "0.02\t0\t0\t1\t5",
        "",
        "",
        "Histogram of Group Sizes",
        "2SliceGps\t3SliceGps\t4SliceGps\t5SliceGps\t6SliceGps\t7SliceGps\t8SliceGps\t9SliceGps\t10SliceGps\t"
        "11SliceGps\t12SliceGps\t13SliceGps\t14SliceGps\t15SliceGps\t16SliceGps\t17SliceGps\t18SliceGps\t19SliceGps\t",
        "0\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t",
        "",
        "",
        "Success = 5/5   (100%)",
    };
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(log[k + 1], expected[k]) << "line " << k + 2;
    EXPECT_TRUE(fs::exists(folder / "SlicesView3D.txt"));
    EXPECT_TRUE(fs::exists(folder / "SlicesExplodeView3D.txt"));
    fs::remove_all(folder);
}

// One slice: no candidates, no groups; every cell numbered from 1 (after the groups, of which
// there are none) in grey. Two slices: outlines have partners on one side only, so nothing is
// grouped either.
TEST(CCellGroupingAlg, OneOrTwoSlicesGroupNothing) {
    for (int slices : {1, 2}) {
        const fs::path folder = FreshFolder("few");
        Stack stack;
        for (int s = 0; s < slices; ++s) stack.Add(GridModel(2, 1, 40, Vector2(100, 100)));
        CCellGroupingAlg alg;
        ASSERT_EQ(alg.GroupCellsAcrossSlices(stack.models, 10.0, folder.string()), 1);
        EXPECT_TRUE(alg.Groups().empty());
        int next = 1;
        for (CMekonData* m : stack.models)
            for (const auto& [key, e] : m->m_Elements) {
                EXPECT_EQ(e->m_ID, next++) << slices << " slices";
                EXPECT_EQ(e->m_Color[0], 64);
                EXPECT_EQ(e->m_Color[1], 64);
                EXPECT_EQ(e->m_Color[2], 64);
            }
        const std::vector<std::string> log = Lines(folder / "CellGroupingLog.txt");
        ASSERT_GE(log.size(), 21u);
        EXPECT_EQ(log[3], "Avg Group Size = 0");
        EXPECT_EQ(log[20], "0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t");
        fs::remove_all(folder);
    }
}

// Bad input is refused before anything changes or is written: a cell id of 10000 (its key would
// collide with the next slice's) names the slice and the id; a spacing of 0 or less.
TEST(CCellGroupingAlg, RefusesCellIdsThatWouldCollideAndNonPositiveSpacing) {
    const struct {
        int badId;
        double spacing;
        const char* said;
    } cases[] = {
        {10000, 10.0, "slice 2 holds the cell id 10000"},
        {-1, 10.0, "slice 2 holds the cell id -1"},
        {0, 0.0, "Spacing Between Slices must be greater than 0"},
        {0, -3.0, "Spacing Between Slices must be greater than 0"},
    };
    for (const auto& c : cases) {
        const fs::path folder = FreshFolder("refused");
        Stack stack;
        for (int s = 0; s < 3; ++s) stack.Add(GridModel(1, 1, 40, Vector2(100, 100)));
        if (c.badId != 0) {
            auto& cell = *stack.models[2]->FindElement(1);
            cell.m_ID = c.badId;
        }
        CCellGroupingAlg alg;
        EXPECT_EQ(alg.GroupCellsAcrossSlices(stack.models, c.spacing, folder.string()), 0);
        EXPECT_NE(alg.LastMessage().find(c.said), std::string::npos) << alg.LastMessage();
        EXPECT_TRUE(fs::is_empty(folder)) << "nothing written";
        EXPECT_EQ(stack.models[0]->FindElement(1)->m_ID, 1) << "nothing renumbered";
        fs::remove_all(folder);
    }
}

TEST(CCellGroupingAlg, OutlineOfFewerThanThreeDistinctPointsIsLeftOutWithALine) {
    CCellGroupingAlg alg;
    alg.AddContour(0, 1, 1, {{0, 0}, {5, 5}, {0, 0}, {5, 5}});
    alg.AddContour(0, 2, 2, Square(0, 0, 3));
    EXPECT_EQ(alg.Contours().size(), 1u);
    ASSERT_EQ(alg.Warnings().size(), 1u);
    EXPECT_NE(alg.Warnings()[0].find("slice 0, cell 1"), std::string::npos) << alg.Warnings()[0];
}

// Five sections of a columnar tissue of 3 x 3 cells, the middle column drifting sideways by 4
// pixels per slice: every column becomes one group, so each cell keeps one id through the stack.
TEST(CCellGroupingAlg, ColumnarStackWithADriftingColumnGroupsOneCellPerColumn) {
    const fs::path folder = FreshFolder("columns");
    Stack stack;
    for (int s = 0; s < 5; ++s) {
        auto drift = [s](int i, int j, Vector2 p) {
            if ((i == 1 || i == 2) && (j == 1 || j == 2)) p.x += 4.0 * s;
            return p;
        };
        stack.Add(GridModel(3, 3, 40, Vector2(100, 100), drift));
    }
    CCellGroupingAlg alg;
    ASSERT_EQ(alg.GroupCellsAcrossSlices(stack.models, 8.0, folder.string()), 1);
    ASSERT_EQ(alg.Groups().size(), 9u);
    for (const auto& g : alg.Groups()) EXPECT_EQ(g.size(), 5u);
    for (int cell = 1; cell <= 9; ++cell) {
        const int id = stack.models[0]->FindElement(cell)->m_ID;
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 9);
        for (CMekonData* m : stack.models) EXPECT_EQ(m->FindElement(cell)->m_ID, id) << "cell " << cell;
    }
    for (const char* name : {"SlicesView3D.txt", "SlicesExplodeView3D.txt"}) {
        CMekonData view((folder / name).string());
        ASSERT_EQ(view.LoadModel(false), 3) << name << ": " << view.LastError();
        EXPECT_EQ(view.m_Elements.size(), 9u) << name;
        EXPECT_EQ(view.m_Faces.size(), 45u) << name;
    }
    const std::vector<std::string> points = Lines(folder / "formpts.txt");
    EXPECT_EQ(points.size(), 9u);
    fs::remove_all(folder);
}

}  // namespace

namespace {

// A wandering stack: square cells whose inner nodes drift randomly from slice to slice.
Stack WanderingStack(int slices, int nx, int ny, unsigned seed, double wander)
{
    Stack stack;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(-wander, wander);
    std::vector<Vector2> offset(static_cast<std::size_t>((nx + 1) * (ny + 1)));
    for (int s = 0; s < slices; ++s) {
        for (Vector2& o : offset) o += Vector2(step(random), step(random));
        stack.Add(GridModel(nx, ny, 30, Vector2(50, 50), [&](int i, int j, Vector2 p) {
            if (i == 0 || j == 0 || i == nx || j == ny) return p;
            return p + offset[static_cast<std::size_t>(j * (nx + 1) + i)];
        }));
    }
    return stack;
}

void Prepare(CCellGroupingAlg& alg, const Stack& stack, double spacing)
{
    ASSERT_EQ(alg.BuildContoursFromModels(stack.models), 1);
    alg.ComputeAreaStatistics();
    alg.FindCandidates();
    alg.ScoreTriplets(spacing);
}

// The merge as a plain loop over the group list: the reference of MergeGroupsAtEnds.
int PlainMerge(std::vector<std::set<unsigned>>& groups)
{
    int merges = 0;
    std::size_t i = 0;
    while (i < groups.size()) {
        bool merged = false;
        for (std::size_t j = i + 1; j < groups.size(); ++j) {
            if (*groups[i].rbegin() == *groups[j].begin() || *groups[j].rbegin() == *groups[i].begin()) {
                groups[i].insert(groups[j].begin(), groups[j].end());
                groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(j));
                ++merges;
                merged = true;
                break;
            }
        }
        if (!merged) ++i;
    }
    return merges;
}

}  // namespace

// Growing all at once adds the same outlines to the same groups as one outline per call.
TEST(CCellGroupingAlg, GrowingFullyMatchesGrowingOneAtATime) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const Stack stack = WanderingStack(8, 6, 5, seed, 4.0);
        CCellGroupingAlg stepwise, fully;
        Prepare(stepwise, stack, 6.0);
        Prepare(fully, stack, 6.0);
        int total = 0;
        for (double t = 0.9; t >= 0.2; t -= 0.1) {
            stepwise.SeedGroups(t, 0.3, 0.0);
            fully.SeedGroups(t, 0.3, 0.0);
            int added = 0;
            while (stepwise.GrowGroups(t - 0.4, 0.0)) ++added;
            total += added;
            EXPECT_EQ(fully.GrowGroupsFully(t - 0.4, 0.0), added) << "seed " << seed << " t " << t;
            ASSERT_EQ(fully.Groups(), stepwise.Groups()) << "seed " << seed << " t " << t;
        }
        EXPECT_GT(total, 0) << "seed " << seed << ": the stack should give the growth something to do";
    }
}

// Random groups over a stack, ends shared often: the indexed merge gives the plain loop's groups.
TEST(CCellGroupingAlg, MergeMatchesThePlainLoop) {
    std::mt19937 random(99);
    for (int trial = 0; trial < 20; ++trial) {
        CCellGroupingAlg alg;
        for (int s = 0; s < 6; ++s)
            for (int id = 1; id <= 4; ++id) alg.AddContour(s, id, id, Square(20.0 * id, 0, 10));
        std::vector<std::set<unsigned>> groups;
        for (int g = 0; g < 12; ++g) {
            const int low = static_cast<int>(random() % 5);
            const int high = low + 1 + static_cast<int>(random() % (5 - low));
            std::set<unsigned> members;
            for (int s = low; s <= high; ++s)
                members.insert(CCellGroupingAlg::ContourKey(s, 1 + static_cast<int>(random() % 4)));
            groups.push_back(members);
            alg.AddGroup(members);
        }
        const int merges = PlainMerge(groups);
        EXPECT_EQ(alg.MergeGroupsAtEnds(), merges) << "trial " << trial;
        ASSERT_EQ(alg.Groups(), groups) << "trial " << trial;
    }
}

namespace {

// The digitisation of a slice model: its nodes as points (image y, downwards) and its cells as
// polygons, in id order.
std::unique_ptr<objectdata> Digitised(CMekonData& model)
{
    auto d = std::make_unique<objectdata>();
    for (const auto& [id, node] : model.m_Nodes) {
        ZPoint p;
        p.iden = id;
        p.x = static_cast<float>(node->m_Current[0]);
        p.y = static_cast<float>(-node->m_Current[1]);
        d->m_points.emplace(id, p);
    }
    for (const auto& [id, e] : model.m_Elements) {
        ZPoly polygon(id);
        polygon.pointIds = e->m_NodeIDs;
        d->m_polygons.push_back(polygon);
    }
    return d;
}

}  // namespace

// The digitisation variant on the drifting columnar stack: one group per column, every polygon
// of a column renumbered alike and painted with its group's palette colour; the views load back
// with y turned upwards and the stack rising.
TEST(CCellGroupingAlg, DigitisedColumnarStackGroupsOnePolygonPerColumn) {
    const fs::path folder = FreshFolder("digitised");
    std::vector<std::unique_ptr<objectdata>> owned;
    std::vector<objectdata*> digitisations;
    for (int s = 0; s < 5; ++s) {
        auto model = GridModel(3, 3, 40, Vector2(100, 100), [s](int i, int j, Vector2 p) {
            if ((i == 1 || i == 2) && (j == 1 || j == 2)) p.x += 4.0 * s;
            return p;
        });
        owned.push_back(Digitised(*model));
        digitisations.push_back(owned.back().get());
    }
    CCellGroupingAlg alg;
    ASSERT_EQ(alg.GroupCellsAcrossSlicesAll(digitisations, 8.0, folder.string()), 1) << alg.LastMessage();
    ASSERT_EQ(alg.Groups().size(), 9u);
    for (std::size_t k = 0; k < 9; ++k) {
        const ZPoly& first = digitisations[0]->m_polygons[k];
        EXPECT_GE(first.id, 1);
        EXPECT_LE(first.id, 9);
        for (objectdata* d : digitisations) {
            EXPECT_EQ(d->m_polygons[k].id, first.id) << "polygon " << k;
            EXPECT_EQ(d->m_polygons[k].r, first.r);
            EXPECT_EQ(d->m_polygons[k].g, first.g);
            EXPECT_EQ(d->m_polygons[k].b, first.b);
        }
    }
    const std::vector<std::string> log = Lines(folder / "CellGroupingLog.txt");
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[5].rfind("0.7\t1\t0.3\t", 0), 0u) << log[5];
    EXPECT_EQ(log[10].rfind("0.2\t0.75\t0.3\t", 0), 0u) << log[10];
    EXPECT_EQ(log.back().find("Success"), std::string::npos);

    CMekonData view((folder / "SlicesView3D.txt").string());
    ASSERT_EQ(view.LoadModel(false), 3) << view.LastError();
    EXPECT_EQ(view.m_Elements.size(), 9u);
    const Node* lifted = view.FindNode(40001);
    ASSERT_NE(lifted, nullptr);
    EXPECT_DOUBLE_EQ(lifted->m_Current[1], 100.0);
    EXPECT_DOUBLE_EQ(lifted->m_Current[2], 32.0);
    for (const auto& [id, e] : view.m_Elements)
        EXPECT_EQ(static_cast<Cell3D&>(*e).m_CellType, id % 2 == 0 ? "Red" : "Green") << id;
    EXPECT_FALSE(fs::exists(folder / "formpts.txt"));
    CMekonData exploded((folder / "SlicesExplodeView3D.txt").string());
    ASSERT_EQ(exploded.LoadModel(false), 3) << exploded.LastError();
    EXPECT_DOUBLE_EQ(exploded.FindNode(40001)->m_Current[2], 160.0);
    fs::remove_all(folder);
}

// Outlines in no group are numbered on after the groups (not from 999888778, which lies in the
// range model files keep for the outside), passing over the ids that polygons left out of the
// grouping keep, so that the models made from these digitisations read back.
TEST(CCellGroupingAlg, LooseOutlinesTakeIdsAfterTheGroupsThatNoPolygonKeeps) {
    const fs::path folder = FreshFolder("digitised_loose");
    auto model = GridModel(2, 1, 40, Vector2(100, 100));
    auto d = Digitised(*model);
    // A polygon of two points is no outline: it keeps its id 1 (and is named in a warning).
    ZPoly stray(1);
    stray.pointIds = {d->m_polygons[0].pointIds[0], d->m_polygons[0].pointIds[1]};
    d->m_polygons[0].id = 5;
    d->m_polygons.push_back(stray);
    std::vector<objectdata*> digitisations = {d.get()};
    CCellGroupingAlg alg;
    ASSERT_EQ(alg.GroupCellsAcrossSlicesAll(digitisations, 8.0, folder.string()), 1) << alg.LastMessage();
    EXPECT_TRUE(alg.Groups().empty());
    EXPECT_TRUE(alg.OutputFailures().empty());
    ASSERT_EQ(d->m_polygons.size(), 3u);
    // In key order: the outline of id 2 first, then the one of id 5; id 1 is the stray's.
    EXPECT_EQ(d->m_polygons[1].id, 2);
    EXPECT_EQ(d->m_polygons[0].id, 3);
    EXPECT_EQ(d->m_polygons[2].id, 1);
    EXPECT_EQ(d->m_polygons[0].r, 64);
    CMekonData view((folder / "SlicesView3D.txt").string());
    ASSERT_EQ(view.LoadModel(false), 3) << view.LastError();
    EXPECT_EQ(view.m_Elements.size(), 2u);   // the two-point polygon makes no face
    fs::remove_all(folder);
}

TEST(CCellGroupingAlg, DigitisedPolygonIdOf10000IsRefusedNamingSliceAndId) {
    const fs::path folder = FreshFolder("digitised_refused");
    auto model = GridModel(1, 1, 40, Vector2(100, 100));
    auto a = Digitised(*model), b = Digitised(*model);
    b->m_polygons[0].id = 10000;
    std::vector<objectdata*> digitisations = {a.get(), b.get()};
    CCellGroupingAlg alg;
    EXPECT_EQ(alg.GroupCellsAcrossSlicesAll(digitisations, 8.0, folder.string()), 0);
    EXPECT_NE(alg.LastMessage().find("slice 1 holds the polygon id 10000"), std::string::npos) << alg.LastMessage();
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(a->m_polygons[0].id, 1);
    fs::remove_all(folder);
}

TEST(CCellGroupingAlg, GroupPaletteHolds201ColoursThenRepeats) {
    std::vector<unsigned> none;
    CCellGroupingAlg::MakeGroupPalette(none, 0);
    EXPECT_TRUE(none.empty());
    std::vector<unsigned> colours;
    CCellGroupingAlg::MakeGroupPalette(colours, 250);
    ASSERT_EQ(colours.size(), 250u);
    for (std::size_t k = 201; k < 250; ++k) EXPECT_EQ(colours[k], colours[k - 201]) << k;
    for (unsigned c : colours) EXPECT_EQ(c >> 24, 0u);
    // The first hue is 5 (red) at saturation 75: red is its strongest channel.
    EXPECT_GT(colours[0] & 255, (colours[0] >> 16) & 255);
}

// Outlines handed over slice by slice in a shuffled id order (as a digitisation's list may
// give them) are scored, seeded, grown and attached exactly as when they come in id order:
// the passes over all outlines follow the ids, not the order of arrival.
TEST(CCellGroupingAlg, OutlinesArrivingOutOfIdOrderGroupAsInOrder) {
    // A still stack (every triplet scores 1: the order of the passes decides which seed comes
    // first) and a wandering one.
    for (const double wander : {0.0, 3.0}) {
        SCOPED_TRACE(wander);
        const Stack stack = WanderingStack(7, 6, 5, 4, wander);
        CCellGroupingAlg inOrder, shuffled;
        ASSERT_EQ(inOrder.BuildContoursFromModels(stack.models), 1);
        std::mt19937 random(8);
        for (int s = 0; s < static_cast<int>(stack.models.size()); ++s) {
            std::vector<const SliceContour*> slice;
            for (const auto& [key, c] : inOrder.Contours())
                if (c.Slice == s) slice.push_back(&c);
            // The nearest candidate never ties with another here (the same cell in a still
            // stack, no two equal distances in a wandering one), so only the passes' order could
            // tell the arrival order.
            std::shuffle(slice.begin(), slice.end(), random);
            for (const SliceContour* c : slice)
                shuffled.AddContour(s, static_cast<int>(c->Key % CCellGroupingAlg::kIdsPerSlice), c->CellIndex, c->Points);
        }
        for (CCellGroupingAlg* alg : {&inOrder, &shuffled}) {
            alg->ComputeAreaStatistics();
            alg->FindCandidates();
            alg->ScoreTriplets(6.0);
            for (double t = 0.9; t >= 0.2; t -= 0.1) {
                alg->SeedGroups(t, 0.3, 0.0);
                alg->GrowGroupsFully(t - 0.4, 0.0);
            }
            while (alg->AttachLooseContours(6.0, 0.02)) {
            }
        }
        EXPECT_GT(inOrder.CountGroupedContours(), 0);
        EXPECT_EQ(shuffled.CountGroupedContours(), inOrder.CountGroupedContours());
        EXPECT_EQ(shuffled.MeanContourArea(), inOrder.MeanContourArea());
        ASSERT_EQ(shuffled.Groups(), inOrder.Groups());
        for (const auto& [key, c] : inOrder.Contours()) {
            const SliceContour& d = shuffled.Contours().at(key);
            EXPECT_EQ(d.Group, c.Group) << key;
            EXPECT_EQ(d.BestScore, c.BestScore) << key;
            EXPECT_EQ(d.BestCombination, c.BestCombination) << key;
        }
    }
}
