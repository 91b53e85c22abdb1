#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/driver/Model.h"
#include "engine/elements/ElementControl.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    return fields;
}

// The processor time is the machine's: its field is blanked.
std::string WithoutProcessorTime(std::string text)
{
    for (std::size_t at = 0; (at = text.find("CPU_Time_S\t", at)) != std::string::npos;) {
        at += 11;
        text.erase(at, text.find('\n', at) - at);
    }
    return text;
}

// A pulled 3 x 3 honeycomb whose cells but the first keep their area, after one step of a
// run: multipliers, pressures and moved nodes for the items to report.
void RunTissue(CMekonData& m, const std::string& file)
{
    cell2dtest::BuildHoneycomb(m, 3, 3);
    m.m_FileName = file;
    m.m_Controls.m_StepSize = 0.1;
    cell2dtest::ConstrainAreasButFirst(m);
    cell2dtest::HoldBottomPullTop(m, 0.05);
    m.m_HistoryRow = false;
    Model run(&m);
    ASSERT_EQ(run.Run(), 1) << run.StopReason();
}

}  // namespace

// Every built-in output item of a tissue after a step: the step table's header, the
// snapshot's section and a row, against the tables kept in tests/data; and item by item, a
// row has exactly one field per header label. (KORVO_WRITE_GOLDEN=1 writes the kept tables
// anew, for a change meant to alter them.)
TEST(OutputItems, EveryItemsHeaderSectionAndRowAsKept)
{
    MessageLog::Instance()->SetCallback(nullptr, 0);
    TempDir dir;
    CMekonData m;
    RunTissue(m, (dir / "tissue.mdl").string());
    if (HasFatalFailure()) return;
    const std::string hold = m.m_BoundaryConditions.begin()->first;   // "Hold..." sorts first
    ASSERT_EQ(hold.rfind("Hold", 0), 0u);

    std::string all;
    OutputVariables& out = *m.m_pOutputVariables;
    for (const OutputVariables::Item& item : OutputVariables::Items()) {
        if (item.code > 63) continue;   // items registered by others
        std::string argument;
        if (item.takesArgument) {
            const std::string word = item.word;
            if (word.rfind("Force", 0) == 0 || word == "Proportional" || word.rfind("Stress", 0) == 0) argument = hold;
            else if (word == "NodeNodeDistance") argument = "1-3";
            else if (word.rfind("Edge", 0) == 0 || word == "Stretch") argument = "NoSuchEdge";
            else argument = "5";
        }
        m.m_Controls.m_OutputTypes = {item.code};
        m.m_Controls.m_OutputArguments = {argument};
        std::ostringstream header, section;
        out.WriteHistoryHeader(header);
        out.WriteOutputVariables(&section, true, false);
        // A row as the table gets it, through the header's columns.
        const std::string table = (dir / "tissue.xls").string();
        std::filesystem::remove(table);
        m.m_HistoryOpen = false;
        if (m.m_HistoryStream.is_open()) m.m_HistoryStream.close();
        ASSERT_EQ(m.OpenHistoryTable(), 1);
        out.WriteOutputVariables(nullptr, false, true);
        m.m_HistoryStream.close();
        m.m_HistoryOpen = false;
        std::vector<std::string> lines;
        {
            std::istringstream in(ReadAll(table));
            for (std::string line; std::getline(in, line);) lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), 2u) << item.word;
        EXPECT_EQ(Fields(lines[1]).size(), Fields(lines[0]).size()) << item.word << "\n" << lines[0] << "\n" << lines[1];
        all += std::string("== ") + item.word + " " + argument + "\n" + header.str() +
               WithoutProcessorTime(section.str()) + "row\t" + lines[1].substr(lines[1].find('\t', lines[1].find('\t') + 1) + 1) +
               "\n";
    }
    const std::string kept = DataFile("output_items_golden.txt");
    if (std::getenv("KORVO_WRITE_GOLDEN")) {
        std::ofstream(kept, std::ios::binary) << all;
        GTEST_SKIP() << "wrote " << kept;
    }
    const std::string expected = ReadAll(kept);
    ASSERT_FALSE(expected.empty()) << kept;
    // Item by item, so a difference names its item.
    std::istringstream a(all), e(expected);
    std::string got, want;
    int line = 0;
    while (std::getline(e, want)) {
        ++line;
        ASSERT_TRUE(std::getline(a, got)) << kept << ": line " << line << " missing: " << want;
        EXPECT_EQ(got, want) << kept << ": line " << line;
    }
    EXPECT_FALSE(std::getline(a, got)) << "more lines than " << kept << ": " << got;
}
