/*
 * Writes a run's small output tables, opens and appends to files that grow row by row, reads a
 * table of node forces and clears away temporary files of ended runs. The table writers each build
 * a name and pass WriteWholeFile a function that streams the rows, so opening, number format,
 * error checks and the final replacement are in one place. Failures go to NoteOutputFailure, whose
 * count and latest message are the state shared here, under one mutex. ReadForceIncrementFile
 * stays outside that count and reports through its result and its reading record.
 */
#include "engine/io/StepOutputFiles.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <locale>
#include <mutex>
#include <sstream>
#include <system_error>

#include <cerrno>
#include <csignal>

#include <unistd.h>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/io/OutputTimeLabels.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "platform/PathUtil.h"
#include "platform/AppendFile.h"
#include "platform/ReplaceFile.h"
#include "engine/elements/ElementRegistry.h"

namespace fs = std::filesystem;

namespace {

// Guards the count and the message together. They are read by two separate calls, so with several
// threads writing, the message fetched after a count may belong to a later failure.
std::mutex g_failureMutex;
long g_failureCount = 0;
std::string g_latestFailure;

}  // namespace

void NoteOutputFailure(const std::string& message)
{
    std::lock_guard<std::mutex> lock(g_failureMutex);
    ++g_failureCount;
    g_latestFailure = message;
}

long OutputFailureCount()
{
    std::lock_guard<std::mutex> lock(g_failureMutex);
    return g_failureCount;
}

// Returns a copy made while the lock is held; a reference would let another thread change the
// string while the caller reads it.
std::string LatestOutputFailure()
{
    std::lock_guard<std::mutex> lock(g_failureMutex);
    return g_latestFailure;
}

namespace {

// Writes a whole file through a temporary file beside it; the old file stays when anything
// fails. Logs the reason of a failure.
int WriteWholeFile(const std::string& fileName, const std::function<void(std::ostream&)>& body)
{
    // Logged before anything is tried, so this line in the log does not mean that the file was
    // written.
    MessageLog::Instance()->Write("outputting " + fileName + "\n");
    const korvo::FileReplacement replacement = korvo::PrepareFileReplacement(fileName);
    const std::string& tmp = replacement.temporary;
    // The one way out on failure: removes the temporary file, ignoring an error because it may not
    // exist yet, then logs and counts the failure once. It returns 0 so that each check can return
    // its result directly.
    auto fail = [&](const std::string& why) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        MessageLog::Instance()->Write("ERROR " + fileName + ": " + why + "\n");
        NoteOutputFailure(fileName + ": " + why);
        return 0;
    };
    if (!replacement) return fail(replacement.error);
    {
        // The stream lives in its own block, so it is closed before the replacement below. Binary
        // mode keeps each "\n" as one byte.
        std::ofstream out(tmp, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out) return fail("the file cannot be created");
        // Must come before the body runs: under another global locale, numbers could get a decimal
        // comma or grouped digits, which would break the tables.
        out.imbue(std::locale::classic());
        body(out);
        // A small body may still sit wholly in the stream's buffer; flushing it here makes a full
        // disk show in the check that follows.
        out.flush();
        if (!out.good()) return fail("the file could not be written completely (disk full?)");
        out.close();
        if (out.fail()) return fail("the file could not be closed");
    }
    std::error_code ec;
    // The old file is replaced only here, after writing and closing have both succeeded.
    if (!korvo::FinishFileReplacement(replacement, ec)) return fail("the file could not be replaced: " + ec.message());
    return 1;
}

// Vertex index of every node: its position in id order.
std::map<int, int> VertexIndices(const CMekonData& model)
{
    std::map<int, int> index;
    int i = 0;
    // Nodes with the ids 3, 7 and 12 get the indices 0, 1 and 2. Ids come in rising order, so each
    // new entry belongs at the end, which is what the hint says. WriteOffFile writes its vertices
    // by the same walk, and the two must stay in step.
    for (const auto& entry : model.m_Nodes) index.emplace_hint(index.end(), entry.first, i++);
    return index;
}

// Corner positions of the faces written for an element type; empty for types without faces.
// Tetrahedra write none: the surface of a mesh of them is the model's faces, and four faces a
// tetrahedron would write every inner face twice.
const std::vector<std::vector<int>>& ElementFaces(int type)
{
    // Static because the function returns references: the tables must outlive the call, and they
    // are built only once.
    static const std::vector<std::vector<int>> none;
    // The numbers are positions in the element's own node list, not node ids; WriteOffFile turns
    // them into vertex indices.
    static const std::vector<std::vector<int>> brick = {{0, 1, 2, 3}, {4, 7, 6, 5}, {7, 3, 0, 4},
                                                        {4, 0, 1, 5}, {5, 1, 2, 6}, {6, 2, 3, 7}};
    static const std::vector<std::vector<int>> penta = {{1, 4, 5, 2}, {0, 3, 4, 1}, {2, 5, 3, 0}, {4, 3, 5}, {1, 2, 0}};
    static const std::vector<std::vector<int>> tri = {{0, 2, 1}};
    // CountSurfaceFaces and WriteOffFile both take their faces from here, so a type added to this
    // switch changes the announced count and the written lines together.
    switch (type) {
    case 6: return brick;
    case 7: return penta;
    case 1: return tri;
    default: return none;
    }
}

int VertexOf(const std::map<int, int>& index, int nodeId)
{
    // A node the model lacks gives -1 instead of an error, so the caller can still write its line.
    const auto it = index.find(nodeId);
    return it == index.end() ? -1 : it->second;
}

}  // namespace

int WriteWholeOutputFile(const std::string& fileName, const std::function<void(std::ostream&)>& body)
{
    return WriteWholeFile(fileName, body);
}

std::string StepOutputFileName(const std::string& modelFileName, double time, const char* suffix)
{
    // The width of 10 counts the point and six decimals, which leaves three zero-padded digits
    // before the point. From 1000 on the name grows (1234.5 gives ".1234.500000"), and names no
    // longer sort in the order of time.
    return korvo::PathBeforeFirstDot(modelFileName) + korvo::Format(".%010.6f", time) + suffix;
}

std::string StepTableFileName(const CMekonData& model, double time, const char* suffix)
{
    const int d = TableNameDecimals(model);
    // The width d + 4 keeps three digits before the point whatever the decimals: 8 decimals give a
    // width of 12, as in "000.00000125". With 6 decimals the name equals that of
    // StepOutputFileName.
    return korvo::PathBeforeFirstDot(model.m_FileName) + korvo::Format(".%0*.*f", d + 4, d, time) + suffix;
}

std::string TakeStepTableName(CMekonData& model, double time, const char* suffix)
{
    return RunOutputName(model, time, TableNameDecimals(model), 3, korvo::PathBeforeFirstDot(model.m_FileName) + ".",
                         suffix);
}

int CountSurfaceFaces(const CMekonData& model)
{
    // Must count just what WriteOffFile writes, with the same cast and the same face table. One
    // brick and one CSFace3DA with five edges give 6 + 5 = 11.
    int count = 0;
    for (const auto& [id, element] : model.m_Elements) count += static_cast<int>(ElementFaces(element->m_ElementType).size());
    for (const auto& [id, face] : model.m_Faces)
        if (dynamic_cast<const CSFace3DA*>(face.get())) count += static_cast<int>(face->m_Edges.size());
    return count;
}

int WriteOffFile(CMekonData& model, double time)
{
    return WriteWholeFile(TakeStepTableName(model, time, ".off"), [&](std::ostream& out) {
        // A reader of OFF relies on the first two counts to know how many vertex and face lines
        // follow. The third, the number of edges, is a constant 1 and is not counted.
        out << "OFF\n" << model.m_Nodes.size() << '\t' << CountSurfaceFaces(model) << "\t1\n";
        for (const auto& [id, node] : model.m_Nodes) node->WriteCoordinates(out);
        const std::map<int, int> index = VertexIndices(model);
        for (const auto& [id, element] : model.m_Elements) {
            const auto& nodes = element->m_NodeIDs;
            for (const std::vector<int>& face : ElementFaces(element->m_ElementType)) {
                out << face.size();
                // A corner position past the end of the element's node list is written as -1
                // instead of being read out of bounds.
                for (int corner : face)
                    out << '\t' << (corner < static_cast<int>(nodes.size()) ? VertexOf(index, nodes[static_cast<std::size_t>(corner)]) : -1);
                out << '\n';
            }
        }
        for (const auto& [id, face] : model.m_Faces) {
            const auto* face3 = dynamic_cast<const CSFace3DA*>(face.get());
            if (!face3) continue;
            const int centre = VertexOf(index, face3->m_CentrenodeID);
            for (int edgeId : face->m_Edges) {
                const CSEdge* edge = model.FindEdge(edgeId);
                // An edge that is not found still gets its line, with -1 for both ends, so that
                // the number of face lines matches the header.
                const int a = edge ? VertexOf(index, static_cast<int>(edge->m_Node1)) : -1;
                const int b = edge ? VertexOf(index, static_cast<int>(edge->m_Node2)) : -1;
                out << "3\t" << a << '\t' << b << '\t' << centre << '\n';
            }
        }
    });
}

int WriteDivisionKernelLog(CMekonData& model, double time)
{
    return WriteWholeFile(TakeStepTableName(model, time, "DivisionKernel.log"), [&](std::ostream& out) {
        for (const std::vector<int>& row : model.m_MitosisHistogram) {
            for (int v : row) out << ' ' << v;
            out << '\n';
        }
        out << '\n';
    });
}

int WriteXYLog(CMekonData& model, double time)
{
    return WriteWholeFile(TakeStepTableName(model, time, "XY.log"), [&](std::ostream& out) {
        for (const auto& [id, node] : model.m_Nodes) out << node->m_Current[0] << ' ' << node->m_Current[1] << '\n';
    });
}

int WriteConnectivityLog(CMekonData& model, double time)
{
    return WriteWholeFile(TakeStepTableName(model, time, "Connectivity.log"), [&](std::ostream& out) {
        // Uses the index the node itself carries, not the position VertexIndices computes for the
        // OFF file. A missing node gives -1 and the line is still written, so line n stays the nth
        // edge.
        auto indexOf = [&](unsigned nodeId) {
            const Node* node = model.FindNode(static_cast<int>(nodeId));
            return node ? node->GetNodeIndex() : -1;
        };
        for (const auto& [id, edge] : model.m_Edges) out << indexOf(edge->m_Node1) << ' ' << indexOf(edge->m_Node2) << '\n';
    });
}

int WriteEdgeTonusLog(CMekonData& model, double time)
{
    return WriteWholeFile(StepOutputFileName(model.m_FileName, time, "EdgeTonus.log"), [&](std::ostream& out) {
        out << "EdgeID\tTonus\n";
        for (const auto& [id, edge] : model.m_Edges) {
            const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
            // Edges of another class and boundary edges are left out, so rows do not line up with
            // the model's edges; the id in the first column tells them apart.
            if (!e || e->IsBoundaryEdge()) continue;
            out << id << '\t' << e->GetEdgePropertyForCells(e->m_Cell1, e->m_Cell2) * e->m_TonusAdjustFactor << '\n';
        }
    });
}

int WriteCellPressureLog(CMekonData& model, double time)
{
    return WriteWholeFile(TakeStepTableName(model, time, "CellPressure.log"), [&](std::ostream& out) {
        out << "CellID\tPressure\n";
        // The type test must come before the cast below, because static_cast checks nothing and
        // another element type would be read as a Cell2D.
        for (const auto& [id, element] : model.m_Elements)
            if (IsOfType<Cell2D>(element))
                out << id << '\t' << static_cast<const Cell2D&>(*element).GetPressure() << '\n';
    });
}

int WriteCellViscosityLog(CMekonData& model, double time)
{
    return WriteWholeFile(StepOutputFileName(model.m_FileName, time, "CellViscosity.log"), [&](std::ostream& out) {
        out << "CellID\tViscosity\n";
        for (const auto& [id, element] : model.m_Elements)
            if (IsOfType<Cell2D>(element))
                out << id << '\t' << static_cast<const Cell2D&>(*element).GetEffectiveViscosity() << '\n';
    });
}

int WriteBetaThetaFile(CMekonData& model, double time, const std::vector<std::pair<double, double>>& pairs)
{
    // The model supplies only the file name; the rows are the caller's pairs in the order given.
    return WriteWholeFile(TakeStepTableName(model, time, "BetaTheta.csv"), [&](std::ostream& out) {
        out << "Beta,Theta\n";
        for (const auto& [beta, theta] : pairs) out << beta << ',' << theta << '\n';
    });
}

int OpenVariablesFile(std::ofstream& stream, const std::string& fileName, bool append)
{
    // Opening a stream that already holds a file fails, so the earlier file is closed first, which
    // also writes out its last rows.
    if (stream.is_open()) stream.close();
    // Clears what a failed close may have left, so that a refusal below hands back a closed stream
    // without error flags.
    stream.clear();
    // A name that is no regular file is refused before the stream opens it: a named pipe
    // nobody reads would hold the run for ever, a folder would lose every row.
    if (const std::string refusal = korvo::AppendingRefusal(fileName); !refusal.empty()) {
        MessageLog::Instance()->Write("Cannot Create or Open file " + fileName + "\n");
        NoteOutputFailure(refusal);
        return 0;
    }
    stream.open(fileName, append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
    if (!stream) {
        // The stream goes back closed but without an error flag, so a caller must go by the result
        // or is_open(), not by the stream's state.
        stream.clear();
        MessageLog::Instance()->Write("Cannot Create or Open file " + fileName + "\n");
        NoteOutputFailure(fileName + ": the file cannot be created or opened");
        return 0;
    }
    stream.imbue(std::locale::classic());
    MessageLog::Instance()->Write("New Excel Variables File \n");
    return 1;
}

int AppendLineToFile(const std::string& fileName, const std::string& line, bool lineBreak)
{
    // Checked on every call, since the file is opened anew for each line and the name may have
    // come to mean something else in between.
    if (const std::string refusal = korvo::AppendingRefusal(fileName); !refusal.empty()) {
        NoteOutputFailure(refusal);
        return 0;
    }
    std::ofstream out(fileName, std::ios::out | std::ios::app | std::ios::binary);
    if (!out) {
        NoteOutputFailure(fileName + ": the file cannot be opened for appending");
        return 0;
    }
    out << line;
    // Without the break, a caller can build one row from several calls.
    if (lineBreak) out << '\n';
    out.flush();
    if (!out.good()) {
        MessageLog::Instance()->Write("ERROR " + fileName + ": a line could not be appended (disk full?)\n");
        NoteOutputFailure(fileName + ": a line could not be appended (disk full?)");
        return 0;
    }
    out.close();
    return out.fail() ? 0 : 1;
}

int ReadForceIncrementFile(const std::string& fileName, std::map<int, Vector2>& forces, ForceTableReading* reading)
{
    // Neither `forces` nor the reading is emptied on entry. A node already in `forces` keeps its
    // old value, and places are added to the lists already there, so pass both empty to get this
    // table alone.
    ForceTableReading local;
    ForceTableReading& r = reading ? *reading : local;
    const std::string table = korvo::PathBeforeLastDot(fileName) + "_dF.csv";
    // Only a regular file is a table: a folder or /dev/null reads as no rows, and opening a
    // named pipe waits for a writer that may never come.
    std::error_code ec;
    const fs::file_status status = fs::status(table, ec);
    // Asked before the test for a regular file, which a missing file would fail too: having no
    // table is the ordinary case -1, not a refusal.
    if (!fs::exists(status)) return -1;
    if (!fs::is_regular_file(status)) {
        r.refused = "the force increment table " + table + " is " +
                    (fs::is_directory(status) ? "a folder" : fs::is_fifo(status) ? "a named pipe" : "no regular file") +
                    ", not a table of node forces";
        return 0;
    }
    // A file larger than any table of forces (a damaged or sparse file) would take all the memory.
    if (std::string refused = korvo::InputFileRefusal(table, korvo::kLargestTextFile, "force increment table");
        !refused.empty()) {
        r.refused = "the force increment table " + refused;
        return 0;
    }
    std::ifstream in(table);
    if (!in) return -1;
    // The line of the first row taken for each node, used to name it when the node comes again.
    std::map<int, int> firstLine;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // getline leaves the "\r" of a Windows line end in place; without this, blank lines of
        // such a file would be listed as unread.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = table + ": line " + std::to_string(lineNumber);
        const auto leftOut = [&] {
            if (!line.empty()) r.unread.push_back(where);
        };
        // Fields are read as the C library reads numbers, whatever the user's locale.
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        std::string a, b, c;
        // A line with fewer than three fields stops here. A heading such as "id,fx,fy" has three
        // and is left out by the number check further down, so it is listed as unread too.
        if (!std::getline(fields, a, ',') || !std::getline(fields, b, ',') || !std::getline(fields, c, ',')) {
            leftOut();
            continue;
        }
        std::istringstream na(a), nb(b), nc(c);
        for (auto* s : {&na, &nb, &nc}) s->imbue(std::locale::classic());
        int id = 0;
        double x = 0.0, y = 0.0;
        // A field must be its number alone: "0.5abc" or "1x" is a damaged row, not 0.5 or 1.
        const auto whole = [](std::istringstream& s) {
            // After a field that is only a number nothing is left and `rest` stays empty; blanks
            // around the number are skipped. An id of "1.5" is read as 1 and leaves ".5", so its
            // row is left out.
            std::string rest;
            s >> rest;
            return rest.empty();
        };
        if (!(na >> id) || !(nb >> x) || !(nc >> y) || !whole(na) || !whole(nb) || !whole(nc)) {
            leftOut();
            continue;
        }
        // The limit itself passes: 1e150 squared is 1e300, still below the largest double of about
        // 1.8e308, while 1e160 squared would overflow.
        if (std::fabs(x) > kLargestTableForce || std::fabs(y) > kLargestTableForce) {
            r.refused = korvo::Format("%s: the force (%g, %g) of node %d is larger than the tension solve can take "
                                      "(at most %g in size)",
                                      where.c_str(), x, y, id, kLargestTableForce);
            // One such force refuses the whole table, so the rows already taken are dropped and
            // the caller never solves with part of a table.
            forces.clear();
            return 0;
        }
        // "5,1,2,9" is noted here and still taken as node 5 with the force (1, 2). A comma at the
        // end, or only blanks after it, is not noted.
        std::string rest;
        if (std::getline(fields, rest) && rest.find_first_not_of(" \t") != std::string::npos)
            r.extraFields.push_back(where);
        const auto [first, added] = firstLine.emplace(id, lineNumber);
        if (!added) {
            r.repeated.push_back(korvo::Format("%s (node %d, first on line %d)", where.c_str(), id, first->second));
            continue;
        }
        forces.emplace(id, Vector2(x, y));
        ++r.rows;
    }
    // Also the result for an empty table or one whose lines were all left out; `rows` tells these
    // apart from a table with forces.
    return 1;
}

int RemoveStaleTemporaryOutputs(const std::string& modelFileName)
{
    if (modelFileName.empty()) return 0;
    std::error_code ec;
    fs::path folder = fs::path(modelFileName).parent_path();
    // A bare file name has no parent path, and an empty path cannot be listed.
    if (folder.empty()) folder = ".";
    const std::string base = korvo::PathStemFirstDot(modelFileName);
    // With an empty base, every name beginning with "." would pass the test below.
    if (base.empty()) return 0;
    int removed = 0;
    // The error code forms do not throw: a folder that cannot be listed ends the loop, and the
    // result is what was removed so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The outputs of this model only: its base name followed by "." (snapshots, tables).
        if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.') continue;
        // Searched from the end, so an output whose own name contains ".tmp" is still cut at its
        // temporary ending. For "cells.off.tmpL812.3" the part before the mark is "cells.off".
        const std::size_t mark = name.rfind(".tmp");
        if (mark == std::string::npos) continue;
        const long pid = korvo::TemporaryFileWriterPid(name, std::string_view(name).substr(0, mark));
        // No writer's process id could be read from the name, so the file is not taken for a
        // temporary one and stays.
        if (pid <= 0) continue;
        // A writer that is still alive (it holds its file's lock) may be finishing its file;
        // the files of this process are kept there unless they are of the locking form and no
        // lock holds them (left by an earlier process of the same id).
        if (korvo::RemoveTemporaryFileOfEndedWriter(it->path().string(), pid)) {
            MessageLog::Instance()->Write("Removed " + it->path().string() +
                                          ": a temporary file left by an earlier run that was ended while writing\n");
            ++removed;
        }
    }
    return removed;
}
