// The run state a snapshot keeps in its records, given numbers that parse but that no run
// writes: each is refused by mekon-run naming the file and the line, or taken with a warning
// naming them where a run of an edited model could leave it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;

std::string Example(const char* name) { return ReadAll(fs::path(KORVO_EXAMPLES) / name); }

// The brick column with a friction condition on its node 9 against a fixed triangle, its
// record ending in `tail`.
std::string FrictionColumn(const std::string& tail)
{
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "solids" / "brick-column.txt");
    const auto replaced = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    };
    replaced("BEGIN_NODES\n", "BEGIN_NODES\n20\t-1\t-1\t2.5\t-1\t-1\t2.5\n21\t-1\t7\t2.5\t-1\t7\t2.5\n22\t7\t-1\t2.5\t7\t-1\t2.5\n");
    std::string conditions = "PointContact_9_1\tPointTriN\t9\t20\t21\t22\t1\tFr_PointContact_9_1\n"
                             "Fr_PointContact_9_1\tFriction\t9\t1\tPointContact_9_1\t2.5\t1\t0\t0" +
                             tail + "\n";
    for (int node = 20; node <= 22; ++node)
        conditions += "Fix" + std::to_string(node) + "\tNode\t" + std::to_string(node) + "\tDX\t0\tDY\t0\tDZ\t0\n";
    replaced("BEGIN_BOUNDARY_CONDITIONS\n", "ECContact1\tPlate\n\t\t(1, 0, 0)\n\nBEGIN_BOUNDARY_CONDITIONS\n" + conditions);
    return text + "\nBEGIN_CONTACTS\n1\tTri\tECContact1\tPlate\t20\t21\t22\n";
}

// The line (from 1) of the first `mark` in `text`.
int LineOf(const std::string& text, const std::string& mark)
{
    const std::size_t at = text.find(mark);
    EXPECT_NE(at, std::string::npos) << mark;
    int line = 1;
    for (std::size_t k = 0; k < at && k < text.size(); ++k)
        if (text[k] == '\n') ++line;
    return line;
}

}  // namespace

TEST(MekonRunSnapshotRecords, NumbersNoRunWritesAreRefusedOrTakenWithAWarningNamingTheLine)
{
    const std::string patch = Example("pulled-patch.txt");
    const std::string honeycomb = Example("cell-honeycomb.txt");
    const std::string bars = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "solve" / "bars.txt");
    // The triangles' square held at its bottom corners, so that it runs.
    const std::string tris = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "tri" / "tri_model.txt") +
                             "\nBEGIN_BOUNDARY_CONDITIONS\nHeld1\tNode\t1\tDX\t0\tDY\t0\n"
                             "Held2\tNode\t2\tDX\t0\tDY\t0\n";
    const std::string truss = "1\tTruss\tELChord\t1\t2\t2\t0.1";
    const std::string tri = "1\tTri\tEL1\tECTri1\t(0,255,0)\t1\t2\t3\t0.5\t0";
    // Where a key goes: on the first edge's line, the first Cell2D's first line, the first
    // node-based Cell's first line or after its Ages line.
    const std::string edge = "1\tEdge2D\t1\t2\t1\t7\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 1";
    const std::string cell2D = "\n\tEdges\t1\t2\t3\t4\t5\t6\n";
    const std::string cell = "1\tCell\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t0";
    const std::string ages = "\tAges\t0\t0\t0\t0\t0\t0\t\n";
    const std::string member = "\t\tEdge\t";
    const auto exchange = [](const std::string& nodes, const std::string& keys) {
        return "\tEdgeExchanges\t1\n\t\tEdge\t" + nodes + "\tExchanges\t1\tCellsBefore\t-1\t-1\tLength\t1\tGrown\t1" +
               "\tHeldSaid\t0\tHeldSince\t-1\tEndSaid\t0" + keys + "\n";
    };
    struct Case {
        const char* key;
        const std::string* model;
        std::string from, to;   // the model's text `from` becomes `to`
        std::string mark;       // the line named is the one of this text in the model
        bool refused;           // else taken, with the warning
        std::string said;       // after "<file>: line <n>: "
    };
    const Case cases[] = {
        {"HeldSinceStep past the ActiveStep", &patch, edge, edge + "\tHeldSinceStep\t1000000", edge, false,
         "edge 1: HeldSinceStep 1000000 is past the model's ActiveStep 0; the hold is taken to begin at step 0"},
        {"HeldSinceStep below -1", &patch, edge, edge + "\tHeldSinceStep\t-7", edge, true,
         "edge 1: HeldSinceStep -7 is below -1"},
        {"LengthAfterExchange below 0", &patch, edge, edge + "\tLengthAfterExchange\t-5", edge, true,
         "edge 1: LengthAfterExchange -5 is no length"},
        {"LengthAfterExchange 1e300", &patch, edge, edge + "\tLengthAfterExchange\t1e300", edge, true,
         "edge 1: LengthAfterExchange 1.0000000000000001e+300 is no length"},
        {"CellsBeforeExchange naming no cell", &patch, edge, edge + "\tCellsBeforeExchange\t99999 3", edge, false,
         "edge 1: CellsBeforeExchange names cell 99999, which the model does not have; the memory of the exchange is "
         "dropped"},
        {"MitosisPhase 7 of a Cell2D", &patch, cell2D, "\tMitosisPhase\t7\t0" + cell2D, "\tMitosisPhase\t7", true,
         "Cell2D 1: MitosisPhase 7 is no phase"},
        {"MitosisPhase step count 2147483647 of a Cell2D", &patch, cell2D, "\tMitosisPhase\t0\t2147483647" + cell2D,
         "\tMitosisPhase\t0", true, "Cell2D 1: the MitosisPhase step count 2147483647 is no count (0 to 2147483646)"},
        {"BirthTime 1e308 of a Cell2D", &patch, cell2D, "\tBirthTime\t1e308" + cell2D, "\tBirthTime", false,
         "Cell2D 1: BirthTime 1e+308 is past the model's time 0"},
        {"MitosisPhase 7 of a Cell", &honeycomb, cell, cell + "\tMitosisPhase\t7\t0", cell, true,
         "Cell 1: MitosisPhase 7 is no phase"},
        {"MitosisPhase step count 2147483647 of a Cell", &honeycomb, cell, cell + "\tMitosisPhase\t2\t2147483647", cell,
         true, "Cell 1: the MitosisPhase step count 2147483647 is no count"},
        {"BirthTime 1e308 of a Cell", &honeycomb, cell, cell + "\tBirthTime\t1e308", cell, false,
         "Cell 1: BirthTime 1e+308 is past the model's time 0"},
        {"RandomSteps -7", &honeycomb, cell, cell + "\tRandomSteps\t-7", cell, true,
         "Cell 1: RandomSteps -7 is no count"},
        {"EdgeExchanges Exchanges -7", &honeycomb, ages, ages + exchange("1\t2", "\tExchanges\t-7"), member, true,
         "Cell 1: the EdgeExchanges line of nodes 1 and 2: Exchanges -7 is no count"},
        {"EdgeExchanges Length -5", &honeycomb, ages, ages + exchange("1\t2", "\tLength\t-5"), member, true,
         "Cell 1: the EdgeExchanges line of nodes 1 and 2: Length -5 is no length"},
        {"EdgeExchanges HeldSince past the ActiveStep", &honeycomb, ages,
         ages + exchange("1\t2", "\tHeldSince\t1000000"), member, false,
         "Cell 1: the EdgeExchanges line of nodes 1 and 2: HeldSince 1000000 is past the model's ActiveStep 0"},
        {"EdgeExchanges CellsBefore naming no cell", &honeycomb, ages,
         ages + exchange("1\t2", "\tCellsBefore\t99999\t2"), member, false,
         "Cell 1: the EdgeExchanges line of nodes 1 and 2: CellsBefore names cell 99999"},
        {"LengthHistories count -1", &honeycomb, ages, ages + "\tLengthHistories\t-1\n", "\tLengthHistories", true,
         "Cell 1: its LengthHistories count -1 is no count (0 to 1000000)"},
        {"LengthHistories length -5", &honeycomb, ages, ages + "\tLengthHistories\t1 -5\t0\t0\t0\t0\t0\n",
         "\tLengthHistories", true, "Cell 1: its LengthHistories hold -5, which is no length"},
        {"RunTallies count -3", &patch, "RandomSeed\t777\n", "RandomSeed\t777\nRunTallies\tCreatedPseudopods -3\n",
         "RunTallies", true, "RunTallies: CreatedPseudopods -3 is no count (0 to 2147483647)"},
        {"RunTallies length below 0", &patch, "RandomSeed\t777\n",
         "RandomSeed\t777\nRunTallies\tPseudopodLength -0.5\n", "RunTallies", true,
         "RunTallies: PseudopodLength -0.5 is no length (0 or more)"},
        {"LamellipodStartLength below 0", &patch, edge, edge + "\tLamellipodStartLength\t-2", edge, true,
         "edge 1: LamellipodStartLength -2 is no length"},
        {"FlipBacksInRun -1", &patch, edge, edge + "\tFlipBacksInRun\t-1", edge, true,
         "edge 1: FlipBacksInRun -1 is no count"},
        {"PairsInRun count -2", &patch, edge, edge + "\tPairsInRun\t-2", edge, true,
         "PairsInRun -2 is no count of cell pairs (0 or more)"},
        {"ContractionPulse running flag 2 of a Cell2D", &patch, cell2D, "\tContractionPulse\t0\t2\t4\t2\t1" + cell2D,
         "\tContractionPulse", true, "Cell2D 1: ContractionPulse 0 2 4 2 1 is no pulse"},
        {"ExchangedNodePairs naming no pair of nodes", &patch, "RandomSeed\t777\n",
         "RandomSeed\t777\nExchangedNodePairs\t2\t3-4 x\n", "ExchangedNodePairs", true,
         "ExchangedNodePairs: \"x\" is no pair of node ids (\"a-b\")"},
        {"RandomState -1", &patch, "RandomSeed\t777\n", "RandomSeed\t777\nRandomState\t777\t-1\n", "RandomState", true,
         "expected the RandomState value (0 to 4294967295), found -1"},
        // Squared before the refusal was looked at, the size passed the largest int.
        {"DivisionKernel size 99999", &patch, "RandomSeed\t777\n", "RandomSeed\t777\nDivisionKernel\t99999\n",
         "DivisionKernel", true, "the DivisionKernel size 99999 is out of range (0 to 1000)"},
        // A count of the step table's rows of one time past the rows of every step up to the
        // model's overflowed as the run counted on, and the snapshots after it lost the count.
        {"StepTableRowsAtTime 2147483647", &patch, "RandomSeed\t777\n",
         "RandomSeed\t777\nActiveStep\t4\nActiveTime\t4\nStepTableRowsAtTime\t2147483647\n", "StepTableRowsAtTime",
         true,
         "StepTableRowsAtTime 2147483647 is more rows of one time than the step table holds at ActiveStep 4 (one row a "
         "step from step 0: at most 5)"},
        {"StepTableRowsAtTime 2147483646", &patch, "RandomSeed\t777\n",
         "RandomSeed\t777\nActiveStep\t4\nActiveTime\t4\nStepTableRowsAtTime\t2147483646\n", "StepTableRowsAtTime",
         true, "StepTableRowsAtTime 2147483646 is more rows of one time than the step table holds at ActiveStep 4"},
        {"StepTableRowsAtTime one past the steps", &patch, "RandomSeed\t777\n",
         "RandomSeed\t777\nActiveStep\t4\nActiveTime\t4\nStepTableRowsAtTime\t6\n", "StepTableRowsAtTime", true,
         "StepTableRowsAtTime 6 is more rows of one time than the step table holds at ActiveStep 4"},
        // A history of another length than its element's switched its Maxwell branch off for the
        // rest of the run, nothing said, and was written back so: the branch starts from zero, as
        // in a record without its history, and the user is told.
        {"MaxwellForce of 3 values on a truss of the plane", &bars, truss, truss + "\tMaxwellForce\t3 1 2 3", truss, false,
         "truss 1: the MaxwellForce count 3 is not the 4 force components of its nodes; its Maxwell branch starts "
         "from zero"},
        {"MaxwellForce of 4 values on a Tri of the plane", &tris, tri, tri + "\tMaxwellForce\t4 1 2 3 4", tri, false,
         "element 1: the MaxwellForce count 4 is not the 6 force components of its nodes; its Maxwell branch starts "
         "from zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Folder folder;
        const fs::path model = folder / "m.txt";
        std::string text = *c.model;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        WriteAll(model, text);
        const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 1", "timeout 120");
        const std::string where = model.string() + ": line " + std::to_string(LineOf(text, c.mark)) + ": ";
        // Under the sanitizers: no overflow or other undefined behaviour on the way.
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        if (c.refused) {
            EXPECT_EQ(r.status, 2) << r.out << r.err;
            EXPECT_NE(r.err.find(where + c.said), std::string::npos) << r.out << r.err;
        } else {
            EXPECT_TRUE(r.status == 0 || r.status == 6) << r.out << r.err;
            EXPECT_NE(r.out.find("WARNING " + where + c.said), std::string::npos) << r.out << r.err;
        }
    }
}

// A friction condition's last increments as a snapshot keeps them, 1e300: no node of the model
// moves that far in a step; the run took them and went on with them.
TEST(MekonRunSnapshotRecords, LastIncrementsLargerThanAnyStepAreRefusedNamingTheLine)
{
    Folder folder;
    const fs::path model = folder / "m.txt";
    const std::string text = FrictionColumn("\tLastIncrements\t1e300\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0");
    WriteAll(model, text);
    const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 1", "timeout 120");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const std::string said = model.string() + ": line " + std::to_string(LineOf(text, "LastIncrements")) +
                             ": friction condition Fr_PointContact_9_1: the LastIncrements component 1.0000000000000001e+300 "
                             "is larger than any step of a node";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.out << r.err;
}
