#include "inference/InferForces3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>

#include "engine/model/CMekonData.h"
#include "engine/model/EdgeFitRecord.h"
#include "engine/model/MessageLog.h"
#include "tests/digitizing/TempDir.h"
#include "tests/inference/Infer3DText.h"
#include "tests/inference/InferForces3DDense.h"
#include "tests/inference/JitteredJunctions.h"

namespace {

std::vector<std::string>* g_sink = nullptr;

// The log lines written while `f` runs.
template <class F>
std::vector<std::string> LogOf(F f) {
    std::vector<std::string> lines;
    g_sink = &lines;
    MessageLog::Instance()->SetCallback([](std::string m, std::int32_t) { g_sink->push_back(std::move(m)); }, 0);
    f();
    MessageLog::Instance()->SetCallback(nullptr, 0);
    return lines;
}

std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

Vector3 Unit(double x, double y, double z) {
    Vector3 v(x, y, z);
    v.Normalize();
    return v;
}

// One junction at centre `c` whose interfaces `keys` pull along `dirs`; interfaces that are
// missing are made with nodes c and c + k + 1.
void AddJunction(std::map<int, JunctionRecord>& junctions, std::map<int, InterfaceRecord>& interfaces, int c,
                 std::vector<int> keys, std::vector<Vector3> dirs) {
    JunctionRecord j;
    j.centre = c;
    j.interfaces = keys;
    j.directions = dirs;
    junctions[c] = j;
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (!interfaces.count(keys[k])) {
            InterfaceRecord r;
            r.id = r.uniqueId = keys[k];
            r.node1 = c;
            r.node2 = c + static_cast<int>(k) + 1;
            r.length = 2.0;
            interfaces[keys[k]] = r;
        }
}

EquilibraOptions Options(const std::filesystem::path& file) {
    EquilibraOptions o;
    o.m_ConditionNumbers = o.m_StandardErrors = o.m_Residuals = true;
    o.m_OutputFileName = file.string();
    return o;
}

}  // namespace

TEST(InferForces3D, PlanarJunctionAt120DegreesGivesEqualTensionsAndNoResidual) {
    TempDir dir;
    std::map<int, JunctionRecord> junctions;
    std::map<int, InterfaceRecord> interfaces;
    const double s = std::sqrt(3.0) / 2.0;
    AddJunction(junctions, interfaces, 10, {1002, 1003, 2003}, {Unit(0, 1, 0), Unit(-s, -0.5, 0), Unit(s, -0.5, 0)});
    std::string error;
    ASSERT_EQ(InferForces3D(junctions, interfaces, Options(dir.Path() / "out.csv"), &error), 1) << error;
    for (int key : {1002, 1003, 2003}) EXPECT_NEAR(interfaces[key].tension, 1.0, 1e-9) << key;
    EXPECT_NEAR(junctions[10].residual.Length(), 0.0, 1e-9);
}

TEST(InferForces3D, RightAngleJunctionGivesOneOneRootTwoSummingToThreeWithItsFileAndLog) {
    TempDir dir;
    const auto file = dir.Path() / "Equilibra_Output.csv";
    std::map<int, JunctionRecord> junctions;
    std::map<int, InterfaceRecord> interfaces;
    AddJunction(junctions, interfaces, 20, {5, 6, 7}, {Unit(1, 0, 0), Unit(0, 1, 0), Unit(-1, -1, 0)});
    int result = 0;
    const auto log = LogOf([&] { result = InferForces3D(junctions, interfaces, Options(file)); });
    ASSERT_EQ(result, 1);
    const double r2 = std::sqrt(2.0), scale = 3.0 / (2.0 + r2);
    EXPECT_NEAR(interfaces[5].tension, scale, 1e-9);
    EXPECT_NEAR(interfaces[6].tension, scale, 1e-9);
    EXPECT_NEAR(interfaces[7].tension, scale * r2, 1e-9);
    EXPECT_NEAR(interfaces[5].tension + interfaces[6].tension + interfaces[7].tension, 3.0, 1e-9);

    std::string all;
    for (const auto& l : log) all += l;
    EXPECT_NE(all.find("Solving for 3 edge Tensions with 1 X 3 = 3 Equations\n"), std::string::npos) << all;
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].rfind("Tensions Condition Number = ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Tensions RMS Residuals = ", 0), 0u);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "EdgeID,UniqueID,Node1ID,Node2ID,Tension,stdError");
    EXPECT_EQ(lines[4].rfind("5,5,20,21,0.878680,", 0), 0u) << lines[4];
    EXPECT_EQ(lines[6].rfind("7,7,20,23,1.242641,", 0), 0u) << lines[6];
}

TEST(InferForces3D, SystemsThatDetermineNoTensionAreReportedNotFatalAndLeaveNoResultFile) {
    TempDir dir;
    const auto file = dir.Path() / "out.csv";
    struct Case {
        const char* name;
        bool ragged;
        std::vector<Vector3> dirs;
        const char* cause;
    };
    const std::vector<Case> cases = {
        // No junction pulls in any direction: every interface is held by nothing.
        {"no direction", false, {Vector3(), Vector3(), Vector3()}, "determine no tension"},
        // With ragged constraints but no boundary interface the tensions have no scale.
        {"no boundary", true, {Unit(1, 0, 0), Unit(0, 1, 0), Unit(-1, -1, 0)}, "no boundary interface"},
    };
    for (const Case& c : cases) {
        std::ofstream(file) << "an old result\n";
        std::map<int, JunctionRecord> junctions;
        std::map<int, InterfaceRecord> interfaces;
        AddJunction(junctions, interfaces, 10, {1, 2, 3}, c.dirs);
        // Every interface joins the junction's own centre to a point of the next junction,
        // which is in the table too: none lies on the boundary.
        AddJunction(junctions, interfaces, 20, {1, 2, 3}, c.dirs);
        for (int k : {1, 2, 3}) interfaces[k].node2 = 20 + k;
        EquilibraOptions o = Options(file);
        o.m_RaggedEdgeConstraints = c.ragged;
        std::string error;
        EXPECT_EQ(InferForces3D(junctions, interfaces, o, &error), 0) << c.name;
        EXPECT_NE(error.find(c.cause), std::string::npos) << c.name << ": " << error;
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
        for (int k : {1, 2, 3}) EXPECT_EQ(interfaces[k].tension, 0.0) << c.name;
    }
    std::map<int, JunctionRecord> none;
    std::map<int, InterfaceRecord> interfaces;
    std::string error;
    EXPECT_EQ(InferForces3D(none, interfaces, Options(file), &error), 0);
    EXPECT_NE(error.find("no junctions"), std::string::npos) << error;
}

namespace {

// The rows of a result file by EdgeID: tension and the standard error's text.
std::map<int, std::pair<double, std::string>> ResultRows(const std::filesystem::path& file) {
    std::map<int, std::pair<double, std::string>> rows;
    bool table = false;
    for (const std::string& line : Lines(file)) {
        if (line == "EdgeID,UniqueID,Node1ID,Node2ID,Tension,stdError") {
            table = true;
            continue;
        }
        if (!table || line.empty()) continue;
        std::stringstream in(line);
        std::string field[6];
        for (auto& f : field) std::getline(in, f, ',');
        rows[std::stoi(field[0])] = {std::stod(field[4]), field[5]};
    }
    return rows;
}

// Two junctions of a tissue whose arms point every way (no combination of their tensions
// balances exactly): interfaces 1 .. 5, interface 2 ending at a third junction's point.
void AddTissue(std::map<int, JunctionRecord>& junctions, std::map<int, InterfaceRecord>& interfaces) {
    AddJunction(junctions, interfaces, 10, {1, 2, 3}, {Unit(1, 0, 0.2), Unit(-0.4, 1, 0), Unit(-0.6, -0.9, -0.3)});
    AddJunction(junctions, interfaces, 20, {1, 4, 5}, {Unit(-1, 0.1, -0.2), Unit(0.5, 1, 0.1), Unit(0.4, -1, 0.2)});
}

}  // namespace

// A system the junctions do not wholly determine (singular, or solved today by putting every
// tension on a combination that balances by itself): every tension is written, those the
// junctions leave free are marked "NaN" in the standard error column and named in the log,
// and the others keep the values the tissue gives them without the free ones.
TEST(InferForces3D, TensionsTheJunctionsLeaveFreeAreMarkedAndTheOthersKeepTheirValues) {
    TempDir dir;
    const auto file = dir.Path() / "Equilibra_OutputNew.csv";
    struct Case {
        const char* name;
        // Adds the junctions that leave tensions free to the tissue of AddTissue.
        void (*add)(std::map<int, JunctionRecord>&, std::map<int, InterfaceRecord>&);
        std::vector<int> free;
        const char* why;
    };
    const Case cases[] = {
        // A junction of its own, none of its interfaces met by another junction: it balances
        // at any scale against the tissue.
        {"junction of its own",
         [](auto& j, auto& i) {
             const double h = std::sqrt(3.0) / 2.0;
             AddJunction(j, i, 30, {6, 7, 8}, {Unit(0, 1, 0), Unit(-h, -0.5, 0), Unit(h, -0.5, 0)});
         },
         {6, 7, 8}, "shares no interface with the largest"},
        // Two arms of one junction in line (a straight stretch of tissue edge), each met by
        // this junction only, the third arm along the line too: any equal tension on the two
        // balances, so the old solve put the whole sum on them and 0 on the tissue.
        {"arms in line",
         [](auto& j, auto& i) { AddJunction(j, i, 30, {6, 7, 2}, {Unit(1, 0, 0), Unit(-1, 0, 0), Unit(1, 0, 0)}); },
         {6, 7}, "free, as the arms at their junctions balance them"},
        // An interface that no junction pulls on (its direction is zero at its only junction).
        {"no direction", [](auto& j, auto& i) { AddJunction(j, i, 30, {6}, {Vector3()}); }, {6},
         "shares no interface with the largest"},
    };
    // The tissue alone: every tension determined.
    std::map<int, JunctionRecord> tissue;
    std::map<int, InterfaceRecord> alone;
    AddTissue(tissue, alone);
    std::string error;
    ASSERT_EQ(InferForces3D(tissue, alone, Options(file), &error), 1) << error;
    for (const auto& [key, r] : alone) EXPECT_TRUE(r.determined) << key;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, JunctionRecord> junctions;
        std::map<int, InterfaceRecord> interfaces;
        AddTissue(junctions, interfaces);
        c.add(junctions, interfaces);
        std::string note;
        int result = 0;
        const auto log = LogOf([&] { result = InferForces3D(junctions, interfaces, Options(file), &error, &note); });
        ASSERT_EQ(result, 1) << error;
        std::string all;
        for (const auto& l : log) all += l;
        const auto rows = ResultRows(file);
        ASSERT_EQ(rows.size(), interfaces.size());
        for (const auto& [key, r] : interfaces) {
            const bool free = std::find(c.free.begin(), c.free.end(), key) != c.free.end();
            EXPECT_EQ(r.determined, !free) << key;
            EXPECT_TRUE(std::isfinite(r.tension)) << key;
            EXPECT_EQ(rows.at(key).second == "NaN", free) << key << ": " << rows.at(key).second;
            EXPECT_EQ(std::isnan(r.stdError), free) << key;
            if (free) {
                EXPECT_NE(note.find(std::to_string(key)), std::string::npos) << note;
                EXPECT_NE(all.find(std::to_string(key)), std::string::npos) << all;
            } else {
                // The tissue's tensions are those it has alone (its sum over its own tensions);
                // its errors have an estimate (their variance counts every equation written).
                EXPECT_NEAR(r.tension, alone.at(key).tension, 1e-9) << key;
                EXPECT_TRUE(std::isfinite(r.stdError) && r.stdError > 0.0) << key;
            }
        }
        EXPECT_NE(note.find(c.why), std::string::npos) << note;
        EXPECT_NE(note.find(std::to_string(c.free.size()) + " of the"), std::string::npos) << note;
    }
}

// With ragged constraints, a group of junctions that holds no boundary interface has no scale:
// its tensions are marked; the group whose boundary interfaces are fixed keeps its values.
TEST(InferForces3D, AGroupWithoutABoundaryInterfaceHasNoScaleUnderRaggedConstraints) {
    TempDir dir;
    const auto file = dir.Path() / "r.csv";
    const double s = std::sqrt(3.0) / 2.0;
    std::map<int, JunctionRecord> junctions;
    std::map<int, InterfaceRecord> interfaces;
    // The pair of the ragged-constraint test: 5012 inside, the four others on the boundary.
    AddJunction(junctions, interfaces, 10, {5012, 1005, 1012}, {Unit(1, 0, 0), Unit(-0.5, s, 0), Unit(-0.5, -s, 0)});
    AddJunction(junctions, interfaces, 20, {5012, 2005, 2012}, {Unit(-1, 0, 0), Unit(0.5, s, 0), Unit(0.5, -s, 0)});
    interfaces[5012].node1 = 11;
    interfaces[5012].node2 = 21;
    for (int k : {1005, 1012, 2005, 2012}) interfaces[k].node2 = 95;
    // A second group, 7008 and 7009 joining its own two junctions: no boundary interface.
    AddJunction(junctions, interfaces, 40, {7008, 7009, 8009}, {Unit(1, 0, 0), Unit(-0.5, s, 0), Unit(-0.5, -s, 0)});
    AddJunction(junctions, interfaces, 50, {7008, 7009, 8009}, {Unit(-1, 0, 0), Unit(0.5, s, 0), Unit(0.5, -s, 0)});
    interfaces[7008].node2 = interfaces[7009].node2 = interfaces[8009].node2 = 51;
    EquilibraOptions o = Options(file);
    o.m_RaggedEdgeConstraints = true;
    std::string error, note;
    ASSERT_EQ(InferForces3D(junctions, interfaces, o, &error, &note), 1) << error;
    for (int k : {1005, 1012, 2005, 2012}) EXPECT_DOUBLE_EQ(interfaces[k].tension, 1.0) << k;
    EXPECT_NEAR(interfaces[5012].tension, 1.0, 1e-9);
    for (int k : {5012, 1005, 1012, 2005, 2012}) EXPECT_TRUE(interfaces[k].determined) << k;
    for (int k : {7008, 7009, 8009}) {
        EXPECT_FALSE(interfaces[k].determined) << k;
        EXPECT_NE(note.find(std::to_string(k)), std::string::npos) << note;
    }
    EXPECT_NE(note.find("no boundary interface to fix their scale"), std::string::npos) << note;
    const auto rows = ResultRows(file);
    EXPECT_EQ(rows.at(7008).second, "NaN");
    EXPECT_NE(rows.at(5012).second, "NaN");
}

TEST(InferForces3D, RaggedConstraintsFixBoundaryInterfacesButTheExcludedFaceStaysFree) {
    TempDir dir;
    // Two junctions sharing interface 5012 (cells 5 and 12); the other four lead to points of
    // no junction in the table, so they are boundary interfaces.
    std::map<int, JunctionRecord> junctions;
    std::map<int, InterfaceRecord> interfaces;
    const double s = std::sqrt(3.0) / 2.0;
    AddJunction(junctions, interfaces, 10, {5012, 1005, 1012}, {Unit(1, 0, 0), Unit(-0.5, s, 0), Unit(-0.5, -s, 0)});
    AddJunction(junctions, interfaces, 20, {5012, 2005, 2012}, {Unit(-1, 0, 0), Unit(0.5, s, 0), Unit(0.5, -s, 0)});
    interfaces[5012].node1 = 11;
    interfaces[5012].node2 = 21;   // joins the two junctions: inside
    for (int k : {1005, 1012}) interfaces[k].node2 = 95;
    for (int k : {2005, 2012}) interfaces[k].node2 = 95;
    interfaces[1005].node1 = interfaces[1012].node1 = 10;
    interfaces[2005].node1 = interfaces[2012].node1 = 20;

    struct Case {
        int mode;
        int group;
        double expected5012;
    };
    // Mode 0: 5012 balances two unit arms at 120 degrees: 1. Mode 2 with 5012 excluded while
    // it touches the boundary too (its first node is no centre of a listed junction).
    for (const Case& c : {Case{0, 0, 1.0}, Case{2, 5012, 1.0}}) {
        auto inter = interfaces;
        if (c.mode == 2) inter[5012].node1 = 95;   // now a boundary interface unless excluded
        EquilibraOptions o = Options(dir.Path() / "r.csv");
        o.m_RaggedEdgeConstraints = true;
        o.m_RaggedEdgeMode = c.mode;
        o.m_RaggedEdgeGroupID = c.group;
        auto j = junctions;
        std::string error;
        ASSERT_EQ(InferForces3D(j, inter, o, &error), 1) << error;
        for (int k : {1005, 1012, 2005, 2012}) EXPECT_DOUBLE_EQ(inter[k].tension, 1.0) << k;
        EXPECT_NEAR(inter[5012].tension, c.expected5012, 1e-9);
    }
    // Not excluded, the same boundary interface would be pinned at 1 as well; with the
    // other arms tilted, only the free 5012 can follow the balance.
    auto tilted = junctions;
    for (int c : {10, 20}) {
        tilted[c].directions[1] = Unit(tilted[c].directions[1].x, 2 * tilted[c].directions[1].y, 0);
        tilted[c].directions[2] = Unit(tilted[c].directions[2].x, 2 * tilted[c].directions[2].y, 0);
    }
    auto inter = interfaces;
    inter[5012].node1 = 95;
    EquilibraOptions o = Options(dir.Path() / "r.csv");
    o.m_RaggedEdgeConstraints = true;
    o.m_RaggedEdgeMode = 2;
    o.m_RaggedEdgeGroupID = 5012;
    ASSERT_EQ(InferForces3D(tilted, inter, o), 1);
    EXPECT_NEAR(inter[5012].tension, 2.0 * tilted[10].directions[2].x * -1.0, 1e-9);
    for (int k : {1005, 1012, 2005, 2012}) EXPECT_DOUBLE_EQ(inter[k].tension, 1.0) << k;
}

TEST(InferForces3D, NoiseTurnsDirectionsInTheJunctionsPlane) {
    JunctionRecord j;
    j.directions = {Unit(1, 0, 0), Unit(0, 1, 0), Unit(-1, -1, 0)};
    RotateJunctionDirections(j, 10.0);
    for (const Vector3& d : j.directions) {
        EXPECT_NEAR(d.Length(), 1.0, 1e-12);
        EXPECT_NEAR(d.z, 0.0, 1e-12);
    }
    const auto before = j.directions;
    RotateJunctionDirections(j, 0.0);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR((j.directions[k] - before[k]).Length(), 0.0, 1e-12);
}

TEST(EdgeTangentAtNode, EachMethodTakesItsTangentAlongTheEdgeWithYUp) {
    TempDir dir;
    const auto file = dir.Path() / "m.txt";
    std::ofstream(file) << "Tangents\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                        << "1\t0\t0\t0\t0\n2\t10\t5\t10\t5\n\nBEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t1\t2\n\n"
                        << "BEGIN_CONTROLS\nStartingTime\t0\nNumberSteps\t1\nStepSize\t1\n";
    CMekonData model(file.string());
    ASSERT_NE(model.LoadModel(false), 0) << model.LastError();
    EdgeFitRecord fit;
    fit.m_Nodes = {1, 2, 3};
    fit.m_JunctionEnds = {1};
    fit.m_Line.Direction = Vector2(0, 1);
    fit.m_Circle.Center = Vector2(0, -10);
    fit.m_EndLines = {Line2()};
    fit.m_EndLines[0].Direction = Vector2(-1, -1);
    fit.m_EndCurved = {false};
    fit.m_EndCircles = {Circle2()};
    fit.m_Cell1 = 1;
    fit.m_Cell2 = 2;
    const double c = 2.0 / std::sqrt(5.0), s = 1.0 / std::sqrt(5.0), h = std::sqrt(0.5);
    struct Case {
        const char* name;
        int method;
        bool circle;
        int cell2;
        Vector2 expected;
    };
    const Case cases[] = {
        {"chord", 1, false, 2, {c, -s}},
        {"whole line", 0, false, 2, {0, -1}},
        {"whole circle", 0, true, 2, {1, 0}},
        {"end line, turned to the edge", 2, false, 2, {h, -h}},
        {"inside: chord", 3, false, 2, {c, -s}},
        {"surface: end fit", 3, false, 10000001, {h, -h}},
        {"unknown method", 7, false, 2, {0, 0}},
    };
    for (const Case& k : cases) {
        fit.m_IsCircle = k.circle;
        fit.m_Cell2 = k.cell2;
        const Vector2 t = EdgeTangentAtNode(model, 1, 1, fit, k.method);
        EXPECT_NEAR(t.x, k.expected.x, 1e-12) << k.name;
        EXPECT_NEAR(t.y, k.expected.y, 1e-12) << k.name;
    }
}

namespace {

// What one inference gave: its result, the records, the result file and the error.
struct Outcome {
    int result = 0;
    std::map<int, JunctionRecord> junctions;
    std::map<int, InterfaceRecord> interfaces;
    std::vector<std::string> lines;
    std::string error;
};

template <class Solve>
Outcome Infer(Solve solve, std::map<int, JunctionRecord> junctions, std::map<int, InterfaceRecord> interfaces,
            const EquilibraOptions& o) {
    Outcome out;
    std::string* error = &out.error;
    out.result = solve(junctions, interfaces, o, error);
    out.junctions = std::move(junctions);
    out.interfaces = std::move(interfaces);
    out.lines = Lines(o.m_OutputFileName);
    return out;
}

double Figure(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return std::stod(l.substr(prefix.size()));
    ADD_FAILURE() << "no line " << prefix;
    return std::nan("");
}

void ExpectClose(double a, double b, double relative, double absolute, const std::string& what) {
    EXPECT_LE(std::fabs(a - b), relative * std::max(std::fabs(a), std::fabs(b)) + absolute)
        << what << ": " << a << " against " << b;
}

}  // namespace

// The sparse solve gives the numbers of the dense one it replaces (the whole equation matrix and
// a singular value decomposition of every group) within 1e-6 relative: tensions, standard
// errors, which tensions are determined, residuals, the RMS residual and the condition number,
// on tissues of a few hundred interfaces (large enough that the condition number's extremes
// come from Lanczos, not from a dense decomposition).
TEST(InferForces3D, TheSparseSolveGivesTheDenseSolvesNumbers) {
    TempDir dir;
    struct Case {
        const char* name;
        double tilt;
        bool ragged;
        // Adds junctions to the tissue.
        void (*add)(std::map<int, JunctionRecord>&, std::map<int, InterfaceRecord>&);
    };
    const auto none = [](std::map<int, JunctionRecord>&, std::map<int, InterfaceRecord>&) {};
    const auto secondTissue = [](std::map<int, JunctionRecord>& j, std::map<int, InterfaceRecord>& i) {
        std::map<int, JunctionRecord> junctions;
        std::map<int, InterfaceRecord> interfaces;
        jittered::MakeTissue(9, 8, 0.2, 0.1, 7, junctions, interfaces);
        for (auto [key, junction] : junctions) {
            junction.centre += 1000000;
            for (int& k : junction.interfaces) k += 500000;
            j[junction.centre] = junction;
        }
        for (auto [key, record] : interfaces) {
            record.id = record.uniqueId = key + 500000;
            record.node1 += 1000000;
            record.node2 += 1000000;
            i[key + 500000] = record;
        }
    };
    const Case cases[] = {
        {"tilted tissue", 0.15, false, none},
        {"flat tissue", 0.0, false, none},
        {"ragged constraints", 0.15, true, none},
        // A junction whose two own arms lie in line with a third, an interface of the tissue:
        // the two are free (an exact balance), the others keep a fit.
        {"arms in line", 0.15, false,
         [](auto& j, auto& i) { AddJunction(j, i, 900000, {900001, 900002, 1}, {Unit(1, 0, 0), Unit(-1, 0, 0), Unit(1, 0, 0)}); }},
        // A second tissue sharing no interface with the first: its own group, scaled on its own.
        {"two tissues", 0.1, false, secondTissue},
        {"two tissues, ragged", 0.1, true, secondTissue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, JunctionRecord> junctions;
        std::map<int, InterfaceRecord> interfaces;
        jittered::MakeTissue(16, 14, 0.2, c.tilt, 3, junctions, interfaces);
        c.add(junctions, interfaces);
        EquilibraOptions o = Options(dir.Path() / "sparse.csv");
        o.m_RaggedEdgeConstraints = c.ragged;
        const Outcome sparse = Infer([](auto&... a) { return InferForces3D(a...); }, junctions, interfaces, o);
        o.m_OutputFileName = (dir.Path() / "dense.csv").string();
        const Outcome dense = Infer([](auto&... a) { return InferForces3DDense(a...); }, junctions, interfaces, o);
        ASSERT_EQ(dense.result, 1) << dense.error;
        ASSERT_EQ(sparse.result, 1) << sparse.error;
        // Errors of rounding only (a fixed tension's, those of a tissue that balances exactly)
        // are compared on the scale of the others.
        double largestError = 0.0;
        for (const auto& [key, d] : dense.interfaces)
            if (d.determined) largestError = std::max(largestError, d.stdError);
        int undetermined = 0;
        for (const auto& [key, d] : dense.interfaces) {
            const InterfaceRecord& s = sparse.interfaces.at(key);
            ASSERT_EQ(s.determined, d.determined) << key;
            if (!d.determined) {
                ++undetermined;
                EXPECT_TRUE(std::isnan(s.stdError)) << key;
                continue;
            }
            ExpectClose(s.tension, d.tension, 1e-6, 1e-12, "tension " + std::to_string(key));
            ExpectClose(s.stdError, d.stdError, 1e-6, 1e-6 * largestError + 1e-9, "standard error " + std::to_string(key));
        }
        if (std::string(c.name) == "arms in line") EXPECT_EQ(undetermined, 2);
        if (std::string(c.name) == "two tissues") EXPECT_GT(undetermined, 100);
        double residual = 0.0;
        for (const auto& [key, d] : dense.junctions) residual = std::max(residual, d.residual.Length());
        for (const auto& [key, d] : dense.junctions)
            EXPECT_LE((sparse.junctions.at(key).residual - d.residual).Length(), 1e-6 * residual + 1e-12) << key;
        ExpectClose(Figure(sparse.lines, "Tensions RMS Residuals = "), Figure(dense.lines, "Tensions RMS Residuals = "),
                    1e-6, 1e-6, "RMS residual");
        ExpectClose(Figure(sparse.lines, "Tensions Condition Number = "),
                    Figure(dense.lines, "Tensions Condition Number = "), 1e-6, 1e-6, "condition number");
        ASSERT_EQ(sparse.lines.size(), dense.lines.size());
    }
}

// Inputs of damaged directions, read from their text form: a direction whose length overflows
// and an infinite component are refused naming the junction and interface (today the first
// wrote "Tensions RMS Residuals = inf", the second marked every tension determined with a
// standard error of "nan"); an interface end id near the smallest int is a point of no junction
// (its centre lies below the int range), so the interface is on the boundary, fixed at 1.
TEST(InferForces3D, DamagedDirectionsAreRefusedNamingTheJunction) {
    TempDir dir;
    struct Case {
        const char* file;
        const char* refusal;   // "" for a solve
    };
    const Case cases[] = {
        {"infer3d-direction-1e300.infer3d", "junction 10: the direction of interface 1, (1e+300, 1e+300, 0), is too long"},
        {"infer3d-infinite-direction-determined-nan-error.infer3d",
         "junction 10: the direction of interface 2, (-0.5, 0.866025, inf), is not finite"},
        {"infer3d-node-id-near-int-min.infer3d", ""},
        // Before, taken: a condition number of 154 digits and residuals of 4e152.
        {"infer3d-direction-far-from-unit-length.infer3d",
         "junction 10: the direction of interface 1, (1e+153, 0, 0.2), is of length 1e+153, far from 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(std::filesystem::path(KORVO_TEST_DATA) / "fuzz" / "infer3d" / c.file);
        ASSERT_TRUE(in) << c.file;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        infer3dtext::Input input;
        std::string error;
        ASSERT_TRUE(infer3dtext::Read(text, input, error)) << error;
        const auto file = dir.Path() / "Equilibra_OutputNew.csv";
        std::ofstream(file) << "an old result\n";
        input.options.m_OutputFileName = file.string();
        const int result = InferForces3D(input.junctions, input.interfaces, input.options, &error);
        if (*c.refusal) {
            EXPECT_EQ(result, 0);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            EXPECT_FALSE(std::filesystem::exists(file));
            for (const auto& [key, r] : input.interfaces) EXPECT_EQ(r.tension, 0.0) << key;
            continue;
        }
        ASSERT_EQ(result, 1) << error;
        for (const auto& [key, r] : input.interfaces) {
            EXPECT_DOUBLE_EQ(r.tension, 1.0) << key;
            EXPECT_TRUE(r.determined) << key;
            EXPECT_TRUE(std::isfinite(r.stdError)) << key;
        }
        for (const std::string& line : Lines(file)) {
            EXPECT_EQ(line.find("inf"), std::string::npos) << line;
            EXPECT_EQ(line.find("nan"), std::string::npos) << line;
        }
    }
}

// A junction with very many arms leaves its tensions free in almost as many independent ways:
// the group is refused, naming its first junction and the counts, before that null space is
// built (its dense basis would cost the cube of the arms: 3,000 arms half a minute, 6,000 five
// minutes before "the junctions determine no tension"). The inputs: one junction of 1,500 arms
// (from the corpus); two junctions of 800 arms sharing one; and, under ragged constraints, two
// junctions pulling on the same 2,000 interfaces, one more on the boundary fixed at 1.
TEST(InferForces3D, AJunctionOfVeryManyArmsIsRefusedBeforeItsFreeTensionsAreBuilt) {
    TempDir dir;
    const auto arm = [](int k, int n) {
        const double t = 14.0 * 3.14159265358979 * k / n, p = std::asin(2.0 * std::fmod(k * 0.618034, 1.0) - 1.0);
        return Vector3(std::cos(t) * std::cos(p), std::sin(t) * std::cos(p), std::sin(p));
    };
    struct Case {
        const char* name;
        std::function<void(infer3dtext::Input&)> make;
        const char* refusal;
    };
    const Case cases[] = {
        {"one junction of 1,500 arms",
         [](infer3dtext::Input& in) {
             std::ifstream file(std::filesystem::path(KORVO_TEST_DATA) / "fuzz" / "infer3d" /
                                "infer3d-junction-of-1500-arms.infer3d");
             const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
             std::string error;
             ASSERT_TRUE(infer3dtext::Read(text, in, error)) << error;
         },
         "junction 10 pulls on 1500 interfaces whose tensions the arms balance at any value in 1497 independent "
         "ways, more than the 1154 the inference can hold for so many interfaces"},
        {"two junctions of 800 arms sharing one",
         [&](infer3dtext::Input& in) {
             std::vector<int> a, b;
             std::vector<Vector3> da, db;
             for (int k = 1; k <= 800; ++k) {
                 a.push_back(k);
                 da.push_back(arm(k, 800));
                 b.push_back(k == 1 ? 1 : 1000 + k);
                 db.push_back(arm(k + 3, 800));
             }
             AddJunction(in.junctions, in.interfaces, 10, a, da);
             AddJunction(in.junctions, in.interfaces, 20, b, db);
         },
         "junction 10 and the 1 junction joined to it pull on 1599 interfaces whose tensions the arms balance at "
         "any value in 1593 independent ways"},
        {"ragged constraints, 2,000 interfaces between two junctions",
         [&](infer3dtext::Input& in) {
             in.options.m_RaggedEdgeConstraints = true;
             std::vector<int> keys;
             std::vector<Vector3> da, db;
             for (int k = 1; k <= 2000; ++k) {
                 keys.push_back(k);
                 da.push_back(arm(k, 2000));
                 db.push_back(arm(k + 7, 2000));
             }
             AddJunction(in.junctions, in.interfaces, 10, keys, da);
             AddJunction(in.junctions, in.interfaces, 20, keys, db);
             for (int k = 1; k <= 2000; ++k) in.interfaces[k].node2 = 20;   // inner: between the two junctions
             keys.push_back(2001);
             da.push_back(Vector3(0, 0, 1));
             AddJunction(in.junctions, in.interfaces, 10, keys, da);   // 2001: to point 2011, no junction
         },
         "junction 10 and the 1 junction joined to it pull on 2000 interfaces whose tensions the arms balance at "
         "any value in 1994 independent ways"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        infer3dtext::Input in;
        in.options.m_ConditionNumbers = false;
        in.options.m_StandardErrors = in.options.m_Residuals = true;
        c.make(in);
        const auto file = dir.Path() / "Equilibra_OutputNew.csv";
        in.options.m_OutputFileName = file.string();
        std::string error;
        EXPECT_EQ(InferForces3D(in.junctions, in.interfaces, in.options, &error), 0);
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// The result file goes through the program's one writer: a link is written through and stays
// a link (the file it leads to, shared say, holds the new result); a folder, a named pipe or a
// link to a device is refused, naming it, before anything is solved or removed: the inference
// changes no tension and the name keeps what stood there.
TEST(InferForces3D, TheResultFileIsWrittenThroughALinkAndRefusedWhereItIsNoFile) {
    TempDir dir;
    std::map<int, JunctionRecord> junctions;
    std::map<int, InterfaceRecord> interfaces;
    AddTissue(junctions, interfaces);
    const auto name = dir.Path() / "Equilibra_OutputNew.csv";

    const auto shared = dir.Path() / "shared" / "results.csv";
    std::filesystem::create_directories(shared.parent_path());
    std::ofstream(shared) << "an old shared result\n";
    std::filesystem::create_symlink(shared, name);
    {
        auto j = junctions;
        auto i = interfaces;
        std::string error;
        ASSERT_EQ(InferForces3D(j, i, Options(name), &error), 1) << error;
        EXPECT_TRUE(std::filesystem::is_symlink(name));
        const auto rows = ResultRows(shared);
        EXPECT_EQ(rows.size(), 5u);
        EXPECT_NEAR(rows.at(1).first, i.at(1).tension, 1e-6);
    }
    std::filesystem::remove(name);

    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path&);
        const char* kind;
    };
    const Case cases[] = {
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "is a folder"},
        {"named pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "is a named pipe"},
        {"link to a device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/null", p); },
         "is a device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(name);
        const auto before = std::filesystem::symlink_status(name).type();
        auto j = junctions;
        auto i = interfaces;
        std::string error;
        EXPECT_EQ(InferForces3D(j, i, Options(name), &error), 0);
        EXPECT_NE(error.find(name.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.kind), std::string::npos) << error;
        EXPECT_EQ(std::filesystem::symlink_status(name).type(), before);
        for (const auto& [key, r] : i) EXPECT_EQ(r.tension, 0.0) << key;
        std::filesystem::remove(name);
    }
}

// On a tissue of a thousand interfaces the inference tells its progress many times, from 0 to
// 1 and never going back, so that a window can show it moving through the solve.
TEST(InferForces3D, ProgressMovesThroughTheSolveFromZeroToOne) {
    TempDir dir;
    std::map<int, JunctionRecord> junctions;
    std::map<int, InterfaceRecord> interfaces;
    jittered::MakeTissue(20, 20, 0.2, 0.1, 5, junctions, interfaces);
    std::vector<double> told;
    std::string error;
    ASSERT_EQ(InferForces3D(junctions, interfaces, Options(dir.Path() / "p.csv"), &error, nullptr,
                            [&](double f) { told.push_back(f); }),
              1)
        << error;
    ASSERT_GE(told.size(), 10u);
    EXPECT_EQ(told.front(), 0.0);
    EXPECT_EQ(told.back(), 1.0);
    for (std::size_t k = 1; k < told.size(); ++k) EXPECT_GE(told[k], told[k - 1]) << k;
    // Some of it told between the start and the end of the solve, not all at its ends.
    EXPECT_GT(std::count_if(told.begin(), told.end(), [](double f) { return f > 0.1 && f < 0.9; }), 3);
}
