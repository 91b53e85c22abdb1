// What a model that cannot do what it seems to says, through mekon-run and a load: contacts
// never tested as a pair, elements that carry no stiffness, materials created without a
// viscosity, edge length bounds that churn the topology.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;
using tooltest::RunMekon;

std::size_t CountOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The example with `extra` appended (blocks a model file may carry after its controls).
fs::path ExampleWith(const Folder& folder, const std::string& extra)
{
    const fs::path model = folder / "patch.txt";
    WriteAll(model, ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt") + extra);
    return model;
}

}  // namespace

// A line contact and a triangle contact that their control lets touch are never tested
// against each other: the run says so once per control at its start, naming both. Controls
// whose mixed pairs may not touch, or that hold one kind only, say nothing.
TEST(MekonRunWarnings, LineAndTriangleContactsOfOneControlAreNamedOnceAtRunStart)
{
    Folder folder;
    const std::string extra = R"(
BEGIN_ELEMENT_CONTROLS
ECContactMixed	Skin
		(1, 0, 0)
ECContactApart	Lines	Tris
		(1, 0, 0)	(0, 0, 0)
		(1, 0, 0)
ECContactLines	Skin
		(1, 0, 0)

BEGIN_CONTACTS
1	Line	ECContactMixed	Skin	2	3
2	Line	ECContactMixed	Skin	3	4
3	Tri	ECContactMixed	Skin	7	8	9
4	Tri	ECContactMixed	Skin	8	9	10
5	Line	ECContactApart	Lines	4	5
6	Tri	ECContactApart	Tris	11	7	10
7	Line	ECContactLines	Skin	5	6
8	Line	ECContactLines	Skin	1	6
)";
    const Result r = RunMekon(folder, Quoted(ExampleWith(folder, extra)) + " --steps 2");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(CountOf(r.out, "Undefined Contact"), 1u) << r.out;
    EXPECT_NE(r.out.find("WARNING Undefined Contact: the contact control \"ECContactMixed\" lets the line contact 1 "
                         "and the triangle contact 3 touch"),
              std::string::npos)
        << r.out;
}
