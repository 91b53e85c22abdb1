#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/RunOnCompare.h"
#include "tests/tools/ToolRun.h"
#include "tests/TextEdits.h"

// Conditions, contacts and protrusions run by the built mekon-run: the numbers their records
// carry come back exactly in a run on, their loads reach the elements they name, and what they
// cannot act on is said.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using Folder = enginetest::TempDir;

std::string Fixture(const std::string& name) { return ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "runon" / name); }

// The numbers of the last row of the step table m.xls in `folder`, after its time and processor
// time.
std::vector<double> LastRow(const fs::path& folder)
{
    std::istringstream in(ReadAll(folder / "m.xls"));
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    std::istringstream row(last);
    std::string word;
    std::vector<double> values;
    for (int k = 0; row >> word; ++k)
        if (k >= 2) values.push_back(std::stod(word));
    return values;
}

}  // namespace

// A run going on from a snapshot is the whole run bit for bit where the snapshot's conditions
// and protrusions carry numbers without a short decimal text: a volume condition's reference
// volume, a friction's carried force and coefficient, a protrusion's target and magnitude.
TEST(MekonRunConditionRuns, RunOnIsTheWholeRun)
{
    const runon::Case cases[] = {
        {"volume condition", runon::WithRun(Fixture("volume.txt"), 3, 1), 3, 1},
        {"friction condition", runon::WithRun(Fixture("friction.txt"), 4, 1), 4, 2},
        {"protrusions", runon::WithRun(Fixture("protrusions.txt"), 4, 1), 4, 2},
    };
    for (const runon::Case& c : cases) {
        SCOPED_TRACE(c.name);
        runon::ExpectRunOnAsWholeRun(c);
    }
}

// A body force on a distorted brick whose every node is held: the reactions at nodes 1 and 7
// are minus the nodal loads of the 2x2x2 Gauss integral of the force density (0.1, -0.2, 0.3)
// (numpy), with the hourglass-stabilised formulation as with the plain one.
TEST(MekonRunConditionRuns, BodyForceLoadsABrickOfEitherFormulation)
{
    const double expected[] = {-0.0133333333, 0.0266666667, -0.04, -0.0158333333, 0.0316666667, -0.0475};
    for (const char* control : {"EB\t2\t1", "EB\t2\t0"}) {
        SCOPED_TRACE(control);
        std::string model = Fixture("brick-body-force.txt");
        const std::size_t at = model.find("EB\t2\t1\n");
        ASSERT_NE(at, std::string::npos);
        model.replace(at, 6, control);
        Folder folder;
        enginetest::WriteAll(folder / "m.txt", model);
        const tooltest::Result r = runon::Run(folder, folder / "m.txt");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find("error"), std::string::npos) << r.out << r.err;
        const std::vector<double> row = LastRow(folder.Path());
        ASSERT_EQ(row.size(), std::size(expected));
        for (std::size_t k = 0; k < row.size(); ++k) EXPECT_NEAR(row[k], expected[k], 1e-6) << k;
    }
}

namespace {

// A bar from node 5 up to a held node 6 below the held triangle 1 2 3, node 5 held by a
// point-on-triangle condition under the driver's name for contact 7, which the model lacks.
const char* kPointWithoutContact = R"(A point-on-triangle condition naming a contact the model lacks.
BEGIN_FILE
	Version	2
	Dimension	XYZ

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0	0	0
2	1	0	0	1	0	0
3	0	1	0	0	1	0
5	0.25	0.25	-0.1	0.25	0.25	-0.1
6	0.25	0.25	-2	0.25	0.25	-2

BEGIN_ELEMENTS
1	Truss	ELBar	5	6	1	0

BEGIN_MATERIALS
ELBar	19	0.3

BEGIN_BOUNDARY_CONDITIONS
H1	Node	1	DX	0	DY	0	DZ	0
H2	Node	2	DX	0	DY	0	DZ	0
H3	Node	3	DX	0	DY	0	DZ	0
H6	Node	6	DX	0	DY	0	DZ	0
H5	Node	5	DX	0	DY	0	NZ
PointContact_5_7	PointTriN	5	1	2	3	0

BEGIN_CONTROLS
StepSize	1
NumberSteps	2
OutputEvery	1
)";

using korvo_test::Replaced;

// The line number of the first line of `text` that starts with `start`.
int LineOf(const std::string& text, const std::string& start)
{
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.rfind(start, 0) == 0) return n;
    ADD_FAILURE() << start;
    return 0;
}

struct Said {
    const char* name;
    std::string model;
    std::string warning;   // a part of the warning the run must give
};

}  // namespace

// What a run cannot act on is kept and said: a protrusion naming a cell, edge or node the model
// lacks (at load, with its file and line), a contact control in a model that is not XY, a
// point-on-triangle condition whose contact is missing (when it is dropped).
TEST(MekonRunConditionRuns, WhatCannotActIsSaid)
{
    const std::string protrusions = runon::WithRun(Fixture("protrusions.txt"), 1, 1);
    const std::string node = " Node 1 1 2 18.";
    const std::string line = "m.txt: line " + std::to_string(LineOf(protrusions, "1\t Node")) + ": protrusion 1 names ";
    const Said cases[] = {
        {"protrusion naming a missing node", Replaced(protrusions, node, " Node 1 1 99 18."), line + "the node 99"},
        {"protrusion naming a missing cell", Replaced(protrusions, node, " Node 9 1 2 18."), line + "the cell 9"},
        {"protrusion naming a missing edge", Replaced(protrusions, node, " Node 1 77 2 18."), line + "the edge 77"},
        {"contact control in an XYZ model",
         Replaced(runon::WithRun(Fixture("volume.txt"), 1, 1), "BEGIN_BOUNDARY_CONDITIONS\n",
                  "BEGIN_BOUNDARY_CONDITIONS\nJoin\tContactControl\tTA\tTB\tChangeNeighbours\n"),
         "boundary condition Join: it merges overlapping cells of XY models only"},
        {"point-on-triangle without its contact", kPointWithoutContact,
         "boundary condition PointContact_5_7: its contact 7 is not in the model"},
    };
    for (const Said& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        enginetest::WriteAll(folder / "m.txt", c.model);
        const tooltest::Result r = runon::Run(folder, folder / "m.txt");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::string said = r.out + r.err + ReadAll(folder / "mLog.txt");
        EXPECT_NE(said.find("WARNING"), std::string::npos) << said;
        EXPECT_NE(said.find(c.warning), std::string::npos) << said;
    }
}
