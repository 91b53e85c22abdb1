#include "engine/io/LaterRunOutputs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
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

// Writes the regular file `path` again with only the lines `keep` takes (by their index), piece
// by piece through a temporary file beside it: the file stays as it was when anything fails.
// "" when done; else why not, naming the file.
std::string KeepLines(const std::string& path, const std::function<bool(std::size_t)>& keep)
{
    const korvo::FileReplacement replacement = korvo::PrepareFileReplacement(path);
    if (!replacement) return replacement.error;
    std::string why;
    {
        std::ofstream out(replacement.temporary, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out) return path + " cannot be written again: its temporary file cannot be created";
        why = korvo::ReadInputPieces(path, [&](std::size_t line, std::string_view piece, bool) {
            if (keep(line)) out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            return out.good();
        });
        out.flush();
        if (why.empty() && !out.good()) why = path + " could not be written again completely (disk full?)";
        out.close();
        if (why.empty() && out.fail()) why = path + " could not be written again: its temporary file could not be closed";
    }
    if (!why.empty()) {
        std::error_code ignored;
        fs::remove(replacement.temporary, ignored);
        return why;
    }
    std::error_code ec;
    if (!korvo::FinishFileReplacement(replacement, ec)) return path + " could not be replaced: " + ec.message();
    return "";
}

// Tells the later rows of a step table, line by line in the table's order, for a run going on
// from `start`, whose own row is the `rank`-th of the rows that give its time as the table does.
class LaterRows {
public:
    LaterRows(double start, int rank)
        : m_start(std::strtod(korvo::Format("%g", start).c_str(), nullptr)), m_rank(std::max(1, rank))
    {
    }
    // Whether the line whose time field is `time` ("" for a line that is no row) is a later row.
    bool operator()(const std::string& time)
    {
        if (time.empty()) return false;
        const double t = std::strtod(time.c_str(), nullptr);
        // A row of an earlier time than the one before it begins another series of rows (a run
        // from the start added to the table again): its rows of the start's time count anew.
        if (t < m_previous) m_tied = 0;
        m_previous = t;
        if (t != m_start) return t > m_start;
        return ++m_tied > m_rank;
    }
private:
    double m_start;
    int m_rank;
    int m_tied = 0;
    double m_previous = -std::numeric_limits<double>::infinity();
};

// The lines of divisions after the model's state in its mitosis files. Each division writes two
// history lines and one line of the clone file (after its two header lines) with every clone's
// cell count, one more cell than the line before; the model's clone table holds the counts of its
// state, so the count lines that add up to more cells are later divisions'. A model whose clone
// table is empty had no division yet: every line is a later run's.
void FindLaterDivisions(const CMekonData& model, LaterRunOutputs& later)
{
    const ControlParameters& c = model.m_Controls;
    if (!c.m_OutputMitosisFiles) return;
    const std::string base = model.RunFileBase();
    const std::string history = base + "MitosisHistory.txt", clone = base + "MitosisClone.txt";
    for (const std::string* file : {&clone, &history})
        if (const std::string refused = korvo::InputFileRefusal(*file); !refused.empty()) {
            later.refused = "the mitosis file " + refused;
            return;
        }
    std::error_code ec;
    if (!fs::exists(clone, ec)) return;
    long long cells = 0;
    for (const ControlParameters::CloneRow& row : c.m_CloneRows) cells += row.cells;
    const bool divided = !c.m_CloneRows.empty();
    long long lines = 0, kept = 0, sum = 0, number = 0;
    bool past = !divided, digits = false;
    std::string why = korvo::ReadInputPieces(clone, [&](std::size_t line, std::string_view piece, bool ends) {
        for (const char ch : piece) {
            if (IsDigit(ch)) {
                number = std::min(number * 10 + (ch - '0'), std::numeric_limits<long long>::max() / 20);
                digits = true;
            } else if (digits) {
                sum = std::min(sum + number, std::numeric_limits<long long>::max() / 2);
                number = 0;
                digits = false;
            }
        }
        if (!ends) return true;
        if (digits) sum += number;
        ++lines;
        if (!past && (line < 2 || sum <= cells)) kept = static_cast<long long>(line) + 1;
        else if (line >= 2) past = true;
        sum = number = 0;
        digits = false;
        return true;
    });
    if (!why.empty()) {
        later.refused = "the mitosis file " + why;
        return;
    }
    const long long divisions = std::max(0LL, lines - 2), keptDivisions = std::max(0LL, kept - 2);
    if (divisions <= keptDivisions) return;
    long long historyLines = 0;
    if (fs::exists(history, ec)) {
        why = korvo::ReadInputPieces(history, [&](std::size_t line, std::string_view, bool ends) {
            if (ends) historyLines = static_cast<long long>(line) + 1;
            return true;
        });
        if (!why.empty()) {
            later.refused = "the mitosis file " + why;
            return;
        }
        later.history = history;
    }
    later.clone = clone;
    later.cloneKept = kept;
    later.historyKept = std::min(historyLines, 2 * keptDivisions);
    later.laterDivisions = divisions - keptDivisions;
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
        // The model file itself, or a name that leads to it, is no output of a later step,
        // whatever time its name says (a snapshot whose ActiveTime was set back).
        std::error_code same;
        if (fs::equivalent(it->path(), model.m_FileName, same)) continue;
        found.emplace_back(std::strtod(label.c_str(), nullptr), (given / name).string());
    }
    std::sort(found.begin(), found.end());
    for (auto& [time, name] : found) later.files.push_back(std::move(name));

    const std::string table = model.RunFileBase() + ".xls";
    if (std::error_code there; fs::exists(table, there)) {
        if (const std::string refused = korvo::InputFileRefusal(table); !refused.empty()) {
            later.refused = "the step table " + refused;
            return later;
        }
        LaterRows judge(start, c.m_StepTableRowsAtTime);
        // A row's time field is short: a line whose first field does not end within its first
        // bytes is no row.
        const std::string why = korvo::ReadLineStarts(table, 64, [&](std::size_t, const std::string& line, bool cut) {
            const std::string time = cut && line.find('\t') == std::string::npos ? std::string() : RowTime(line);
            const bool isLater = judge(time);
            later.laterLines.push_back(isLater);
            if (!isLater) return true;
            ++later.tableRows;
            if (later.lastRowTime.empty() || Later(time, later.lastRowTime)) later.lastRowTime = time;
            return true;
        });
        if (!why.empty()) {
            later.refused = "the step table " + why;
            return later;
        }
        if (later.tableRows > 0) later.table = table;
        else later.laterLines.clear();
    }
    FindLaterDivisions(model, later);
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
    if (later.laterDivisions > 0) {
        if (!what.empty()) what += ", and ";
        what += korvo::Format("the lines of %lld later division%s in %s%s%s", later.laterDivisions,
                              later.laterDivisions == 1 ? "" : "s", korvo::PathFileName(later.clone).c_str(),
                              later.history.empty() ? "" : " and ", korvo::PathFileName(later.history).c_str());
    }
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
    if (later.laterDivisions > 0) {
        const auto cut = [&](const std::string& file, long long kept, const char* what) {
            if (file.empty()) return std::string();
            if (const std::string why = KeepLines(file, [&](std::size_t line) { return static_cast<long long>(line) < kept; });
                !why.empty())
                return korvo::Format("the %s %s could not be written without the lines of later divisions: %s", what,
                                     file.c_str(), why.c_str());
            MessageLog::Instance()->Write(korvo::Format("Left out of the %s %s the lines of the earlier run's %lld "
                                                        "division%s after step %d\n",
                                                        what, file.c_str(), later.laterDivisions,
                                                        later.laterDivisions == 1 ? "" : "s",
                                                        model.m_Controls.m_ActiveStep));
            return std::string();
        };
        if (std::string failed = cut(later.history, later.historyKept, "mitosis history"); !failed.empty()) return failed;
        if (std::string failed = cut(later.clone, later.cloneKept, "clone file"); !failed.empty()) return failed;
    }
    if (later.tableRows == 0) return "";
    if (const std::string why = KeepLines(later.table,
                                          [&](std::size_t line) {
                                              return line >= later.laterLines.size() || !later.laterLines[line];
                                          });
        !why.empty())
        return "the step table " + later.table + " could not be written without its later rows: " + why;
    MessageLog::Instance()->Write(korvo::Format("Left out of the step table %s the earlier run's %d row%s after step %d "
                                                "(time %.10g)\n",
                                                later.table.c_str(), later.tableRows, later.tableRows == 1 ? "" : "s",
                                                model.m_Controls.m_ActiveStep, start));
    return "";
}
