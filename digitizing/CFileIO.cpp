#include "digitizing/CFileIO.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string_view>

#include "digitizing/TextFiles.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "platform/Prompts.h"

int CFileIO::ReadTissueFile(const std::string& path, std::vector<CTissueAVIData>& list) {
    m_lastError.clear();
    std::string text;
    if (!korvo::ReadWholeFile(path, text, &m_lastError, "tissue file")) return 0;
    korvo::WordReader in(text);
    std::string word;
    while (in.Word(word) && word != "BEGIN_FILE") {
    }
    if (word != "BEGIN_FILE") {
        // The rows follow the keyword: without it there is no row to read, and the user is told
        // why the list stays as it was.
        m_lastError = korvo::Format("%s: the file holds no \"BEGIN_FILE\", after which the rows (name filter, start "
                                    "time, end time) come; nothing was read",
                                    path.c_str());
        return 1;
    }
    while (!in.AtEnd()) {
        CTissueAVIData entry;
        long long start = 0, end = 0;
        const int line = in.Line();
        if (!in.Word(entry.m_nameFilter) || !in.Int(start) || !in.Int(end)) {
            // Added to the rows passed over before, which are named too.
            if (!m_lastError.empty()) m_lastError += "\n";
            m_lastError += korvo::Format("%s, line %d: a name filter, a start time and an end time were expected",
                                         path.c_str(), line);
            return 1;
        }
        // Times are whole numbers as the dialog's "Add" takes them (a negative start too, which
        // takes every image number from 0, and an end before the start); beyond int they are
        // no time.
        if (start < std::numeric_limits<int>::min() || end < std::numeric_limits<int>::min() ||
            start > std::numeric_limits<int>::max() || end > std::numeric_limits<int>::max()) {
            // One row of impossible times costs that row only: the rows after it are read on.
            if (!m_lastError.empty()) m_lastError += "\n";
            m_lastError += korvo::Format("%s, line %d: a time lies beyond the image numbers (-2147483648 to "
                                         "2147483647) (%s %lld %lld); this row is not read",
                                         path.c_str(), line, entry.m_nameFilter.c_str(), start, end);
            continue;
        }
        // A range that ends before it starts is kept as typed rows are; the user is told that it
        // takes no image.
        if (end < start) {
            if (!m_lastError.empty()) m_lastError += "\n";
            m_lastError += korvo::Format("%s, line %d: the end time lies before the start time (%s %lld %lld); the row "
                                         "is kept, and takes no image",
                                         path.c_str(), line, entry.m_nameFilter.c_str(), start, end);
        }
        entry.m_startTime = static_cast<int>(start);
        entry.m_endTime = static_cast<int>(end);
        list.push_back(entry);
    }
    return 1;
}

namespace {

// The lines of a text, CR LF or LF ended, of any length; no line after the last line end.
std::vector<std::string_view> SplitLines(const std::string& text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        if (stop > pos && text[stop - 1] == '\r') --stop;
        lines.emplace_back(text.data() + pos, stop - pos);
        pos = end + 1;
    }
    return lines;
}

// The numbers at the start of a line in order, up to its end or the first word that is no number
// (with `finiteOnly`, no finite number); and in `stoppedAt`, when given, the word where the
// reading stopped before the line's end ("" when the line was used up): the whole word, so that
// "9um" shows as itself.
std::vector<double> LeadingNumbers(std::string_view line, std::string* stoppedAt = nullptr, bool finiteOnly = true) {
    std::vector<double> values;
    const std::string copy(line);
    const char* p = copy.c_str();
    while (true) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p || (finiteOnly && !std::isfinite(v))) break;
        values.push_back(v);
        p = end;
    }
    if (stoppedAt == nullptr) return values;
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t at = static_cast<std::size_t>(p - copy.c_str());
    while (at < copy.size() && space(copy[at])) ++at;
    if (at < copy.size()) {
        std::size_t from = at;
        while (from > 0 && !space(copy[from - 1])) --from;
        std::size_t to = at;
        while (to < copy.size() && !space(copy[to])) ++to;
        *stoppedAt = copy.substr(from, to - from);
    }
    return values;
}

}  // namespace

int CFileIO::ReadTractionFile(const std::string& path, int rows, int columns, matrixT<double>& grid,
                              double& minValue, double& maxValue, std::vector<std::string>* notes) {
    m_lastError.clear();
    std::string text;
    if (!korvo::ReadWholeFile(path, text, &m_lastError, "traction file")) return 0;
    const std::size_t nr = rows > 0 ? static_cast<std::size_t>(rows) : 0;
    const std::size_t nc = columns > 0 ? static_cast<std::size_t>(columns) : 0;
    grid.Null(nr, nc);
    std::size_t i = 0, j = 0;
    bool any = false;
    int number = 0, read = 0;
    // The first line of each kind the reader passes over in part, and how many more there are.
    struct Remark {
        int line = 0, more = 0;
        std::string text;
        void Add(int at, const std::string& said) {
            if (line == 0) line = at, text = said;
            else ++more;
        }
    } wordsAfter, wordsOnly, pastGrid;
    const std::vector<std::string_view> lines = SplitLines(text);
    for (const std::string_view line : lines) {
        ++number;
        std::string stoppedAt;
        // "nan" and "inf" are no numbers to a stream: they end the line's numbers, so no cell
        // and neither bound is taken from them (a first "nan" made both bounds nan).
        const std::vector<double> values = LeadingNumbers(line, &stoppedAt);
        if (j >= nc || nr == 0) {
            if (!values.empty()) pastGrid.Add(number, "");
            continue;
        }
        if (!stoppedAt.empty()) {
            const std::string word = "\"" + korvo::ShownWord(stoppedAt) + "\"";
            if (values.empty()) wordsOnly.Add(number, word + " is no number; the line fills no cell");
            else wordsAfter.Add(number, "the reading stops at " + word + "; the line's last number before it, " +
                                            korvo::Format("%g", values.back()) + ", is taken");
        }
        if (values.empty()) continue;   // a blank line fills no cell
        const double v = values.back();
        grid(i, j) = v;
        ++read;
        if (!any) minValue = maxValue = v;
        else {
            if (v < minValue) minValue = v;
            if (v > maxValue) maxValue = v;
        }
        any = true;
        if (i + 1 == nr) {
            ++j;
            i = 0;
        } else {
            ++i;
        }
    }
    if (!any) m_lastError = korvo::Format("%s: the traction file is empty (no number read)", path.c_str());
    if (notes && any) {
        auto say = [&](const Remark& r, const std::string& text) {
            if (r.line == 0) return;
            std::string line = korvo::Format("%s line %d: ", path.c_str(), r.line) + text;
            if (r.more > 0) line += korvo::Format(" (and %d more line%s like it)", r.more, r.more == 1 ? "" : "s");
            notes->push_back(line);
        };
        say(wordsOnly, wordsOnly.text);
        say(wordsAfter, wordsAfter.text);
        const std::size_t wanted = nr * nc;
        if (static_cast<std::size_t>(read) < wanted)
            notes->push_back(korvo::Format("%s line %d: the file ends after %d values; %d x %d = %zu are wanted; the "
                                           "other cells are 0",
                                           path.c_str(), number + 1, read, rows, columns, wanted));
        if (pastGrid.line != 0)
            notes->push_back(korvo::Format("%s line %d: more than %d x %d values; this line and those after it are "
                                           "not read",
                                           path.c_str(), pastGrid.line, rows, columns));
    }
    return 1;
}

int CFileIO::ReadKalmanResult(const std::string& path, std::vector<std::vector<double>>& rows) {
    m_lastError.clear();
    std::string text;
    if (!korvo::ReadWholeFile(path, text, &m_lastError, "result table")) return 0;
    for (const std::string_view line : SplitLines(text)) rows.push_back(LeadingNumbers(line, nullptr, false));
    return 1;
}

// --- Time-series tables ---

namespace {

std::string G(double v) { return korvo::Format("%g", v); }
std::string U(int id) { return korvo::Format("%u", static_cast<unsigned>(id)); }
// "," and the number, appended without a temporary string (these tables run to millions of
// cells).
void AppendG(std::string& s, double v) {
    char buffer[40];
    const int n = std::snprintf(buffer, sizeof buffer, ",%g", v);
    s.append(buffer, static_cast<std::size_t>(n));
}

// Ids ordered as unsigned numbers.
struct UnsignedLess {
    bool operator()(int a, int b) const { return static_cast<unsigned>(a) < static_cast<unsigned>(b); }
};
using IdSet = std::set<int, UnsignedLess>;

// A column table: "Time" and each id's header cells, then per record its time and each id's
// cells (or the empty cells).
template <class Ids, class Header, class Cells>
std::string ColumnTable(const std::vector<CCSVOData>& records, Ids ids, Header header, Cells cells,
                        const char* emptyCells) {
    IdSet all;
    for (const CCSVOData& r : records) ids(r.mesh, all);
    std::string s = "Time";
    for (int id : all) s += header(id);
    s += "\r\n";
    for (const CCSVOData& r : records) {
        s += G(r.time);
        for (int id : all)
            if (!cells(r.mesh, id, s)) s += emptyCells;
        s += "\r\n";
    }
    return s;
}

}  // namespace

std::string CFileIO::TrackedPointsText(const std::vector<CExcelTrackData>& records) {
    std::string s = "FileName\tTime\t";
    if (!records.empty())
        for (const ZPoint& p : records.front().points) s += "X" + U(p.iden) + "\tY" + U(p.iden) + "\t";
    s += "\r\n";
    for (const CExcelTrackData& r : records) {
        s += r.name + "\t" + G(r.time) + "\t";
        for (const ZPoint& p : r.points) s += G(p.x) + "\t" + G(p.y) + "\t";
        s += "\r\n";
    }
    return s;
}

std::string CFileIO::PointsCSVText(const std::vector<CCSVOData>& records) {
    return ColumnTable(
        records, [](const objectdata& m, IdSet& ids) { for (const auto& [id, p] : m.m_points) ids.insert(id); },
        [](int id) { return "," + U(id) + "X," + U(id) + "Y"; },
        [](const objectdata& m, int id, std::string& c) {
            const auto it = m.m_points.find(id);
            if (it == m.m_points.end()) return false;
            AppendG(c, it->second.x);
            AppendG(c, it->second.y);
            return true;
        },
        ", , ");
}

std::string CFileIO::PolygonsCSVText(const std::vector<CCSVOData>& records) {
    // Each mesh's polygons by id (the first of an id counts), so a lookup is not a walk of
    // the list.
    std::map<const objectdata*, std::map<int, const ZPoly*>> byId;
    for (const CCSVOData& r : records)
        for (const ZPoly& poly : r.mesh.m_polygons) byId[&r.mesh].emplace(poly.id, &poly);
    return ColumnTable(
        records, [](const objectdata& m, IdSet& ids) { for (const ZPoly& p : m.m_polygons) ids.insert(p.id); },
        [](int id) { return "," + U(id) + "Area"; },
        [&byId](const objectdata& m, int id, std::string& c) {
            const auto& polygons = byId[&m];
            const auto it = polygons.find(id);
            if (it == polygons.end()) return false;
            AppendG(c, it->second->area);
            return true;
        },
        ", ");
}

std::string CFileIO::EdgesCSVText(const std::vector<CCSVOData>& records) {
    return ColumnTable(
        records, [](const objectdata& m, IdSet& ids) { for (const auto& [id, e] : m.m_edges) ids.insert(id); },
        [](int id) { return "," + U(id) + "Length"; },
        [](const objectdata& m, int id, std::string& c) {
            const auto it = m.m_edges.find(id);
            if (it == m.m_edges.end()) return false;
            // An edge whose end point is gone has no length: its cells stay empty.
            const auto a = m.m_points.find(it->second.first), b = m.m_points.find(it->second.second);
            if (a == m.m_points.end() || b == m.m_points.end()) return false;
            AppendG(c, a->second.DistanceTo(b->second));
            return true;
        },
        ", ");
}

std::string CFileIO::ApicalBasalNodesCSVText(const std::vector<CCSVOData>& records, bool apical) {
    const int home = apical ? 5 : 6;
    IdSet ids;
    for (const CCSVOData& r : records)
        for (const auto& [id, p] : r.mesh.m_points)
            if (p.home == home) ids.insert(id);
    std::string s = apical ? "ApicalNodes\r\n" : "BasalNodes\r\n";
    for (int id : ids) s += U(id) + "\r\n";
    return s;
}

bool CFileIO::WriteText(const std::string& path, const std::string& text) {
    // A file that opened but could not be filled (a full disk) is not one that could not be
    // opened: the cause is named either way.
    const korvo::WriteFileResult written = path.empty() ? korvo::WriteFileResult{} : korvo::WriteFileReplacing(path, text, true);
    if (!written) {
        m_lastError = path.empty() ? "Cannot open output file: " : korvo::OutputFileMessage(path, written);
        return false;
    }
    m_lastError.clear();
    return true;
}

bool CFileIO::WriteTrackedPointsTable(const std::string& path, const std::vector<CExcelTrackData>& records) {
    return WriteText(path, TrackedPointsText(records));
}
bool CFileIO::WritePointsCSVAllImages(const std::string& path, const std::vector<CCSVOData>& records) {
    return WriteText(path, PointsCSVText(records));
}
bool CFileIO::WritePolygonsCSVAllImages(const std::string& path, const std::vector<CCSVOData>& records) {
    return WriteText(path, PolygonsCSVText(records));
}
bool CFileIO::WriteEdgesCSVAllImages(const std::string& path, const std::vector<CCSVOData>& records) {
    return WriteText(path, EdgesCSVText(records));
}
bool CFileIO::WriteApicalBasalNodesCSVAllImages(const std::string& path, const std::vector<CCSVOData>& records,
                                                bool apical) {
    return WriteText(path, ApicalBasalNodesCSVText(records, apical));
}

std::string CFileIO::LayerFileText(const LayerMap& layers, const std::string& imageName) {
    const auto g = [](double v) { return korvo::Format("%g", v); };
    std::string s = "BEGIN_FILE\t" + imageName + "\r\n";
    for (const auto& [id, layer] : layers) {
        if (!layer) continue;
        const std::uint32_t c = layer->m_colour;
        s += korvo::Format("BEGIN_LAYER\t%u\t(%u,%u,%u)\t%d\t%d\t%d\r\n", static_cast<unsigned>(id), c & 255u,
                           (c >> 8) & 255u, (c >> 16) & 255u, layer->m_lineWidth, layer->m_vertexSize,
                           layer->m_closed ? 1 : 0);
        for (std::size_t i = 0; i < layer->m_points.size(); ++i) {
            const int pointId = i < layer->m_pointIds.size() ? layer->m_pointIds[i] : -1;
            s += korvo::Format("%d\t", pointId) + g(layer->m_points[i].X()) + "\t" + g(layer->m_points[i].Y()) + "\r\n";
        }
        for (std::size_t i = 0; i < layer->m_lines.size(); ++i) {
            const LayerLine& l = layer->m_lines[i];
            s += korvo::Format("\tBEGIN_LINE\t%zu\t", i) + g(l.x) + "\t" + g(l.y) + "\t" + g(l.dx) + "\t" + g(l.dy) + "\r\n";
        }
        for (std::size_t i = 0; i < layer->m_circles.size(); ++i) {
            const LayerCircle& c2 = layer->m_circles[i];
            s += korvo::Format("\tBEGIN_CIRCLE\t%zu\t", i) + g(c2.x) + "\t" + g(c2.y) + "\t" + g(c2.r) + "\r\n";
        }
    }
    return s;
}

int CFileIO::WriteLayerData(const std::string& path, const LayerMap& layers, const std::string& imageName) {
    if (!korvo::WriteFileAtomically(path, LayerFileText(layers, imageName))) {
        m_lastError = korvo::Format("Cannot open output file: %s", path.c_str());
        korvo::AppPrompts().Message(m_lastError, korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return 0;
    }
    m_lastError.clear();
    return 1;
}

int CFileIO::ReadLayerData(const std::string& path, LayerMap& layers) {
    m_lastError.clear();
    std::string text;
    if (!korvo::ReadWholeFile(path, text, &m_lastError, "layer file")) return 0;
    korvo::WordReader in(text);
    const auto stop = [&](const std::string& what) {
        m_lastError = korvo::Format("%s, line %d: %s", path.c_str(), in.Line(), what.c_str());
        return 1;
    };
    std::string word;
    while (in.Word(word) && word != "BEGIN_FILE") {
    }
    // Every layer file starts its layers with BEGIN_FILE: a file without one (empty, or not a
    // layer file at all) is refused rather than read as one of no layers.
    if (word != "BEGIN_FILE") {
        m_lastError = path + ": not a layer file (it has no BEGIN_FILE line)";
        return 1;
    }
    in.RestOfLine();   // the image's name, blanks and all
    if (!in.Word(word)) return 1;
    while (true) {
        if (word != "BEGIN_LAYER") return stop("expected BEGIN_LAYER, found \"" + word + "\"");
        long long id, r, g, b, width, size, closed;
        char c;
        if (!in.Int(id) || id < 0 || !in.Char(c) || !in.Int(r) || !in.Char(c) || !in.Int(g) || !in.Char(c) ||
            !in.Int(b) || !in.Char(c) || !in.Int(width) || !in.Int(size) || !in.Int(closed))
            return stop("a layer head needs an id, a colour (r,g,b), a line width, a vertex size and 0 or 1");
        auto layer = std::make_unique<CLayerData>();
        layer->m_colour = static_cast<std::uint32_t>(r & 255) | static_cast<std::uint32_t>(g & 255) << 8 |
                          static_cast<std::uint32_t>(b & 255) << 16;
        layer->m_lineWidth = static_cast<int>(width);
        layer->m_vertexSize = static_cast<int>(size);
        layer->m_closed = closed != 0;
        // A damaged record ends reading; the layer read up to it is kept.
        const auto keepAndStop = [&](const std::string& what) {
            layers.emplace(static_cast<int>(static_cast<unsigned>(id)), std::move(layer));
            return stop(what);
        };
        bool more = in.Word(word);
        for (; more && word.rfind("BEGIN", 0) != 0; more = in.Word(word)) {
            const char first = word[0];
            const bool integer = (first >= '0' && first <= '9') ||
                                 ((first == '-' || first == '+') && word.size() > 1 && word[1] >= '0' && word[1] <= '9');
            double x, y;
            if (!integer || !in.Double(x) || !in.Double(y))
                return keepAndStop("a point needs an id, x and y, found \"" + word + "\"");
            layer->m_points.emplace_back(static_cast<float>(x), static_cast<float>(y));
            layer->m_pointIds.push_back(std::atoi(word.c_str()));
        }
        for (; more && word == "BEGIN_LINE"; more = in.Word(word)) {
            std::string index;
            LayerLine l;
            if (!in.Word(index) || !in.Double(l.x) || !in.Double(l.y) || !in.Double(l.dx) || !in.Double(l.dy))
                return keepAndStop("a line entry needs an index, x, y, dx and dy");
            layer->m_lines.push_back(l);
        }
        for (; more && word == "BEGIN_CIRCLE"; more = in.Word(word)) {
            std::string index;
            LayerCircle circle;
            if (!in.Word(index) || !in.Double(circle.x) || !in.Double(circle.y) || !in.Double(circle.r))
                return keepAndStop("a circle entry needs an index, x, y and r");
            layer->m_circles.push_back(circle);
        }
        layers.emplace(static_cast<int>(static_cast<unsigned>(id)), std::move(layer));   // the first of one id stays
        if (!more) return 1;
    }
}
