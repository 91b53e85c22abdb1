// The digitisation file (".O") of an image: points, polygons, and the optional structured
// grid, multi-edges, triplets and edges, each under a head line beginning with "## ".
// Lines end in CR LF. Numbers are written as a C++ stream writes them by default: integers
// in decimal, floating point in the general format with six significant digits. The
// reader works word by word and passes over the comment words the writer puts on every
// line; it also reads point lines of an older layout without home mark.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "digitizing/SavedBeside.h"
#include "digitizing/TextFiles.h"
#include "digitizing/objectdata.h"
#include "platform/InputFile.h"
#include "platform/KeptInput.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

namespace fs = std::filesystem;

namespace {

// --- writing ---------------------------------------------------------------------------

class TextOut {
public:
    explicit TextOut(std::string& s) : m_s(s) {}
    TextOut& operator<<(std::string_view v) { m_s.append(v); return *this; }
    TextOut& operator<<(const char* v) { m_s.append(v); return *this; }
    TextOut& operator<<(int v) { return Int(v); }
    TextOut& operator<<(size_t v) { return Int(v); }
    // %g with six significant digits, C locale, as a stream writes a float or double.
    TextOut& operator<<(double v) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
        m_s.append(buf, r.ptr);
        return *this;
    }
    TextOut& operator<<(float v) { return *this << static_cast<double>(v); }
    TextOut& Line() { m_s.append("\r\n"); return *this; }
    // A section's start: a blank line, the head line, then the count and its comment on a line.
    TextOut& Section(const char* head, size_t count, const char* countComment) {
        Line();
        *this << head;
        Line();
        *this << count << countComment;
        return Line();
    }

private:
    template <class T>
    TextOut& Int(T v) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_s.append(buf, r.ptr);
        return *this;
    }
    std::string& m_s;
};

// A triplet's comment ends its line: line breaks inside it would split the record.
std::string OneLine(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// --- reading ---------------------------------------------------------------------------

struct ReadFailure {
    int line;
    std::string message;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A coordinate for a message ("nan", "inf" and "-inf" as such).
std::string FloatText(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return korvo::Format("%g", static_cast<double>(v));
}

// Words (runs of non-blank characters) and rests of lines over the whole file text, with
// the line number of every word for messages.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    bool AtEnd() {
        SkipBlanks();
        return m_pos >= m_text.size();
    }
    int Line() const { return m_line; }
    size_t Remaining() const { return m_text.size() - m_pos; }

    // The next word, or false at the end of the file.
    bool Next(std::string_view& word) {
        SkipBlanks();
        if (m_pos >= m_text.size()) return false;
        const size_t start = m_pos;
        while (m_pos < m_text.size() && !IsBlank(m_text[m_pos])) ++m_pos;
        word = m_text.substr(start, m_pos - start);
        return true;
    }
    // The next word of the current line, or false at its end.
    bool NextOnLine(std::string_view& word) {
        while (m_pos < m_text.size() && m_text[m_pos] != '\n' && IsBlank(m_text[m_pos])) ++m_pos;
        if (m_pos >= m_text.size() || m_text[m_pos] == '\n') return false;
        return Next(word);
    }
    // The rest of the current line without its line end; moves to the next line.
    std::string_view RestOfLine() {
        const size_t start = m_pos;
        size_t end = m_text.find('\n', start);
        if (end == std::string_view::npos) end = m_text.size();
        m_pos = end < m_text.size() ? end + 1 : end;
        std::string_view rest = m_text.substr(start, end - start);
        if (end < m_text.size()) ++m_line;
        if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
        return rest;
    }

    // Required items; a failure names the line and what was expected.
    std::string_view Word(const char* what) {
        std::string_view w;
        if (!Next(w)) throw ReadFailure{m_line, std::string("expected ") + what + ", found the end of the file"};
        return w;
    }
    void Skip(int words, const char* what) {
        for (int i = 0; i < words; ++i) Word(what);
    }
    int Int(const char* what) {
        const std::string_view w = Word(what);
        int v = 0;
        const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
        if (r.ec != std::errc() || r.ptr != w.data() + w.size()) Fail(what, w);
        return v;
    }
    // The id of a new object: edits and the edge rebuild number new objects from the largest
    // id plus one, which must stay inside an int: half its range is left for them.
    int Id(const char* what) {
        constexpr int kMaxId = 1073741823;
        const int v = Int(what);
        if (v > kMaxId)
            throw ReadFailure{m_line, std::string(what) + " " + std::to_string(v) + " is out of range (at most " +
                                          std::to_string(kMaxId) + ")"};
        return v;
    }
    int Count(const char* what) {
        const int n = Int(what);
        if (n < 0) throw ReadFailure{m_line, std::string("expected ") + what + ", found " + std::to_string(n)};
        return n;
    }
    double Double(const char* what) {
        const std::string_view w = Word(what);
        double v = 0.0;
        if (!ParseDouble(w, v)) Fail(what, w);
        return v;
    }
    float Float(const char* what) {
        const std::string_view w = Word(what);
        float v = 0.0f;
        const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
        if (r.ec == std::errc() && r.ptr == w.data() + w.size()) return v;
        double d = 0.0;
        if (!WindowsSpecial(w, d)) Fail(what, w);
        return static_cast<float>(d);
    }
    [[noreturn]] void Fail(const char* what, std::string_view found) const {
        throw ReadFailure{m_line, std::string("expected ") + what + ", found '" + std::string(found) + "'"};
    }

    static bool ParseDouble(std::string_view w, double& v) {
        const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
        return (r.ec == std::errc() && r.ptr == w.data() + w.size()) || WindowsSpecial(w, v);
    }
    // Infinities and not-a-numbers as files written on Windows spell them
    // ("1.#INF", "-1.#IND", "1.#QNAN", "1.#SNAN", with or without trailing digits).
    static bool WindowsSpecial(std::string_view w, double& v) {
        const bool negative = !w.empty() && w.front() == '-';
        if (negative) w.remove_prefix(1);
        if (w.rfind("1.#", 0) != 0) return false;
        w.remove_prefix(3);
        if (w.rfind("INF", 0) == 0) {
            v = negative ? -HUGE_VAL : HUGE_VAL;
            return true;
        }
        if (w.rfind("IND", 0) == 0 || w.rfind("QNAN", 0) == 0 || w.rfind("SNAN", 0) == 0) {
            v = std::nan("");
            return true;
        }
        return false;
    }

private:
    void SkipBlanks() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) {
            if (m_text[m_pos] == '\n') ++m_line;
            ++m_pos;
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line = 1;
};

// The leading number of a word, as atof reads it (0 when there is none).
double LeadingDouble(std::string_view w) {
    double v = 0.0;
    size_t start = (!w.empty() && w[0] == '+') ? 1 : 0;
    std::from_chars(w.data() + start, w.data() + w.size(), v);
    return v;
}

// Up to three leading integers of a colour line; true when all three were there.
bool ReadColour(std::string_view line, int rgb[3]) {
    size_t pos = 0;
    for (int k = 0; k < 3; ++k) {
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        if (pos < line.size() && line[pos] == '+') ++pos;
        const auto r = std::from_chars(line.data() + pos, line.data() + line.size(), rgb[k]);
        if (r.ec != std::errc()) return false;
        pos = static_cast<size_t>(r.ptr - line.data());
    }
    return true;
}

// c12, c13, c23 and the weight of a triplet line, then the comment: the text after the
// weight without its first blank. Fields stay at their defaults from the first one that
// is missing; the comment is taken only after a weight.
void ReadTripletRest(std::string_view rest, ZTri& t) {
    size_t pos = 0;
    const auto next = [&](std::string_view& w) {
        while (pos < rest.size() && IsBlank(rest[pos])) ++pos;
        if (pos >= rest.size()) return false;
        const size_t start = pos;
        while (pos < rest.size() && !IsBlank(rest[pos])) ++pos;
        w = rest.substr(start, pos - start);
        return true;
    };
    int* types[3] = {&t.c12, &t.c13, &t.c23};
    for (int* type : types) {
        std::string_view w;
        int v = 0;
        if (!next(w)) return;
        const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
        if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return;
        *type = v;
    }
    std::string_view w;
    double weight = 0.0;
    if (!next(w) || !Scanner::ParseDouble(w, weight)) return;
    t.weight = weight;
    std::string_view comment = rest.substr(pos);
    if (!comment.empty() && comment.front() == ' ') comment.remove_prefix(1);
    t.comment.assign(comment);
}

}  // namespace

std::string objectdata::FileText() const {
    std::string text;
    text.reserve(64 + m_points.size() * 64 + m_polygons.size() * 160 + m_edges.size() * 24);
    TextOut out(text);

    out << "## Structure Points List";
    out.Line();
    out << m_points.size() << "    # number polygon points";
    out.Line();
    out.Line();
    for (const auto& [id, p] : m_points) {
        out << p.x << "  " << p.y << "  " << static_cast<float>(p.value) << "  " << p.iden << "  " << p.home;
        for (double m : p.misc) out << "  " << m;
        out << "   # x, y, value, iden, home";
        out.Line();
    }

    // Polygons without points are never written (the format's rule): they have no place and
    // no outline. A file that declares one still reads as such.
    size_t withPoints = 0;
    for (const ZPoly& poly : m_polygons)
        if (!poly.pointIds.empty()) ++withPoints;
    out.Section("## Structure Polygons List", withPoints, "    # number polygons");
    for (const ZPoly& poly : m_polygons) {
        if (poly.pointIds.empty()) continue;
        out.Line();
        out << poly.id << "  " << poly.area0 << " Poly ID";
        out.Line();
        out << "0  # Polygon selected for texture mapping";
        out.Line();
        out << poly.r << " " << poly.g << " " << poly.b << "  # Poly color";
        out.Line();
        out << poly.pointIds.size() << "  # number lines";
        out.Line();
        for (int id : poly.pointIds) out << id << " ";
        out << poly.pointIds.front();
        out.Line();
    }

    if (m_structureGrid.Rows() > 0 && m_structureGrid.Cols() > 0) {
        const matrixT<int>& grid = m_structureGrid;
        out.Line();
        out << "## StructureGridList";
        out.Line();
        out << grid.Rows() << "\t" << grid.Cols() << "   # rows columns";
        out.Line();
        for (size_t r = 0; r < grid.Rows(); ++r) {
            for (size_t c = 0; c < grid.Cols(); ++c) out << grid(r, c) << " ";
            out.Line();
        }
    }

    if (!m_multiEdges.empty()) {
        out.Section("## MultiEdgeList", m_multiEdges.size(), "");
        for (const auto& [id, chain] : m_multiEdges) {
            out << chain.id << "\t" << chain.pointIds.size();
            for (int p : chain.pointIds) out << " " << p;
            out.Line();
        }
    }

    if (!m_triplets.empty()) {
        out.Section("## StructureTripletsList", m_triplets.size(), "    # number triplets");
        for (const ZTri& t : m_triplets) {
            out << t.centre << " " << t.arm1 << " " << t.arm2 << " " << t.arm3 << " " << t.c12 << " " << t.c13
                << " " << t.c23 << " " << t.weight << " " << OneLine(t.comment);
            out.Line();
        }
    }

    if (!m_edges.empty()) {
        out.Section("## StructureEdgesList", m_edges.size(), "    # number edges");
        for (const auto& [id, e] : m_edges) {
            out << e.id << " " << e.first << " " << e.second;
            out.Line();
        }
    }

    return text;
}

std::string SavedBesidePath(const std::string& path) {
    const std::string base = korvo::PathBeforeLastDot(path);
    for (int k = 1;; ++k) {
        const std::string beside = base + ".saved" + (k == 1 ? std::string() : std::to_string(k)) + ".O";
        std::error_code ec;
        if (!fs::exists(beside, ec)) return beside;
    }
}

int objectdata::WriteObjectData(std::string path, EmptyMesh empty) {
    if (path.size() < 2) return 0;
    // An empty mesh is written only when asked for: a mesh that was never loaded must not
    // replace the file on disk, and an existing file is kept.
    if (m_points.empty() && m_polygons.empty() && empty != EmptyMesh::Write) return 0;
    // A file that could not be read still holds a digitisation this mesh does not: it is
    // replaced only when the user says so, otherwise the mesh goes to a file beside it.
    // The same question for a file the user may not write (read-only, another user's): Yes
    // replaces it, No saves beside it.
    const auto askReplace = [&](const std::string& why, const char* title) {
        // A copy kept beside it by an earlier No stays: the next one takes a name of its own.
        const std::string beside = SavedBesidePath(path);
        const bool replace =
            Prompter().Message(path + why + "\n\nSaving would replace it and lose the digitisation it holds. Replace it?\n"
                                   "Yes replaces it; No keeps it and saves this digitisation to " + beside + ".",
                               korvo::PromptButtons::YesNo, korvo::PromptIcon::Warning,
                               title) == korvo::PromptAnswer::Yes;
        if (!replace) path = beside;
        return replace;
    };
    // A name that leads to a file the window shows (a digitisation name that is a link to the
    // image) is refused before any question: the answer could only lose that file.
    if (std::string refused = korvo::OpenFileRefusal(path); !refused.empty()) {
        Prompter().Message("The digitisation is not saved: " + refused + ".", korvo::PromptButtons::Ok,
                           korvo::PromptIcon::Error);
        return 0;
    }
    if (!m_unreadFile.empty() && SameFile(path, m_unreadFile)) askReplace(m_unreadReason, m_unreadTitle.c_str());

    const std::string text = FileText();

    // Written beside the file and renamed over it, so a failed write never costs the old file;
    // one missing folder level is made, as for a new digitisation folder.
    korvo::WriteFileResult written = korvo::WriteFileReplacing(path, text, true);
    if (!written && written.readOnly) {
        const bool replace = askReplace(" is read-only: this user may not write it.", "Digitisation file read-only");
        written = korvo::WriteFileReplacing(path, text, true,
                                            replace ? korvo::ReadOnlyFile::Replace : korvo::ReadOnlyFile::Refuse);
    }
    if (!written) {
        Prompter().Message(korvo::OutputFileMessage(path, written), korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return 0;
    }
    // The file now holds this mesh.
    if (!m_unreadFile.empty() && SameFile(path, m_unreadFile)) m_unreadFile.clear();
    m_heldFile = path;
    m_heldText = text;
    return 1;
}

bool objectdata::HasUnsavedChanges() const {
    if (m_heldFile.empty()) return !m_points.empty() || !m_polygons.empty();
    return FileText() != m_heldText;
}

bool objectdata::HoldsFile(const std::string& path) const { return !m_heldFile.empty() && SameFile(path, m_heldFile); }

void objectdata::MarkUnreadFile(const std::string& path, const std::string& why, const std::string& title) {
    m_unreadFile = path;
    m_unreadReason = why;
    m_unreadTitle = title;
}

bool objectdata::SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

int objectdata::ReadObjectData(std::string path) {
    // Nothing of an earlier mesh survives a read. A file that cannot be opened leaves the
    // mesh empty; a malformed one leaves no part of the file and gives the earlier mesh back,
    // so a bad file never costs the work in hand.
    std::map<int, ZPoint> oldPoints;
    std::vector<ZPoly> oldPolygons;
    std::map<int, ZEdge> oldEdges;
    std::vector<ZTri> oldTriplets;
    std::map<int, MultiEdge> oldMultiEdges;
    std::map<int, std::vector<int>> oldPointPolygons;
    matrixT<int> oldGrid;
    // Swapping twice gives the earlier mesh back whole.
    const auto swapMesh = [&]() {
        m_points.swap(oldPoints);
        m_polygons.swap(oldPolygons);
        m_edges.swap(oldEdges);
        m_triplets.swap(oldTriplets);
        m_multiEdges.swap(oldMultiEdges);
        m_pointPolygons.swap(oldPointPolygons);
        std::swap(m_structureGrid, oldGrid);
    };
    swapMesh();
    const auto restoreMesh = swapMesh;
    m_lastReadError.clear();
    // An emptied mesh holds no file; a mesh given back holds the one it held.
    const std::string heldBefore = std::move(m_heldFile);
    m_heldFile.clear();
    // What the file holds that does not fit together: read as it stands, and told once.
    std::vector<std::string> inconsistencies;
    // Those whose object the mesh passes over (the second of two with one id): the file holds
    // more than the mesh, so a save asks before it replaces the file, as for a file not read.
    std::vector<std::string> passedOver;
    const auto inconsistent = [&](int line, const std::string& what) {
        inconsistencies.push_back("line " + std::to_string(line) + ": " + what);
    };
    const auto listedTwice = [&](int line, const std::string& what) {
        inconsistent(line, what + " is listed twice; the first is kept");
        passedOver.push_back(inconsistencies.back());
    };
    // What the file holds that the mesh does not take: told, and a save asks first.
    bool inPart = false;
    const auto notRead = [&](int line, const std::string& what) {
        inPart = true;
        inconsistent(line, what);
        passedOver.push_back(inconsistencies.back());
    };
    // Once the points head and count are read, a damaged line keeps what came before it.
    bool pointsBegun = false;
    std::size_t wordsAsNumbers = 0;   // misc words that are no numbers, read by their leading number
    bool inGrid = false;

    // A file that cannot be read, or makes no sense, leaves no part of itself and gives the
    // earlier mesh back; it still holds a digitisation this mesh does not, so a save must not
    // replace it unasked.
    const auto unread = [&](const std::string& message) {
        restoreMesh();
        m_heldFile = heldBefore;
        m_lastReadError = message;
        m_unreadFile = path;
        m_unreadReason = " could not be read when it was opened:\n" + m_lastReadError;
        m_unreadTitle = "Digitisation file not read";
        Prompter().Message(m_lastReadError, korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return 0;
    };

    std::string text;
    {
        // A file that is not there is a digitisation not made yet; one that is there but
        // cannot be opened or read is told.
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR || path.empty()) return 0;
            return unread(path + " cannot be read: " + std::strerror(errno));
        }
        if (!S_ISREG(st.st_mode))
            return unread(path + " cannot be read: it is " + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
                          ", not a digitisation file");
        // A file larger than any digitisation (a damaged or sparse file) is not taken in whole:
        // it would take all the memory there is.
        std::string why;
        if (!korvo::ReadInputFile(path, text, &why, korvo::kLargestTextFile, "digitisation file")) {
            // A file there that cannot be opened is one that cannot be read, as the user is told.
            const std::string opened = path + " cannot be opened: ";
            if (why.rfind(opened, 0) == 0) why = path + " cannot be read: " + why.substr(opened.size());
            return unread(why);
        }
    }

    Scanner sc(text);
    try {
        // Points.
        std::string_view w;
        do {
            if (!sc.Next(w)) throw ReadFailure{sc.Line(), "expected the head '## Structure Points List', found the end of the file"};
        } while (w != "List");
        const int pointCount = sc.Count("the number of points");
        pointsBegun = true;
        sc.Skip(4, "the rest of the point count line");
        for (int i = 0; i < pointCount; ++i) {
            ZPoint p;
            p.x = sc.Float("the x of a point");
            p.y = sc.Float("the y of a point");
            p.value = sc.Double("the value of a point");
            p.iden = sc.Id("the id of a point");
            // A point with no place cannot be drawn, picked or measured.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                throw ReadFailure{sc.Line(), "point " + std::to_string(p.iden) + " lies at x = " + FloatText(p.x) +
                                                 ", y = " + FloatText(p.y) + ", which is no place"};
            const std::string_view mark = sc.Word("the home mark of a point or '#'");
            if (mark != "#") {
                int home = 0;
                const auto r = std::from_chars(mark.data(), mark.data() + mark.size(), home);
                if (r.ec != std::errc() || r.ptr != mark.data() + mark.size()) sc.Fail("the home mark of a point or '#'", mark);
                p.home = home;
                std::string_view m;
                while (sc.NextOnLine(m) && m != "#") {
                    // Read as atof reads it: "+2" is 2; a word that is no number (or only begins
                    // with one) gives its leading number, 0 when it has none, and is told.
                    double v = 0.0;
                    if (!Scanner::ParseDouble(m, v)) {
                        v = LeadingDouble(m);
                        double whole = 0.0;
                        if (!(m.size() > 1 && m[0] == '+' && Scanner::ParseDouble(m.substr(1), whole))) {
                            ++wordsAsNumbers;
                            inconsistent(sc.Line(), "a misc value of point " + std::to_string(p.iden) + " is '" +
                                                        std::string(m) + "', not a number; it was read as " +
                                                        korvo::Format("%g", v));
                        }
                    }
                    p.misc.push_back(v);
                }
            } else {
                // Older layout without home mark: grid-built points (value 2) are home.
                p.home = p.value == 2.0 ? 1 : 0;
            }
            const int line = sc.Line();
            sc.RestOfLine();
            // Of two points with one id the first stays; the polygons naming the id run
            // through it.
            if (m_points.count(p.iden)) {
                listedTwice(line, "point " + std::to_string(p.iden));
                continue;
            }
            m_points.emplace_hint(m_points.end(), p.iden, std::move(p));   // ascending in the file
        }
        // A reference to a point the list does not have stays as read (the operations that
        // meet it report it and go on).
        const auto missing = [&](int point, const std::string& who) {
            if (!m_points.count(point))
                inconsistent(sc.Line(), who + " names point " + std::to_string(point) +
                                            ", which the points list does not have");
        };

        // Polygons.
        sc.Skip(4, "the head '## Structure Polygons List'");
        const int polygonCount = sc.Count("the number of polygons");
        sc.Skip(3, "the rest of the polygon count line");
        for (int i = 0; i < polygonCount; ++i) {
            ZPoly poly;
            poly.id = sc.Id("the id of a polygon");
            poly.area0 = LeadingDouble(sc.Word("the reference area of a polygon"));
            sc.Skip(2, "'Poly ID'");
            sc.Int("the texture mapping flag of a polygon");
            sc.Skip(6, "the rest of the texture mapping line");
            std::string_view colourLine = sc.RestOfLine();
            if (colourLine.empty()) colourLine = sc.RestOfLine();
            int rgb[3];
            if (ReadColour(colourLine, rgb) && rgb[0] >= 0 && rgb[0] <= 255 && rgb[1] >= 0 && rgb[1] <= 255 &&
                rgb[2] >= 0 && rgb[2] <= 255) {
                poly.r = rgb[0];
                poly.g = rgb[1];
                poly.b = rgb[2];
            }
            const int n = sc.Count("the number of points of a polygon");
            sc.Skip(3, "the rest of the polygon's point count line");
            for (int k = 0; k < n; ++k) {
                const int point = sc.Int("a point id of a polygon");
                missing(point, "polygon " + std::to_string(poly.id));
                poly.pointIds.push_back(point);
            }
            if (n > 0) {
                sc.Skip(1, "the repeated first point id of a polygon");
            } else {
                // A polygon of no points has no first id to repeat: its id line holds one
                // stray id, or nothing, before the next polygon. (The writer leaves such a polygon
                // out.)
                sc.RestOfLine();
                Scanner next = sc;
                Scanner words(next.RestOfLine());
                std::string_view first, second;
                int id = 0;
                if (words.Next(first) && !words.Next(second)) {
                    const auto r = std::from_chars(first.data(), first.data() + first.size(), id);
                    if (r.ec == std::errc() && r.ptr == first.data() + first.size()) sc = next;
                }
            }
            m_polygons.push_back(std::move(poly));
        }

        // Optional sections, in the order the writer puts them.
        std::string_view name;
        bool more = false;
        const auto nextSection = [&]() {
            std::string_view h;
            while (sc.Next(h))
                if (h == "##") return sc.Next(name);
            return false;
        };
        more = nextSection();
        if (more && name == "StructureGridList") {
            const int rows = sc.Count("the number of grid rows");
            const int columns = sc.Count("the number of grid columns");
            sc.Skip(3, "the rest of the grid size line");
            // Every element takes at least two characters; a larger grid than the rest of
            // the file can hold is a damaged count.
            const unsigned long long cells = static_cast<unsigned long long>(rows) * static_cast<unsigned long long>(columns);
            if (cells > sc.Remaining() / 2 + 1)
                throw ReadFailure{sc.Line(), "a grid of " + std::to_string(rows) + " x " + std::to_string(columns) +
                                                 " points does not fit in the rest of the file"};
            m_structureGrid.Null(static_cast<size_t>(rows), static_cast<size_t>(columns));
            inGrid = true;
            for (size_t r = 0; r < m_structureGrid.Rows(); ++r)
                for (size_t c = 0; c < m_structureGrid.Cols(); ++c) m_structureGrid(r, c) = sc.Int("a point id of the grid");
            inGrid = false;
            more = nextSection();
        }
        if (more && name == "MultiEdgeList") {
            const int count = sc.Count("the number of multi-edges");
            for (int i = 0; i < count; ++i) {
                MultiEdge chain;
                chain.id = sc.Id("the id of a multi-edge");
                const int n = sc.Count("the number of points of a multi-edge");
                for (int k = 0; k < n; ++k) {
                    chain.pointIds.push_back(sc.Int("a point id of a multi-edge"));
                    missing(chain.pointIds.back(), "multi-edge " + std::to_string(chain.id));
                }
                if (m_multiEdges.count(chain.id))
                    listedTwice(sc.Line(), "multi-edge " + std::to_string(chain.id));
                else
                    m_multiEdges.emplace_hint(m_multiEdges.end(), chain.id, std::move(chain));
            }
            more = nextSection();
        }
        if (more && name == "StructureTripletsList") {
            const int count = sc.Count("the number of triplets");
            sc.Skip(3, "the rest of the triplet count line");
            for (int i = 0; i < count; ++i) {
                ZTri t;
                t.centre = sc.Int("the centre id of a triplet");
                t.arm1 = sc.Int("the first arm id of a triplet");
                t.arm2 = sc.Int("the second arm id of a triplet");
                t.arm3 = sc.Int("the third arm id of a triplet");
                for (int point : {t.centre, t.arm1, t.arm2, t.arm3})
                    missing(point, "the triplet of centre " + std::to_string(t.centre));
                ReadTripletRest(sc.RestOfLine(), t);
                m_triplets.push_back(std::move(t));
            }
            more = nextSection();
        }
        if (more && name == "StructureEdgesList") {
            const int count = sc.Count("the number of edges");
            sc.Skip(3, "the rest of the edge count line");
            for (int i = 0; i < count; ++i) {
                ZEdge e;
                e.id = sc.Id("the id of an edge");
                e.first = sc.Int("the first point id of an edge");
                e.second = sc.Int("the second point id of an edge");
                for (int point : {e.first, e.second}) missing(point, "edge " + std::to_string(e.id));
                if (m_edges.count(e.id))
                    listedTwice(sc.Line(), "edge " + std::to_string(e.id));
                else
                    m_edges.emplace_hint(m_edges.end(), e.id, e);
            }
            more = nextSection();
        }
        // A section the reader meets where it does not belong (out of the order the sections
        // are written in, or of a name it does not know) is not in the mesh.
        if (more)
            notRead(sc.Line(), "the section '## " + std::string(name) +
                                   "' and what follows it were not read (a section of another name, or out of "
                                   "the order the sections are written in)");
    } catch (const ReadFailure& failure) {
        const std::string where = path + ", line " + std::to_string(failure.line) + ": " + failure.message;
        if (!pointsBegun) return unread(where);
        // Damaged part way: what came before the damaged line is kept (a grid cut short is not).
        if (inGrid) m_structureGrid.Null(0, 0);
        notRead(failure.line, failure.message + "; the file was read up to there, what follows was not read");
    }

    {
        // The missing points were told above, once for the file: the rebuild stays quiet.
        const bool wasQuiet = m_quietInconsistencies;
        m_quietInconsistencies = !inconsistencies.empty();
        CalculatePolyCentersAndAreas();
        m_quietInconsistencies = wasQuiet;
    }
    AddAllPolygonEdges();
    RebuildPointPolygonIndex();
    if (!m_unreadFile.empty() && SameFile(path, m_unreadFile)) m_unreadFile.clear();
    m_heldFile = path;
    m_heldText = FileText();
    if (!passedOver.empty()) {
        m_unreadFile = path;
        m_unreadReason = " was read as it stands when it was opened; what it passed over is not in this digitisation:";
        for (size_t k = 0; k < passedOver.size() && k < 10; ++k) m_unreadReason += "\n" + passedOver[k];
        if (passedOver.size() > 10) m_unreadReason += "\n... and " + std::to_string(passedOver.size() - 10) + " more";
        m_unreadTitle = "Digitisation file read in part";
    }
    if (!inconsistencies.empty()) {
        constexpr size_t kShown = 10;
        const bool onlyWords = wordsAsNumbers == inconsistencies.size();
        std::string text = path + (inPart      ? " was read in part:"
                                   : onlyWords ? " holds words that are no numbers; each was read by its leading number:"
                                               : " does not fit together; it was read as it stands:");
        for (size_t k = 0; k < inconsistencies.size() && k < kShown; ++k) text += "\n" + inconsistencies[k];
        if (inconsistencies.size() > kShown)
            text += "\n... and " + std::to_string(inconsistencies.size() - kShown) + " more";
        Prompter().Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning,
                           inPart      ? "Digitisation file read in part"
                           : onlyWords ? "Digitisation file read with warnings"
                                       : "Inconsistent digitisation file");
    }
    return 1;
}
