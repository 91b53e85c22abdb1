#include "digitizing/FGrid.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <cstdio>
#include <sstream>

#include "digitizing/TextFiles.h"
#include "platform/InputFile.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

namespace {

std::string G(double v) { return korvo::Format("%g", v); }

std::string Colour(int r, int g, int b) { return korvo::Format("(%d,%d,%d)", r, g, b); }

// The feature point ids of a line or button record: every word of the rest of its line, in
// order. "" when each is a whole number within the ids' range, else why not: a word that is
// none would cut the list short, and an id past the range would be saved as another point's.
std::string IdsOf(const std::string& line, std::vector<int>& ids) {
    ids.clear();
    std::string text = line;
    korvo::WordReader reader(text);
    std::string word;
    while (reader.Word(word)) {
        std::size_t digits = word[0] == '+' || word[0] == '-' ? 1 : 0;
        bool whole = digits < word.size();
        for (std::size_t k = digits; k < word.size() && whole; ++k) whole = word[k] >= '0' && word[k] <= '9';
        char* end = nullptr;
        errno = 0;
        const long long id = whole ? std::strtoll(word.c_str(), &end, 10) : 0;
        if (!whole || errno == ERANGE || id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max())
            return korvo::Format("\"%s\" is no feature point id (a whole number from %d to %d)", word.c_str(),
                                 std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        ids.push_back(static_cast<int>(id));
    }
    return {};
}

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Single precision, as the settings dialog keeps widths and sizes: nan, inf and 1e308 are
// refused there (they were written back as "nan" and "inf").
bool FitsFloat(double v) { return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max(); }

// Area coordinates place a point as a vertex plus s and t times two sides, in single
// precision: far beyond the triangle the position is no number.
constexpr double kLargestAreaCoordinate = 1e9;
bool FiniteCoordinate(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestAreaCoordinate; }

bool IsWholeNumber(const std::string& word) {
    if (word.empty()) return false;
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0';
}

// The first line before any section head that reads as a record: a point record begins with
// its id (a number); a line or button record is a name and one or two numbers before its
// colour "(r,g,b)". 0 when there is none (comment words are passed over).
int RecordLineBeforeHeads(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            if (word.rfind("##", 0) == 0) return 0;
            w.push_back(word);
        }
        if (w.empty()) continue;
        if (IsWholeNumber(w[0])) return number;
        for (std::size_t k = 2; k < w.size() && k <= 3; ++k)
            if (w[k].front() == '(' && IsWholeNumber(w[k - 1])) return number;
    }
    return 0;
}

}  // namespace

void FGrid::Clear() {
    m_points.clear();
    m_lines.clear();
    m_buttons.clear();
}

int FGrid::GetNextPointID() const {
    int largest = 0;
    for (const AreaCoord2D& p : m_points) largest = std::max(largest, p.iden);
    return largest + 1;
}

std::string FGrid::FileText() const {
    std::string s = "##Points\r\n";
    for (const AreaCoord2D& p : m_points)
        s += korvo::Format("%d\t", p.iden) + G(p.s) + "\t" + G(p.t) +
             korvo::Format("\t%u\t%u\t%u\r\n", p.m_vertex0, p.m_vertex1, p.m_vertex2);
    s += "\r\n##Lines\r\n";
    for (const FGridLine& l : m_lines) {
        s += l.name + "\t" + G(l.width) + "\t" + Colour(l.red, l.green, l.blue) + "\t";
        for (const int id : l.ids) s += korvo::Format(" %d", id);
        s += "\r\n";
    }
    s += "\r\n##Buttons\r\n";
    for (const FGridButton& b : m_buttons) {
        s += b.name + "\t" + G(b.size) + "\t" + G(b.height) + "\t" + Colour(b.red, b.green, b.blue) + "\t";
        for (const int id : b.ids) s += korvo::Format(" %d", id);
        s += "\r\n";
    }
    return s;
}

int FGrid::WriteFile(const std::string& path) {
    // The cause is told with the name: a name refused (a link onto a document's image, say)
    // says why.
    const korvo::WriteFileResult written =
        path.empty() ? korvo::WriteFileResult{} : korvo::WriteFileReplacing(path, FileText(), true);
    if (!written) {
        m_lastError = path.empty() ? std::string("Cannot open output file: ") : korvo::OutputFileMessage(path, written);
        korvo::AppPrompts().Message(m_lastError, korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return 0;
    }
    m_lastError.clear();
    return 1;
}

int FGrid::ReadFile(const std::string& path) {
    std::string text, why;
    if (path.empty() || !korvo::ReadWholeFile(path, text, &why, "feature grid file")) {
        // A name that is no regular file (a named pipe would hold the window for ever), a file
        // larger than any grid or one there is not the memory for is told as such; any other
        // failure names the file, as it always has.
        const std::string refused = korvo::InputFileRefusal(path, korvo::kLargestTextFile, "feature grid file");
        const bool told = !refused.empty() || why.find("not enough memory") != std::string::npos;
        m_lastError = korvo::Format("Cannot open input file: %s",
                                    (!refused.empty() ? refused : told ? why : path).c_str());
        korvo::AppPrompts().Message(m_lastError, korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return 0;
    }
    return ReadText(text, path);
}

int FGrid::ReadText(const std::string& text, const std::string& source) {
    m_lastError.clear();
    m_warnings.clear();
    korvo::WordReader in(text);
    enum class Section { None, Points, Lines, Buttons } section = Section::None;
    // A record's damage is named by the line the record begins on (a value missing at its end
    // has the reader on the next line already).
    int recordLine = 0;
    const auto fail = [&](const std::string& what) {
        m_lastError = korvo::Format("%s, line %d: %s", source.c_str(), recordLine ? recordLine : in.Line(), what.c_str());
        return 0;
    };
    // A colour "(r,g,b)": a character before each number and one after the last, all on the
    // record's line, each of 0 to 255. A separator that belongs to a number, or one on the
    // next line, means a number is missing ("(255,0)" took the first id as its blue).
    const auto colour = [&](std::int16_t& r, std::int16_t& g, std::int16_t& b) {
        const int line = in.Line();
        const auto separator = [&] {
            char c;
            return in.Char(c) && in.Line() == line && !IsNumberChar(c);
        };
        long long v[3];
        for (long long& value : v)
            if (!separator() || !in.Int(value) || in.Line() != line || value < 0 || value > 255) return false;
        if (!separator()) return false;
        r = static_cast<std::int16_t>(v[0]);
        g = static_cast<std::int16_t>(v[1]);
        b = static_cast<std::int16_t>(v[2]);
        return true;
    };
    // A width, size or height as the settings dialog takes it: a number within single precision.
    const auto size = [&](float& field) {
        double v;
        if (!in.Double(v) || !FitsFloat(v)) return false;
        field = static_cast<float>(v);
        return true;
    };
    // Before the first section head a comment word or line is passed over, but a line that
    // reads as a record (its head damaged, say "#Points") is damage: passed over, it left an
    // empty grid that the next save wrote over the file.
    if (const int damaged = RecordLineBeforeHeads(text); damaged > 0) {
        m_lastError = korvo::Format("%s, line %d: a record before any section head (##Points, ##Lines or ##Buttons); "
                                    "is the head above it damaged?",
                                    source.c_str(), damaged);
        return 0;
    }
    std::string word;
    bool sections = false;
    // Lines and button sets name points by id: two points of one id would leave them naming
    // either. The line each id was first read on.
    std::map<int, int> pointLines;
    // The line each line and button set of the grid was read from.
    std::vector<int> lineRecords, buttonRecords;
    // Ids of lines and button sets that name no feature point (a point deleted after the line was
    // drawn) and a point a line names again straight after itself (a second click on it) are
    // kept as read, as the grid's own saves write them, but told with their line: the sections
    // may come in any order, so this waits for all points. Reading appends: the points the grid
    // held before count, and only this file's lines and sets are told.
    const std::size_t linesBefore = m_lines.size(), buttonsBefore = m_buttons.size();
    const auto tellStrayIds = [&] {
        for (const AreaCoord2D& p : m_points) pointLines.emplace(p.iden, 0);
        const auto tell = [&](const std::vector<int>& ids, int line, const std::string& what, bool joined) {
            std::string unknown;
            int count = 0, repeated = 0;
            for (std::size_t k = 0; k < ids.size(); ++k) {
                if (!pointLines.count(ids[k]) && unknown.find(" " + std::to_string(ids[k]) + ",") == std::string::npos) {
                    unknown += " " + std::to_string(ids[k]) + ",";
                    ++count;
                } else if (joined && k > 0 && ids[k] == ids[k - 1]) {
                    ++repeated;
                }
            }
            if (count > 0) {
                unknown.pop_back();
                m_warnings.push_back(korvo::Format("%s, line %d: %s names %s%s, which the file does not hold: it is "
                                                   "drawn without %s",
                                                   source.c_str(), line, what.c_str(),
                                                   count == 1 ? "feature point" : "feature points", unknown.c_str(),
                                                   count == 1 ? "it" : "them"));
            }
            if (repeated > 0)
                m_warnings.push_back(korvo::Format("%s, line %d: %s names a feature point again straight after itself "
                                                   "(%d time%s): a joint of no length",
                                                   source.c_str(), line, what.c_str(), repeated, repeated == 1 ? "" : "s"));
        };
        for (std::size_t k = 0; k < lineRecords.size() && linesBefore + k < m_lines.size(); ++k)
            tell(m_lines[linesBefore + k].ids, lineRecords[k], "feature line " + m_lines[linesBefore + k].name, true);
        for (std::size_t k = 0; k < buttonRecords.size() && buttonsBefore + k < m_buttons.size(); ++k)
            tell(m_buttons[buttonsBefore + k].ids, buttonRecords[k], "button set " + m_buttons[buttonsBefore + k].name,
                 false);
    };
    while (in.Word(word)) {
        recordLine = in.Line();
        if (word.rfind("##", 0) == 0) {
            sections = true;
            if (word == "##Points") section = Section::Points;
            else if (word == "##Lines") section = Section::Lines;
            else if (word == "##Buttons") section = Section::Buttons;
            else {
                std::printf("Unknown ## in feature grid file\n");
                std::fflush(stdout);
                return fail("Unknown ## in feature grid file: " + word);
            }
            continue;
        }
        switch (section) {
        case Section::None:
            break;   // words before the first section head are passed over
        case Section::Points: {
            AreaCoord2D p;
            // The id is the word's leading integer; a word without one is no id (it was read
            // as 0, a second point 0 beside any other).
            char* end = nullptr;
            errno = 0;
            const long long id = std::strtoll(word.c_str(), &end, 10);
            // The whole word: "5abc" was read as the id 5 and saved back as "5".
            if (end == word.c_str() || *end != '\0' || errno == ERANGE || id < std::numeric_limits<int>::min() ||
                id > std::numeric_limits<int>::max())
                return fail("\"" + word + "\" is no feature point id (a whole number)");
            p.iden = static_cast<int>(id);
            // A point is one line: a value missing at its end is damage of this record (read on,
            // the next record's id became its third vertex and every later record slipped), and
            // words after the sixth value are a remark that is dropped (read on, a trailing
            // remark ended the file's reading, and the next save wrote the rest away).
            long long v[3];
            const auto onLine = [&] { return in.Line() == recordLine; };
            if (!in.Double(p.s) || !onLine() || !in.Double(p.t) || !onLine() || !in.Int(v[0]) || !onLine() ||
                !in.Int(v[1]) || !onLine() || !in.Int(v[2]) || !onLine())
                return fail("a feature point needs s, t and three vertex ids on its line");
            in.RestOfLine();
            if (!FiniteCoordinate(p.s) || !FiniteCoordinate(p.t))
                return fail(korvo::Format("feature point %d: s and t must be finite numbers of at most %g in size",
                                          p.iden, kLargestAreaCoordinate));
            // Vertex ids are mesh point ids: 0 up to the largest int (-1 was saved back as
            // 4294967295).
            for (const long long vertex : v)
                if (vertex < 0 || vertex > std::numeric_limits<int>::max())
                    return fail(korvo::Format("feature point %d: the vertex id %lld is no mesh point id (0 to %d)",
                                              p.iden, vertex, std::numeric_limits<int>::max()));
            p.m_vertex0 = static_cast<std::uint32_t>(v[0]);
            p.m_vertex1 = static_cast<std::uint32_t>(v[1]);
            p.m_vertex2 = static_cast<std::uint32_t>(v[2]);
            if (const auto [at, added] = pointLines.emplace(p.iden, recordLine); !added)
                return fail(korvo::Format("feature point %d repeats the id of the point of line %d", p.iden, at->second));
            m_points.push_back(p);
            break;
        }
        case Section::Lines: {
            FGridLine l;
            l.name = word;
            if (!size(l.width) || !colour(l.red, l.green, l.blue))
                return fail("a feature line needs a width (a number within +-3.4e+38) and a colour (r,g,b) of 0 to "
                            "255 each");
            if (const std::string why = IdsOf(in.RestOfLine(), l.ids); !why.empty())
                return fail("feature line " + l.name + ": " + why);
            m_lines.push_back(l);
            lineRecords.push_back(recordLine);
            break;
        }
        case Section::Buttons: {
            FGridButton b;
            b.name = word;
            if (!size(b.size) || !size(b.height) || !colour(b.red, b.green, b.blue))
                return fail("a button set needs a size and a height (numbers within +-3.4e+38) and a colour (r,g,b) "
                            "of 0 to 255 each");
            if (const std::string why = IdsOf(in.RestOfLine(), b.ids); !why.empty())
                return fail("button set " + b.name + ": " + why);
            m_buttons.push_back(b);
            buttonRecords.push_back(recordLine);
            break;
        }
        }
    }
    // A feature grid file always has its section heads: a file without any (empty, or not a
    // feature grid at all) is refused rather than read as an empty grid.
    if (!sections) {
        m_lastError = source + ": not a feature grid file (it has no ##Points, ##Lines or ##Buttons section)";
        return 0;
    }
    tellStrayIds();
    return 1;
}
