#include "engine/io/LaterRunOutputs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/ReplaceFile.h"

namespace fs = std::filesystem;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What follows a time label in the name of a run's output: the snapshot's ".txt" and the
// per-step tables' suffixes (those at time 0, replaced at every output step, are no later
// output of anything).
constexpr std::string_view kTimedSuffixes[] = {".txt", ".off", "DivisionKernel.log", "XY.log", "Connectivity.log",
                                               "CellPressure.log", "BetaTheta.csv"};

// The time label at the start of `tail` (what follows "<stem>." in an output's name) as the
// writers make it, then perhaps "_<k>" and one of the timed suffixes: a snapshot's ("%011.4f"
// and longer: at least six characters before the point, four decimals) or a per-step table's
// ("%010.6f" and longer: three and six). "" when `tail` is none.
std::string TimeLabel(std::string_view tail)
{
    std::size_t k = 0;
    if (k < tail.size() && tail[k] == '-') ++k;
    const std::size_t digits = k;
    while (k < tail.size() && IsDigit(tail[k])) ++k;
    if (k == digits || k >= tail.size() || tail[k] != '.') return "";
    const std::size_t point = k++;
    while (k < tail.size() && IsDigit(tail[k])) ++k;
    const std::size_t decimals = k - point - 1;
    const std::string label(tail.substr(0, k));
    if (k < tail.size() && tail[k] == '_') {
        std::size_t j = k + 1;
        while (j < tail.size() && IsDigit(tail[j])) ++j;
        if (j > k + 1) k = j;
    }
    const std::string_view suffix = tail.substr(k);
    const bool snapshot = suffix == kTimedSuffixes[0];
    if (snapshot ? point < 6 || decimals < 4 : point < 3 || decimals < 6) return "";
    for (std::string_view s : kTimedSuffixes)
        if (suffix == s) return label;
    return "";
}

// The number of decimals of a label ("000030.0000" has 4).
int Decimals(const std::string& label)
{
    const std::size_t point = label.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(label.size() - point - 1);
}

// Whether a time given as `text` (a label or a row's field) is later than `start` given the
// same way: both read back from text of the same precision, so that the start's own output,
// rounded, is never taken for a later one.
bool Later(const std::string& text, const std::string& startText)
{
    return std::strtod(text.c_str(), nullptr) > std::strtod(startText.c_str(), nullptr);
}

// The time field of a row of the step table, or "" for a line that is no row (a header, an
// empty line, a damaged line).
std::string RowTime(const std::string& line)
{
    const std::string field = line.substr(0, line.find('\t'));
    if (field.empty()) return "";
    char* end = nullptr;
    std::strtod(field.c_str(), &end);
    return end && *end == '\0' ? field : "";
}

// The traction, velocity and wound tables a run writes: "<kind>_<time label>.csv".
constexpr std::string_view kGridKinds[] = {"Wound_", "TracX_", "TracY_", "VelocityX_", "VelocityY_"};

// The time of a traction, velocity or wound table's name and the decimals of its label;
// nullopt-like (decimals -1) for any other name.
std::pair<double, int> GridTableTime(const std::string& name)
{
    for (std::string_view kind : kGridKinds) {
        if (name.size() <= kind.size() + 4 || name.compare(0, kind.size(), kind) != 0 ||
            name.compare(name.size() - 4, 4, ".csv") != 0)
            continue;
        const std::string label = name.substr(kind.size(), name.size() - kind.size() - 4);
        char* end = nullptr;
        const double time = std::strtod(label.c_str(), &end);
        if (end == label.c_str() || (*end != '\0' && *end != '_')) return {0.0, -1};
        const std::string number = label.substr(0, static_cast<std::size_t>(end - label.c_str()));
        return {time, Decimals(number)};
    }
    return {0.0, -1};
}

// The traction, velocity and wound tables of the model's folder that the last run to write their
// time was not this model's: the run that wrote a table wrote its snapshot (or a per-step
// table) of that time as well, so the newest output of any model at the table's time, as the
// table's name rounds it, names the model it belongs to. A table with no output of any model
// at its time is no known run's, and counts as another's. Only the tables of times after the
// run's start are looked at: the run writes no other.
std::vector<std::string> OtherModelsGridTables(const CMekonData& model, const fs::path& given, const std::string& stem)
{
    if (!model.m_Controls.m_OutputTractionForces) return {};
    const fs::path folder = given.empty() ? fs::path(".") : given;
    struct Output {
        double time;
        std::string stem;
        fs::file_time_type written;
    };
    std::vector<Output> outputs;
    std::vector<std::pair<double, std::string>> tables;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        if (const auto [time, decimals] = GridTableTime(name); decimals >= 0) {
            // A table name that leads to the model file itself is no other model's table: the
            // run's own refusal to write over its model file names it.
            std::error_code same;
            if (!model.m_FileName.empty() && fs::equivalent(it->path(), model.m_FileName, same)) continue;
            tables.emplace_back(time, (given / name).string());
            continue;
        }
        const std::size_t dot = name.find('.');
        if (dot == std::string::npos || dot == 0) continue;
        const std::string label = TimeLabel(std::string_view(name).substr(dot + 1));
        if (label.empty()) continue;
        std::error_code when;
        const fs::file_time_type written = it->last_write_time(when);
        if (!when) outputs.push_back({std::strtod(label.c_str(), nullptr), name.substr(0, dot + 1), written});
    }
    std::sort(tables.begin(), tables.end());
    std::vector<std::string> others;
    for (const auto& [time, path] : tables) {
        const int decimals = GridTableTime(korvo::PathFileName(path)).second;
        const std::string label = korvo::Format("%.*f", decimals, time);
        // A table of a time the run starts after is none it writes.
        if (!Later(label, korvo::Format("%.*f", decimals, model.m_Controls.m_ActiveTime))) continue;
        const Output* newest = nullptr;
        bool own = false;   // an output of this model as new as the newest
        for (const Output& o : outputs) {
            if (korvo::Format("%.*f", decimals, o.time) != label) continue;
            if (!newest || o.written > newest->written) {
                newest = &o;
                own = o.stem == stem;
            } else if (o.written == newest->written && o.stem == stem) {
                own = true;
            }
        }
        if (!own) others.push_back(path);
    }
    return others;
}

}  // namespace

LaterRunOutputs FindLaterRunOutputs(const CMekonData& model)
{
    LaterRunOutputs later;
    const ControlParameters& c = model.m_Controls;
    if (model.m_FileName.empty()) return later;
    later.otherTables = OtherModelsGridTables(model, fs::path(korvo::PathBeforeFirstDot(model.m_FileName)).parent_path(),
                                              korvo::PathFileName(korvo::PathBeforeFirstDot(model.m_FileName)) + ".");
    if (c.m_ActiveStep <= 0) return later;
    const double start = c.m_ActiveTime;

    const std::string base = korvo::PathBeforeFirstDot(model.m_FileName);
    const std::string stem = korvo::PathFileName(base) + ".";
    const fs::path given = fs::path(base).parent_path();
    const fs::path folder = given.empty() ? fs::path(".") : given;
    std::vector<std::pair<double, std::string>> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
        const std::string label = TimeLabel(std::string_view(name).substr(stem.size()));
        if (label.empty()) continue;
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        const std::string startLabel = korvo::Format("%.*f", Decimals(label), start);
        if (!Later(label, startLabel)) continue;
        found.emplace_back(std::strtod(label.c_str(), nullptr), (given / name).string());
    }
    std::sort(found.begin(), found.end());
    for (auto& [time, name] : found) later.files.push_back(std::move(name));

    const std::string table = model.RunFileBase() + ".xls";
    std::ifstream in(table, std::ios::binary);
    const std::string startRow = korvo::Format("%g", start);
    for (std::string line; std::getline(in, line);) {
        const std::string time = RowTime(line);
        if (time.empty() || !Later(time, startRow)) continue;
        ++later.tableRows;
        if (later.lastRowTime.empty() || Later(time, later.lastRowTime)) later.lastRowTime = time;
    }
    if (later.tableRows > 0) later.table = table;
    return later;
}

std::string LaterRunOutputsRefusal(const CMekonData& model, const LaterRunOutputs& later,
                                   const std::string& replaceOption)
{
    if (later.Empty()) return "";
    const ControlParameters& c = model.m_Controls;
    std::string others;
    if (!later.otherTables.empty()) {
        others = korvo::PathFileName(later.otherTables.front());
        if (later.otherTables.size() > 1)
            others += korvo::Format(" and %zu more (the last %s)", later.otherTables.size() - 1,
                                    korvo::PathFileName(later.otherTables.back()).c_str());
        others = korvo::Format(
            "the folder holds traction, velocity and wound tables that no run of this model wrote (no output of %s "
            "at their times): %s. They are another model's, and this run's tables, named by their time alone, "
            "would replace them. Run it in a folder of its own, or move those files away%s.\n",
            korvo::PathFileName(korvo::PathBeforeFirstDot(model.m_FileName)).c_str(), others.c_str(),
            replaceOption.empty() ? "" : (", or run it with " + replaceOption + " to replace them").c_str());
        if (later.files.empty() && later.tableRows == 0) return others;
    }
    std::string what;
    if (!later.files.empty()) {
        what = korvo::PathFileName(later.files.front());
        if (later.files.size() > 1)
            what += korvo::Format(" and %zu more file%s (the last %s)", later.files.size() - 1,
                                  later.files.size() > 2 ? "s" : "", korvo::PathFileName(later.files.back()).c_str());
        if (later.tableRows > 0) what += ", and ";
    }
    if (later.tableRows > 0)
        what += korvo::Format("%d row%s of the step table %s (up to time %s)", later.tableRows,
                              later.tableRows == 1 ? "" : "s", korvo::PathFileName(later.table).c_str(),
                              later.lastRowTime.c_str());
    return korvo::Format(
        "this run goes on from step %d (time %g) where an earlier run of the model has outputs of later steps: "
        "%s. Going on here would replace that run's later snapshots and tables and add a second series of "
        "rows for the same times to its step table. Run it in a folder of its own (copy the snapshot there), "
        "or move those files away%s.\n",
        c.m_ActiveStep, c.m_ActiveTime, what.c_str(),
        replaceOption.empty() ? "" : (", or run it with " + replaceOption + " to replace them").c_str()) + others;
}

std::string RemoveLaterRunOutputs(const LaterRunOutputs& later, const CMekonData& model)
{
    const double start = model.m_Controls.m_ActiveTime;
    for (const std::string& file : later.files) {
        std::error_code ec;
        if (!fs::remove(file, ec) && ec)
            return "the earlier run's later output " + file + " could not be removed (" + ec.message() + ")";
        MessageLog::Instance()->Write("Removed the earlier run's later output " + file + "\n");
    }
    for (const std::string& file : later.otherTables) {
        std::error_code ec;
        if (!fs::remove(file, ec) && ec)
            return "another model's table " + file + " could not be removed (" + ec.message() + ")";
        MessageLog::Instance()->Write("Removed another model's table " + file + "\n");
    }
    if (later.tableRows == 0) return "";
    std::ifstream in(later.table, std::ios::binary);
    if (!in) return "the step table " + later.table + " could not be read again to leave out its later rows";
    const std::string startRow = korvo::Format("%g", start);
    std::string kept;
    int dropped = 0;
    for (std::string line; std::getline(in, line);) {
        const std::string time = RowTime(line);
        if (!time.empty() && Later(time, startRow)) {
            ++dropped;
            continue;
        }
        kept += line;
        if (!in.eof()) kept += '\n';
    }
    in.close();
    if (const korvo::WriteFileResult written = korvo::WriteFileReplacing(later.table, kept); !written)
        return "the step table " + later.table + " could not be written without its later rows: " + written.message;
    MessageLog::Instance()->Write(korvo::Format("Left out of the step table %s the earlier run's %d row%s after time %s\n",
                                                later.table.c_str(), dropped, dropped == 1 ? "" : "s",
                                                startRow.c_str()));
    return "";
}
