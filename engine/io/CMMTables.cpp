/*
 * Turns time series of source values into comma-separated tables of edge tonus and cell area, and
 * reads such tables back into the model. The writers walk the model's edges or Cell2D elements,
 * look up each one's source id and emit one value per time; tonus goes out as it stands, area
 * rescaled to the cell's own size. Both readers go through ReadTable, which first collects the
 * times from the header and then fills them row by row. Columns are matched to times by position,
 * so the ascending order that WriteHeader gets from the map is part of the format.
 */
#include "engine/io/CMMTables.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "platform/PathUtil.h"
#include "engine/elements/ElementRegistry.h"

namespace {

constexpr int kApicalDesc = 10000003;
constexpr int kBasalDesc = 10000002;

std::string CMMBase(const CMekonData& model) { return korvo::PathBeforeFirstDot(model.m_FileName); }

// The header: the two label columns, then every time in ascending order.
void WriteHeader(std::ostream& out, const char* idLabel, const CMMSeries& series)
{
    out << idLabel << ",Description";
    for (const auto& entry : series) out << ',' << entry.first;
    out << '\n';
}

// A source without a value at this time counts as 0, whereas an edge or cell without any source
// gets a blank field from the writers.
double ValueAt(const std::map<int, double>& values, int source)
{
    const auto it = values.find(source);
    return it == values.end() ? 0.0 : it->second;
}

// A description holding a comma would shift every later column of its row.
std::string CsvText(std::string text)
{
    for (char& c : text)
        if (c == ',' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// The last field is pushed before the loop ends, so the result has at least one entry, even for an
// empty line, and "7,Basal," gives "7", "Basal" and "".
std::vector<std::string> SplitAtCommas(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r") == std::string::npos; }

// The whole field as a decimal number in the C locale (blanks around it allowed).
bool ParseReal(const std::string& text, double& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    if (!(in >> value)) return false;
    in >> std::ws;
    // Tests eof() and not the stream's state: when the number ends the text, skipping blanks at
    // the end may set the fail bit although the parse succeeded.
    return in.eof();
}

bool ParseInt(const std::string& text, int& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    if (!(in >> value)) return false;
    in >> std::ws;
    // Text left after the digits refuses the field, so "3.5" is no id instead of being cut to 3.
    return in.eof();
}

// Adds to the table without clearing it. Rows are paired with all the times the table holds, so it
// should come in empty or with no times but the file's own.
int ReadTable(const std::string& fileName, CMMSeries& table)
{
    // A named pipe would hold the run; a file larger than any table would take all the memory.
    if (!korvo::InputFileRefusal(fileName, korvo::kLargestTextFile, "CMM table").empty()) return -1;
    std::ifstream in(fileName);
    if (!in) return -1;
    MessageLog* log = MessageLog::Instance();
    auto warn = [&](int line, const std::string& what) {
        log->Write(korvo::Format("WARNING %s, line %d: %s\n", fileName.c_str(), line, what.c_str()));
    };
    std::string line;
    if (!std::getline(in, line)) {
        warn(1, "the table has no header line; nothing is read");
        return 1;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> header = SplitAtCommas(line);
    // A column whose header is no time is left out of every row, so that the values of the
    // columns after it stay with their own times.
    std::vector<bool> leftOut(header.size(), false);
    // Columns 0 and 1 are the id and description labels; times start at index 2.
    for (std::size_t k = 2; k < header.size(); ++k) {
        double time = 0.0;
        if (!ParseReal(header[k], time)) {
            warn(1, korvo::Format("column %zu of the header, \"%s\", is not a time; the column is left out",
                                  k + 1, header[k].c_str()));
            leftOut[k] = true;
            continue;
        }
        table.try_emplace(time);
    }
    for (int lineNo = 2; std::getline(in, line); ++lineNo) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsBlank(line)) continue;
        const std::vector<std::string> all = SplitAtCommas(line);
        std::vector<std::string> fields;
        fields.reserve(all.size());
        for (std::size_t k = 0; k < all.size(); ++k)
            if (k >= leftOut.size() || !leftOut[k]) fields.push_back(all[k]);
        int id = 0;
        // Index 0 exists for each row, because the split yields at least one field and only
        // columns from 2 on can be left out.
        if (!ParseInt(fields[0], id)) {
            warn(lineNo, korvo::Format("the id \"%s\" is not a whole number; the row is left out", fields[0].c_str()));
            continue;
        }
        if (all.size() != header.size())
            warn(lineNo, korvo::Format("the row has %zu fields where the header gives %zu", all.size(), header.size()));
        std::size_t k = 2;
        for (auto& [time, values] : table) {
            if (k >= fields.size()) break;
            // The index moves on before the field is checked, so a gap keeps its place: with times
            // 0, 10 and 20, the row "7,Basal,1.5,,2" gives id 7 the value 1.5 at 0, nothing at 10
            // and 2 at 20.
            const std::string& field = fields[k++];
            if (IsBlank(field)) continue;   // no source: nothing to enter
            double value = 0.0;
            if (!ParseReal(field, value)) {
                warn(lineNo, korvo::Format("the value \"%s\" of id %d at time %g is not a number; it is left out",
                                           field.c_str(), id, time));
                continue;
            }
            // For an id that occurs in several rows, the first value entered at a time stays.
            values.try_emplace(id, value);
        }
    }
    return 1;
}

}  // namespace

std::string CMMTonusFileName(const CMekonData& model) { return CMMBase(model) + "_CMMTonus.csv"; }

std::string CMMAreaFileName(const CMekonData& model) { return CMMBase(model) + "_CMMArea.csv"; }

int WriteCMMTonusFile(CMekonData& model, const CMMSeries& series, const CMMIdMap& edgeIds)
{
    return WriteWholeOutputFile(CMMTonusFileName(model), [&](std::ostream& out) {
        WriteHeader(out, "EdgeID", series);
        for (const auto& [id, edge] : model.m_Edges) {
            const auto* e2 = korvo::DownCast<const CSEdge2DA>(edge.get());
            // An edge that is not a CSEdge2DA gets -1, which matches neither constant, and so is
            // labelled Radial.
            const int desc = e2 ? e2->m_Desc : -1;
            out << id << ',' << (desc == kApicalDesc ? "Apical" : desc == kBasalDesc ? "Basal" : "Radial");
            const auto source = edgeIds.find(id);
            for (const auto& [time, values] : series) {
                if (source == edgeIds.end())
                    out << ", ";
                else
                    out << ',' << ValueAt(values, source->second);
            }
            out << '\n';
        }
    });
}

int WriteCMMAreaFile(CMekonData& model, const CMMSeries& series, const CMMIdMap& cellIds)
{
    MessageLog* log = MessageLog::Instance();
    return WriteWholeOutputFile(CMMAreaFileName(model), [&](std::ostream& out) {
        WriteHeader(out, "CellID", series);
        for (const auto& [id, element] : model.m_Elements) {
            if (!IsOfType<Cell2D>(element)) continue;
            auto* cell = korvo::DownCast<Cell2D>(element.get());
            if (!cell) continue;
            const auto source = cellIds.find(id);
            double A0 = 0.0;
            // The reference is the source's area at the earliest time; a source missing there
            // yields 0 and is treated like one without area.
            if (source != cellIds.end() && !series.empty()) A0 = ValueAt(series.begin()->second, source->second);
            const double A = cell->CalculateArea();
            // Guards the division by A0 below. With A0 = 50, a later source area of 60 and A = 2,
            // the field is (10 / 50 + 1) * 2 = 2.4; the first time column gives A itself.
            const bool scaled = source != cellIds.end() && A0 != 0.0;
            if (source != cellIds.end() && !series.empty() && A0 == 0.0)
                log->Write(korvo::Format("WARNING cell %d: its source cell %d has no area at time %g; the area table "
                                         "gives it no target areas\n",
                                         id, source->second, series.begin()->first));
            out << id << ',' << CsvText(cell->m_Description);
            for (const auto& [time, values] : series) {
                if (!scaled)
                    out << ", ";
                else
                    out << ',' << ((ValueAt(values, source->second) - A0) / A0 + 1.0) * A;
            }
            out << '\n';
        }
    });
}

int ReadCMMTonusFile(CMekonData& model) { return ReadTable(CMMTonusFileName(model), model.m_CMMTonus); }

int ReadCMMAreaFile(CMekonData& model) { return ReadTable(CMMAreaFileName(model), model.m_CMMArea); }
