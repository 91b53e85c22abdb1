#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/Element.h"
#include "engine/elements/PassiveElement.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"

namespace enginetest {

namespace fs = std::filesystem;

inline std::string DataFile(const char* name) { return std::string(KORVO_TEST_DATA) + "/engine/" + name; }

inline std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The rows of a comma-separated table, each a list of its values.
inline std::vector<std::vector<std::string>> CsvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> values;
        std::istringstream cells(line);
        for (std::string v; std::getline(cells, v, ',');) values.push_back(v);
        rows.push_back(values);
    }
    return rows;
}

inline void WriteAll(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The bundled pulled patch (examples/pulled-patch.txt) gives its edge cells ("Border2" and
// "Border") the line tension of the others. Fixtures made on the patch as it stood before,
// their edge cells untensed (reference node places, runs made to exchange neighbours or to
// fold), take that table back: the patch's text with it, or "" when the table is not there.
inline std::string WithUntensedEdgeCells(std::string text)
{
    const std::string tensed = "Normal\tMedium\tBorder2\tBorder\n1\t1\t1\t1\n\t0\t1\t1\n\t\t1\t1\n\t\t\t1\n";
    const std::size_t at = text.find(tensed);
    if (at == std::string::npos) return "";
    return text.replace(at, tensed.size(), "Normal\tMedium\tBorder2\tBorder\n1\t1\t0\t0\n\t0\t0\t0\n\t\t0\t0\n\t\t\t0\n");
}

// An element that does nothing of its own (reads nothing, writes nothing, adds nothing, passes
// every check): tests of the base's services use it as it is or override the one part they watch.
class StubElement : public PassiveElement {
public:
    bool Read(ModelFileInput&, int, std::string&) override { return false; }
    void Write(std::ostream&) override {}
};

// The lines of the block that the line `keyword` (e.g. "BEGIN_CONTACTS") opens in the model
// file text `text`, up to the next BEGIN_ line; "" without such a block.
inline std::string BlockText(const std::string& text, const std::string& keyword)
{
    const std::string head = keyword + "\n";
    const std::size_t begin = text.find(head);
    if (begin == std::string::npos) return {};
    const std::size_t end = text.find("\nBEGIN_", begin + head.size());
    return text.substr(begin + head.size(), end - begin - head.size());
}

// The text `record` writes (an edge, face, cell or other model record), numbers with 15
// significant digits.
template <class Record>
std::string RecordText(Record& record)
{
    std::ostringstream out;
    out.precision(15);
    record.Write(out);
    return out.str();
}

// The text of a saved model file up to its output-variables section, whose content (the
// measures of the moment and the processor time of the save) the reader skips: what a save
// must keep byte for byte.
inline std::string SavedRecords(const std::string& text)
{
    const std::string head = "\nBEGIN_OUTPUT_VARIABLES\n";
    const std::size_t at = text.rfind(head);
    return at == std::string::npos ? text : text.substr(0, at + head.size());
}

// Loads the model file `source` and saves it under `target`; returns the saved text up to its
// output-variables section (SavedRecords; "" after a failure, which is reported with the
// model's message). No row goes to the step history beside the source.
inline std::string LoadAndSave(const std::string& source, const fs::path& target)
{
    CMekonData model(source);
    if (model.LoadModel(false) != 3) {
        ADD_FAILURE() << source << ": " << model.LastError();
        return {};
    }
    model.m_HistoryRow = false;
    if (model.SaveModel(target.string()) != 3) {
        ADD_FAILURE() << target << ": " << model.LastError();
        return {};
    }
    return SavedRecords(ReadAll(target));
}

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = fs::temp_directory_path() / ("korvo_engine_" + std::string(info->test_suite_name()) + "_" +
                                              info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Collects what the engine log receives while it lives.
class LogCapture {
public:
    LogCapture()
    {
        Text().clear();
        MessageLog::Instance()->SetCallback(&LogCapture::Append, 0);
    }
    ~LogCapture() { MessageLog::Instance()->SetCallback(nullptr, 0); }
    const std::string& Captured() const { return Text(); }
    int Count(const std::string& piece) const
    {
        int n = 0;
        for (std::size_t at = Text().find(piece); at != std::string::npos; at = Text().find(piece, at + 1)) ++n;
        return n;
    }

private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static void Append(std::string message, std::int32_t) { Text() += message; }
};

// Flat square cells 10 high in a row, on nodes 1-n along the bottom and their tops n+1-2n, with
// the x of each bottom and top node pair given; the cells lie between neighbouring pairs.
// `periodic`: the first and last pairs are images of each other, and the end sides of the row
// are periodic side edges. No tension or exchange: the cells only keep their areas.
inline std::string RowOfCellsModel(const std::vector<double>& xs, bool periodic)
{
    const int n = static_cast<int>(xs.size());
    const int cells = n - 1;
    std::ostringstream out;
    out << "A row of cells.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < n; ++i) {
            const int id = row * n + i + 1;
            out << id << '\t' << xs[static_cast<std::size_t>(i)] << '\t' << 10 * row << '\t'
                << xs[static_cast<std::size_t>(i)] << '\t' << 10 * row;
            if (periodic && (i == 0 || i == n - 1)) out << "\tPeriodic\t" << (i == 0 ? id + n - 1 : id - n + 1);
            out << '\n';
        }
    // Cell c (1-based) walks bottom c -> c+1, side c+1 -> top c+1 (shared with the next cell),
    // top back, and its left side down (the previous cell's right side, or the row's end).
    out << "\nBEGIN_ALLEDGES\n";
    auto edge = [&](int id, int a, int b, int c1, int c2, int image) {
        out << id << "\tEdge2D\t" << a << '\t' << b << '\t' << c1 << '\t' << c2
            << "\tAge 0\tColor (255,0,0)\tOrientation 0";
        if (image > 0) out << "\tPeriodic\t" << image;
        out << '\n';
    };
    const int outside = 10000001, side = 43211234;
    // Edge ids: bottom of cell c is 3c-2, its right side 3c-1, its top 3c; the row's left end 3*cells+1.
    for (int c = 1; c <= cells; ++c) {
        const bool last = c == cells;
        edge(3 * c - 2, c, c + 1, c, outside, 0);
        const int right = last ? (periodic ? side : outside) : c + 1;
        edge(3 * c - 1, c + 1, n + c + 1, c, right, last && periodic ? 3 * cells + 1 : 0);
        edge(3 * c, n + c + 1, n + c, c, outside, 0);
    }
    edge(3 * cells + 1, n + 1, 1, 1, periodic ? side : outside, periodic ? 3 * cells - 1 : 0);
    out << "\nBEGIN_ELEMENTS\n";
    for (int c = 1; c <= cells; ++c) {
        out << c << "\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t0\tArea\t0\tAge\t0\n"
            << "\tEdges\t" << 3 * c - 2 << '\t' << 3 * c - 1 << '\t' << 3 * c << '\t'
            << (c == 1 ? 3 * cells + 1 : 3 * c - 4) << '\n';
    }
    out << "\nBEGIN_MATERIALS\nVICell\t1\t0.3\n"
           "\nBEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\n"
           "Normal\tMedium\tBorder2\tBorder\n0\t0\t0\t0\n\t0\t0\t0\n\t\t0\t0\n\t\t\t0\n"
           "\nBEGIN_BOUNDARY_CONDITIONS\nHold\tNode\t1\tDX\t0\tDY\t0\n"
        << (periodic ? "Box\tPeriodic\n" : "") << "\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t3\nOutputEvery\t100\n";
    return out.str();
}

}  // namespace enginetest
