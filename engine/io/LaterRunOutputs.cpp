#include "engine/io/LaterRunOutputs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/ExactCast.h"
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

// The regular file `path` written again, with only the lines `keep` takes (by their index), to a
// temporary file beside it, piece by piece: put in place by FinishFileReplacement, or given up
// (the temporary removed) when the replacement is dropped. `why` names the file and the cause
// when it could not be written (the file then stays as it was).
struct PreparedCut {
    korvo::FileReplacement replacement;
    std::string why;
};

PreparedCut PrepareCut(const std::string& path, const std::function<bool(std::size_t)>& keep)
{
    PreparedCut cut;
    cut.replacement = korvo::PrepareFileReplacement(path);
    if (!cut.replacement) {
        cut.why = cut.replacement.error;
        return cut;
    }
    {
        std::ofstream out(cut.replacement.temporary, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out) {
            cut.why = path + " cannot be written again: its temporary file cannot be created";
        } else {
            cut.why = korvo::ReadInputPieces(path, [&](std::size_t line, std::string_view piece, bool) {
                if (keep(line)) out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                return out.good();
            });
            out.flush();
            if (cut.why.empty() && !out.good()) cut.why = path + " could not be written again completely (disk full?)";
            out.close();
            if (cut.why.empty() && out.fail())
                cut.why = path + " could not be written again: its temporary file could not be closed";
        }
    }
    if (!cut.why.empty()) {
        std::error_code ignored;
        fs::remove(cut.replacement.temporary, ignored);
        cut.replacement = {};
    }
    return cut;
}

// Whether this user may write the file `path` leads to, as a shell's redirect asks (a name that
// leads to nothing yet is written by making it).
bool MayWrite(const std::string& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

constexpr const char* kReadOnly = "read-only for this user";

// "a, b and 3 more (the last z)" of the names or phrases `items`, the first `shown` of them whole.
std::string Listed(const std::vector<std::string>& items, std::size_t shown = 1)
{
    std::string text;
    const std::size_t whole = std::min(shown, items.size());
    for (std::size_t k = 0; k < whole; ++k)
        text += (k == 0 ? "" : k + 1 == items.size() ? " and " : ", ") + items[k];
    if (items.size() > whole)
        text += korvo::Format(" and %zu more (the last: %s)", items.size() - whole, items.back().c_str());
    return text;
}

// What stands at the name `path` of a later output, for a run that would remove it and write its
// own output there: "" for a file it may remove (a regular file, or a link to one, which is
// removed and not the file it leads to); else what it is ("a folder", "a device (a link to
// /dev/null)", "a link to the model file m.txt", "read-only for this user"). `removable` tells
// whether it is a later output to remove at all: the model file itself (its own name, or
// another name of it: the run names its outputs past it) and a link whose file is not there yet
// (a write makes it) are none.
std::string Standing(const fs::path& path, const CMekonData& model, bool& removable)
{
    removable = false;
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) return "";
    struct stat st {};
    const bool reached = ::stat(path.c_str(), &st) == 0;
    const bool link = S_ISLNK(own.st_mode);
    std::error_code same;
    if (reached && fs::equivalent(path, model.m_FileName, same))
        return link ? "a link to the model file " + korvo::PathFileName(model.m_FileName) : "";
    if (link && !reached) return "";
    if (!S_ISREG(st.st_mode)) {
        std::error_code ec;
        const std::string target = link ? " (a link to " + fs::read_symlink(path, ec).string() + ")" : "";
        return korvo::FileKindText(st.st_mode) + target;
    }
    removable = true;
    if (!link && !MayWrite(path.string())) return kReadOnly;
    return "";
}

// "a: what a is; b and c: what both are" of the names and what each is, names of one kind
// together, the first `shown` of a kind named.
std::string ListedByKind(const std::vector<std::pair<std::string, std::string>>& named, std::size_t shown = 3)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> kinds;
    for (const auto& [name, what] : named) {
        auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == what; });
        if (it == kinds.end()) it = kinds.insert(kinds.end(), {what, {}});
        it->second.push_back(name);
    }
    std::string text;
    for (const auto& [what, names] : kinds) text += (text.empty() ? "" : "; ") + Listed(names, shown) + ": " + what;
    return text;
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
    long long m_tied = 0;
    double m_previous = -std::numeric_limits<double>::infinity();
};

// The time field of a line of the step table read by its start (ReadLineStarts): a row's time
// field is short, so a line whose first field does not end within its first bytes is no row.
std::string LineTime(const std::string& start, bool cut)
{
    return cut && start.find('\t') == std::string::npos ? std::string() : RowTime(start);
}

// The rows of the step table that give the start's time, in the last of the table's series of
// rows that has any (a row of an earlier time than the row before it begins another series: a
// run from the start added to the table again).
struct StartRows {
    long long most = 0;     // the most of them in one series
    long long last = 0;     // in the last series that has any
    long long before = 0;   // the rows of that series before the first of them
};

StartRows CountStartRows(const std::string& table, double start, std::string& why)
{
    const double t0 = std::strtod(korvo::Format("%g", start).c_str(), nullptr);
    StartRows rows;
    long long inSeries = 0, tied = 0, before = 0;
    double previous = -std::numeric_limits<double>::infinity();
    const auto close = [&] {
        if (tied == 0) return;
        rows.most = std::max(rows.most, tied);
        rows.last = tied;
        rows.before = before;
    };
    why = korvo::ReadLineStarts(table, 64, [&](std::size_t, const std::string& line, bool cut) {
        const std::string time = LineTime(line, cut);
        if (time.empty()) return true;
        const double t = std::strtod(time.c_str(), nullptr);
        if (t < previous) {
            close();
            inSeries = tied = 0;
        }
        previous = t;
        if (t == t0 && tied++ == 0) before = inSeries;
        ++inSeries;
        return true;
    });
    close();
    return rows;
}

// Which of the rows of the start's time is the start's own (INT_MAX: all of them are kept), by
// what the snapshot says (StepTableRowsAtTime) and what the table bears out; what cannot be
// told or does not agree goes into `notes`.
int OwnRowRank(const CMekonData& model, const std::string& table, const StartRows& rows, std::vector<std::string>& notes)
{
    const ControlParameters& c = model.m_Controls;
    const int given = c.m_StepTableRowsAtTime;
    if (rows.most <= 1 && given <= 1) return 1;
    const std::string time = korvo::Format("%g", c.m_ActiveTime), name = korvo::PathFileName(table);
    // A run that wrote a row at every step (a snapshot or a row of data each step, no output
    // within a step) holds the state of step s at row s of its series, from step 0. An interval
    // of 1, -1 or 0 takes every step (each step count is a whole multiple of it).
    const auto everyStep = [](int interval) { return interval == 1 || interval == -1 || interval == 0; };
    long long placed = 0;
    if ((everyStep(c.m_OutputEvery) || everyStep(c.m_OutputEveryData)) && !c.m_OutputOnViolation && rows.last > 0 &&
        c.m_ActiveStep >= 0) {
        const long long at = static_cast<long long>(c.m_ActiveStep) + 1 - rows.before;
        if (at >= 1 && at <= rows.last) placed = at;
    }
    const std::string where =
        korvo::Format("%s: line %d: ", korvo::PathFileName(model.m_FileName).c_str(), c.m_StepTableRowsAtTimeLine);
    if (given >= 1) {
        if (placed > 0 && placed != given) {
            const long long kept = std::max<long long>(given, placed);
            notes.push_back(korvo::Format(
                "%sStepTableRowsAtTime %d is not where the step table %s puts the row of step %d: its rows, one a step, "
                "put it at row %lld of the %lld of time %s. The first %lld of them are kept as rows of this step "
                "and earlier ones.",
                where.c_str(), given, name.c_str(), c.m_ActiveStep, placed, rows.last, time.c_str(), kept));
            return static_cast<int>(kept);
        }
        if (given > rows.most)
            notes.push_back(korvo::Format("%sStepTableRowsAtTime %d names no row of the step table %s: it holds %lld of "
                                          "time %s. All of them are kept as rows of this step and earlier ones.",
                                          where.c_str(), given, name.c_str(), rows.most, time.c_str()));
        return given;
    }
    if (placed > 0) return static_cast<int>(placed);
    notes.push_back(korvo::Format(
        "The snapshot does not say which of the %lld rows of time %s in the step table %s is its own (it has no "
        "StepTableRowsAtTime, as snapshots written before it was kept have none, and the run wrote no row at every "
        "step to place it by its ActiveStep): all of them are kept, and the rows this run writes at that time "
        "follow them.",
        rows.most, time.c_str(), name.c_str()));
    return INT_MAX;
}

// Reads the whole numbers of a line given in pieces (a number may run across two), one by one,
// to `each(value)`; a word without digits ("CloneID") gives none.
class LineNumbers {
public:
    template <class Each>
    void Take(std::string_view piece, bool ends, Each&& each)
    {
        for (const char ch : piece) {
            if (IsDigit(ch)) {
                m_value = std::min(m_value * 10 + (ch - '0'), kLargest);
                m_digits = true;
                continue;
            }
            if (m_digits) each(m_negative ? -m_value : m_value);
            m_value = 0;
            m_digits = false;
            m_negative = ch == '-';
        }
        if (!ends) return;
        if (m_digits) each(m_negative ? -m_value : m_value);
        m_value = 0;
        m_digits = m_negative = false;
    }

private:
    static constexpr long long kLargest = std::numeric_limits<long long>::max() / 20;
    long long m_value = 0;
    bool m_digits = false, m_negative = false;
};

// The lines of divisions after the model's state in its mitosis files. Each division writes two
// history lines and one line of the clone file (after its two header lines) with every clone's
// cell count, one more cell than the line before. The model's clone table holds the counts of its
// state, so the count lines that add up to more cells are later divisions'. A model without one
// (a snapshot written before it was kept, or before the run's first division) is placed by its
// cells: each clone of the header has as many cells as the count line of its state gives (one
// each before any division), and the counts only grow, so the lines that match are one block.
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
    const bool tabled = !c.m_CloneRows.empty();
    long long cells = 0;
    for (const ControlParameters::CloneRow& row : c.m_CloneRows) cells += row.cells;
    // Without a clone table: the cells of each clone the model holds.
    std::map<long long, long long> cellsOfClone;
    if (!tabled)
        for (const auto& [id, element] : model.m_Elements)
            if (const Cell2D* cell = korvo::DownCast<const Cell2D>(element.get())) ++cellsOfClone[cell->m_Clone];
    std::vector<long long> expected;   // of each clone of the header, in its order
    std::vector<long long> ids, sides;  // the header's
    long long lines = 0, kept = 0, sum = 0, lastMatch = -1;
    bool past = false, matches = true;
    std::size_t at = 0;
    LineNumbers numbers;
    std::string why = korvo::ReadInputPieces(clone, [&](std::size_t line, std::string_view piece, bool ends) {
        numbers.Take(piece, ends, [&](long long value) {
            if (line == 0) {
                const auto found = cellsOfClone.find(value);
                expected.push_back(found == cellsOfClone.end() ? 0 : found->second);
                ids.push_back(value);
                return;
            }
            if (line == 1) {
                sides.push_back(value);
                return;
            }
            sum = std::min(sum + value, std::numeric_limits<long long>::max() / 2);
            matches = matches && at < expected.size() && expected[at] == value;
            ++at;
        });
        if (!ends) return true;
        ++lines;
        if (tabled) {
            if (!past && (line < 2 || sum <= cells)) kept = static_cast<long long>(line) + 1;
            else if (line >= 2) past = true;
        } else if (line >= 1) {
            // The header's state: one cell each.
            if (line == 1) matches = std::all_of(expected.begin(), expected.end(), [](long long n) { return n == 1; });
            if (matches && at == (line == 1 ? 0 : expected.size())) lastMatch = static_cast<long long>(line);
        }
        sum = 0;
        at = 0;
        matches = true;
        return true;
    });
    if (!why.empty()) {
        later.refused = "the mitosis file " + why;
        return;
    }
    if (!tabled) {
        if (lastMatch >= 0) {
            kept = lastMatch + 1;
            const auto narrow = [](long long v) {
                return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), INT_MAX));
            };
            if (lastMatch >= 2)
                for (std::size_t k = 0; k < ids.size(); ++k)
                    later.cloneRows.push_back({narrow(ids[k]), k < sides.size() ? narrow(sides[k]) : 0, narrow(expected[k])});
        } else {
            kept = lines;
            if (lines > 2)
                later.notes.push_back(korvo::Format(
                    "The snapshot does not say how many of the %lld divisions in %s came before it (it has no "
                    "CloneTable, as snapshots written before it was kept have none), and the cells of its clones "
                    "match none of the file's count lines: the lines of all of them are kept, and the divisions this "
                    "run makes follow them.",
                    lines - 2, korvo::PathFileName(clone).c_str()));
        }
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

// What keeps the later outputs from being replaced, looked at before any of them is touched: what
// is blocked, a file to remove or write again, or one the run adds to or replaces, that is no
// regular file, leads to the model file or that this user may not write, and a folder this user
// may not change; each name with what it is.
std::vector<std::pair<std::string, std::string>> CannotReplace(const LaterRunOutputs& later, const CMekonData& model)
{
    const ControlParameters& c = model.m_Controls;
    std::vector<std::pair<std::string, std::string>> cannot = later.blocked;
    std::vector<std::string> folders;
    const auto folderOf = [&](const std::string& file) {
        const std::string folder = korvo::PathFolder(file);
        const std::string shown = folder.empty() ? std::string(".") : folder;
        if (std::find(folders.begin(), folders.end(), shown) == folders.end()) folders.push_back(shown);
    };
    for (const std::string& file : later.files) folderOf(file);
    for (const std::string& file : later.otherTables) {
        folderOf(file);
        struct stat own {};
        if (::lstat(file.c_str(), &own) == 0 && S_ISREG(own.st_mode) && !MayWrite(file))
            cannot.emplace_back(korvo::PathFileName(file), kReadOnly);
    }
    // The files the run writes again or adds to: the step table and the mitosis files (cut back
    // here, or added to by the run), the restart model.
    const std::string base = model.RunFileBase();
    std::vector<std::string> kept = {base + ".xls"};
    if (c.m_OutputMitosisFiles) {
        kept.push_back(base + "MitosisHistory.txt");
        kept.push_back(base + "MitosisClone.txt");
    }
    if (c.m_RestartEvery != -1) kept.push_back(RestartModelPath(model.m_FileName, c.m_RestartFile));
    const std::string modelFile = korvo::FileNameLeadsTo(model.m_FileName);
    for (const std::string& file : kept) {
        struct stat own {};
        if (::lstat(file.c_str(), &own) != 0) continue;
        folderOf(file);
        const std::string name = korvo::PathFileName(file);
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) continue;   // a link whose file the run makes
        if (korvo::FileNameLeadsTo(file) == modelFile)
            cannot.emplace_back(name, "a link to the model file " + korvo::PathFileName(model.m_FileName));
        else if (!S_ISREG(st.st_mode))
            cannot.emplace_back(name, korvo::FileKindText(st.st_mode));
        else if (!MayWrite(file))
            cannot.emplace_back(name, kReadOnly);
    }
    for (const std::string& folder : folders)
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            cannot.emplace_back(folder, "a folder this user may not change");
    return cannot;
}


// What the refusal of a run that would replace the later outputs adds: what stands in the way of
// replacing them, and what the search kept because it could not place it.
std::string Said(const LaterRunOutputs& later, const CMekonData& model)
{
    std::string text;
    if (const auto cannot = CannotReplace(later, model); !cannot.empty())
        text += "Replacing them would be refused as well, for what stands at the names the run would remove or "
                "write: " + ListedByKind(cannot) + ".\n";
    for (const std::string& note : later.notes) text += note + "\n";
    return text;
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
        std::string label;
        if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0) {
            label = TimeLabel(std::string_view(name).substr(stem.size()));
            if (label.empty()) continue;
        } else if (const auto [time, decimals] = GridTableTime(name); decimals >= 0 && c.m_OutputTractionForces) {
            // The traction, velocity and wound tables the run writes as it reaches their times.
            label = korvo::Format("%.*f", decimals, time);
        } else {
            continue;
        }
        if (!Later(label, korvo::Format("%.*f", Decimals(label), start))) continue;
        bool removable = false;
        if (std::string what = Standing(it->path(), model, removable); !what.empty())
            later.blocked.emplace_back(name, std::move(what));
        // The model file itself, or another name of it, is no output of a later step, whatever
        // time its name says (a snapshot whose ActiveTime was set back); a link whose file is
        // not there yet holds none; another model's tables are looked at above.
        if (removable && name.compare(0, stem.size(), stem) == 0)
            found.emplace_back(std::strtod(label.c_str(), nullptr), (given / name).string());
    }
    std::sort(found.begin(), found.end());
    for (auto& [time, name] : found) later.files.push_back(std::move(name));
    std::sort(later.blocked.begin(), later.blocked.end());

    const std::string table = model.RunFileBase() + ".xls";
    if (std::error_code there; fs::exists(table, there)) {
        if (const std::string refused = korvo::InputFileRefusal(table); !refused.empty()) {
            later.refused = "the step table " + refused;
            return later;
        }
        std::string why;
        const StartRows rows = CountStartRows(table, start, why);
        const int rank = why.empty() ? OwnRowRank(model, table, rows, later.notes) : 1;
        if (why.empty() && rows.last > 0) later.startRows = static_cast<int>(std::min<long long>(rank, rows.last));
        LaterRows judge(start, rank);
        if (why.empty())
            why = korvo::ReadLineStarts(table, 64, [&](std::size_t, const std::string& line, bool cut) {
                const std::string time = LineTime(line, cut);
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
        if (later.files.empty() && later.tableRows == 0 && later.laterDivisions == 0) return others + Said(later, model);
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
        replaceOption.empty() ? "" : (", or run it with " + replaceOption + " to replace them").c_str()) + others +
        Said(later, model);
}

std::string RemoveLaterRunOutputs(const LaterRunOutputs& later, const CMekonData& model)
{
    if (const auto cannot = CannotReplace(later, model); !cannot.empty())
        return "the earlier run's later outputs cannot be replaced, for what stands at the names the run would remove "
               "or write: " + ListedByKind(cannot) +
               ". Nothing was removed: move what is named away, or let this user write it, and run again";
    const ControlParameters& c = model.m_Controls;
    // The files written again are written first, each to a temporary file beside it: one that
    // cannot be written leaves every file as it was.
    struct Cut {
        PreparedCut prepared;
        std::string done;   // for the log
    };
    std::vector<Cut> cuts;
    if (later.laterDivisions > 0) {
        const auto cut = [&](const std::string& file, long long kept, const char* what) {
            if (file.empty()) return std::string();
            PreparedCut prepared = PrepareCut(file, [&](std::size_t line) { return static_cast<long long>(line) < kept; });
            if (!prepared.why.empty())
                return korvo::Format("the %s %s could not be written without the lines of later divisions: %s", what,
                                     file.c_str(), prepared.why.c_str());
            cuts.push_back({std::move(prepared),
                            korvo::Format("Left out of the %s %s the lines of the earlier run's %lld division%s after "
                                          "step %d",
                                          what, file.c_str(), later.laterDivisions,
                                          later.laterDivisions == 1 ? "" : "s", c.m_ActiveStep)});
            return std::string();
        };
        if (std::string failed = cut(later.history, later.historyKept, "mitosis history"); !failed.empty())
            return failed + ". Nothing was removed";
        if (std::string failed = cut(later.clone, later.cloneKept, "clone file"); !failed.empty())
            return failed + ". Nothing was removed";
    }
    if (later.tableRows > 0) {
        PreparedCut prepared = PrepareCut(later.table, [&](std::size_t line) {
            return line >= later.laterLines.size() || !later.laterLines[line];
        });
        if (!prepared.why.empty())
            return "the step table " + later.table + " could not be written without its later rows: " + prepared.why +
                   ". Nothing was removed";
        cuts.push_back({std::move(prepared),
                        korvo::Format("Left out of the step table %s the earlier run's %d row%s after step %d "
                                      "(time %.10g)",
                                      later.table.c_str(), later.tableRows, later.tableRows == 1 ? "" : "s",
                                      c.m_ActiveStep, c.m_ActiveTime)});
    }
    // What was changed, for a failure after the first change.
    std::vector<std::string> done;
    const auto failed = [&](const std::string& why) {
        return why + ". Changed before: " + Listed(done, 2) + " (said in the log)";
    };
    for (Cut& cut : cuts) {
        std::error_code ec;
        const std::string& file = cut.prepared.replacement.file;
        if (!korvo::FinishFileReplacement(cut.prepared.replacement, ec)) {
            const std::string why = file + " could not be replaced: " + ec.message();
            return done.empty() ? why + ". Nothing was removed" : failed(why);
        }
        MessageLog::Instance()->Write(cut.done + "\n");
        done.push_back(korvo::PathFileName(file) + " written again without the later lines");
    }
    const auto remove = [&](const std::string& file, const char* what) {
        std::error_code ec;
        if (!fs::remove(file, ec) && ec) {
            const std::string why = std::string(what) + " " + file + " could not be removed (" + ec.message() + ")";
            return done.empty() ? why + ". Nothing was removed" : failed(why);
        }
        MessageLog::Instance()->Write("Removed " + std::string(what) + " " + file + "\n");
        done.push_back(korvo::PathFileName(file) + " removed");
        return std::string();
    };
    for (const std::string& file : later.files)
        if (std::string why = remove(file, "the earlier run's later output"); !why.empty()) return why;
    for (const std::string& file : later.otherTables)
        if (std::string why = remove(file, "another model's table"); !why.empty()) return why;
    return "";
}
