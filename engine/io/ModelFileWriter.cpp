#include "engine/io/ModelFileWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/boundary/Contact.h"
#include "engine/boundary/Protrusion.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementControl.h"
#include "engine/elements/SMaterial.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/io/OutputTimeLabels.h"
#include "engine/io/OutputVariables.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/io/Voronoi3DParameters.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSFace.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/MessageLog.h"
#include "engine/model/ModelReferences.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/KeptInput.h"
#include "platform/PathUtil.h"
#include "platform/ReplaceFile.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace fs = std::filesystem;

namespace {

// Records keep 15 significant digits, the header's Version, the run controls and the generator
// parameters the stream's default six, as their readers and the files of other programs have
// them; a number that would not read back exactly at those digits takes more (up to 17), so
// that a model reads back as it was and a run on from a snapshot goes on as the whole run.
constexpr int kPrecision = 15;
constexpr int kSettingsPrecision = 6;

// Puts the number format back to the file's own after a record, so that a record writer
// that changes flags or precision does not change the records after it.
void ResetFormat(std::ostream& out)
{
    out.flags(std::ios_base::dec | std::ios_base::skipws);
    out.precision(kPrecision);
    out.width(0);
    out.fill(' ');
}

// Writes the records of a block of the model, each followed by a reset of the number format;
// those `keep` refuses are left out.
template <class Records, class Keep>
void WriteRecords(std::ostream& out, const Records& records, Keep keep)
{
    for (const auto& [key, record] : records) {
        if (!keep(*record)) continue;
        record->Write(out);
        ResetFormat(out);
    }
}

template <class Records>
void WriteRecords(std::ostream& out, const Records& records)
{
    WriteRecords(out, records, [](const auto&) { return true; });
}

// While it lives, every node holds its coordinates as the model file keeps them (current ones
// cleaned and both sets rounded to the file's digits, or the initial ones equal to the current
// ones in an initial configuration); the node's own values come back at its end.
class CoordinatesAsWritten {
public:
    explicit CoordinatesAsWritten(CMekonData& model)
    {
        const int count = model.m_Dimension == 0 ? 1 : model.m_Dimension == 1 ? 2 : model.m_Dimension == 5 ? 3 : 0;
        if (count == 0) return;
        m_Kept.reserve(model.m_Nodes.size());
        for (const auto& [id, node] : model.m_Nodes) {
            Kept kept{node.get(), {}};
            for (int i = 0; i < 3; ++i) {
                kept.values[static_cast<std::size_t>(i)] = node->m_Current[i];
                kept.values[static_cast<std::size_t>(i) + 3] = node->m_Initial[i];
            }
            m_Kept.push_back(kept);
            for (int i = 0; i < count; ++i) {
                node->m_Current[i] = Node::AsWritten(node->m_Current[i]);
                node->m_Initial[i] = model.m_InitialConfiguration ? node->m_Current[i] : Node::Rounded(node->m_Initial[i]);
            }
        }
    }
    ~CoordinatesAsWritten()
    {
        for (const Kept& kept : m_Kept)
            for (int i = 0; i < 3; ++i) {
                kept.node->m_Current[i] = kept.values[static_cast<std::size_t>(i)];
                kept.node->m_Initial[i] = kept.values[static_cast<std::size_t>(i) + 3];
            }
    }
    CoordinatesAsWritten(const CoordinatesAsWritten&) = delete;
    CoordinatesAsWritten& operator=(const CoordinatesAsWritten&) = delete;

private:
    struct Kept {
        Node* node;
        std::array<double, 6> values;
    };
    std::vector<Kept> m_Kept;
};

// The nodes the file leaves out: those marked as not written, unless a record still names one
// (leaving that out would write a model that no longer loads, one whose condition loses the
// node when read back, or one whose run takes a face's centre node for the origin). What
// names a node is taken from the model's one list of references, so that a kind of reference
// added there keeps its nodes here too.
std::unordered_set<int> NodesLeftOut(const CMekonData& model)
{
    std::unordered_set<int> left;
    for (const auto& [id, node] : model.m_Nodes)
        if (node->m_Desc == Node::kNotWritten) left.insert(id);
    if (left.empty()) return left;
    std::unordered_map<int, std::vector<int>> buddies;   // node -> the periodic buddies it names
    ForEachNodeReference(model, [&](const NodeReference& named) {
        if (named.node < std::numeric_limits<int>::min() || named.node > std::numeric_limits<int>::max()) return;
        const int id = static_cast<int>(named.node);
        if (named.kind == NodeReference::Kind::PeriodicBuddy) buddies[named.record].push_back(id);
        else left.erase(id);
    });
    // A written node's periodic buddies are written too, or its "Periodic" ids would name
    // nodes the file lacks; a buddy kept this way keeps its own buddies in turn.
    std::vector<int> written;
    for (const auto& [id, node] : model.m_Nodes)
        if (!left.count(id)) written.push_back(id);
    while (!written.empty() && !left.empty()) {
        const auto named = buddies.find(written.back());
        written.pop_back();
        if (named == buddies.end()) continue;
        for (int buddy : named->second)
            if (left.erase(buddy)) written.push_back(buddy);
    }
    return left;
}

// While it lives, the nodes the file leaves out are out of the model's node table (nothing
// names them); they go back at its end.
class NodesSetAside {
public:
    NodesSetAside(CMekonData& model, const std::unordered_set<int>& ids) : m_model(model)
    {
        for (int id : ids) {
            auto it = model.m_Nodes.find(id);
            if (it == model.m_Nodes.end()) continue;
            m_Kept.emplace_back(id, std::move(it->second));
            model.m_Nodes.erase(it);
        }
    }
    ~NodesSetAside()
    {
        for (auto& [id, node] : m_Kept) m_model.m_Nodes[id] = std::move(node);
    }
    NodesSetAside(const NodesSetAside&) = delete;
    NodesSetAside& operator=(const NodesSetAside&) = delete;

private:
    CMekonData& m_model;
    std::vector<std::pair<int, std::unique_ptr<Node>>> m_Kept;
};

// The output-variables section carries the measures of the model as it is, and a row goes to
// its step history when the model's output-variables flag is set, for a snapshot and a plain
// save alike (the reader skips the section, so the records still read back as they were).
// Below version 2.0 a Cell's neighbour id 1001 reads as the medium (the model keeps the medium
// as 100001 once read). A run hands out element ids past 1000 (sub-triangles take ids too), so
// a model of an older version may come to have a cell 1001 beside its Cells: it is written as
// version 2, where that neighbour reads back as the cell it is. Nothing else of the reading
// depends on the version, and every other model keeps its own.
double VersionToWrite(const CMekonData& model)
{
    if (!(model.m_Version < 2.0)) return model.m_Version;
    for (const auto& [id, element] : model.m_Elements)
        if (const auto* cell = dynamic_cast<const Cell*>(&*element))
            if (std::find(cell->m_Neighbours.begin(), cell->m_Neighbours.end(), Cell::kOldMedium) !=
                cell->m_Neighbours.end())
                return 2.0;
    return model.m_Version;
}

void WriteRecords(CMekonData& model, std::ostream& out);

// The counts and lengths the step table sums over the whole run, for the items the run reports
// ("RunTallies"): a run going on from the file sums on from them, as the whole run does. A count
// of the step not yet added to its total (the step's own row is made after the file is written)
// is in the total the file keeps.
void WriteRunTallies(const CMekonData& model, std::ostream& out)
{
    const OutputVariables* o = model.m_pOutputVariables.get();
    if (!o) return;
    const auto& items = model.m_Controls.m_OutputTypes;
    const auto reports = [&](const char* word) {
        const OutputVariables::Item* item = OutputVariables::FindItem(word);
        return item && std::find(items.begin(), items.end(), item->code) != items.end();
    };
    std::vector<std::pair<const char*, double>> tallies;
    const auto put = [&](const char* key, double value) {
        if (value != 0.0) tallies.emplace_back(key, value);
    };
    if (reports("NumNeighbourChange")) {
        put("NeighbourChanges", o->TotalNeighbourChange + o->NumNeighbourChange);
        put("UniqueNeighbourChanges", o->TotalUniqueNeighbourChange + o->NumUniqueNeighbourChange);
        put("TripletNeighbourChanges", o->TotalTripletNeighbourChange + o->NumTripletNeighbourChange);
    }
    if (reports("NumPseudopods")) {
        put("CreatedPseudopods", o->TotalCreatedPseudopods + o->NumCreatedPseudopods);
        put("PseudopodLength", o->TotalPseudopodLength);
    }
    if (reports("MitosisLength")) put("MitosisEdgeLength", o->TotalMitosisEdgeLength);
    if (!tallies.empty()) {
        const ExactNumbersScope exact(out);
        out << "RunTallies";
        for (const auto& [key, value] : tallies) {
            out << '\t' << key << ' ';
            PutDouble(out, value);
        }
        out << '\n';
    }
    // The pairs of end nodes exchanged so far, by which the unique count takes each junction
    // once over the run: a run going on counts on from them.
    if (reports("NumNeighbourChange") && !model.m_ExchangedNodePairs.empty()) {
        out << "ExchangedNodePairs\t" << model.m_ExchangedNodePairs.size();
        for (const std::string& pair : model.m_ExchangedNodePairs) out << ' ' << pair;
        out << '\n';
    }
}

void WriteBody(CMekonData& model, std::ostream& out)
{
    WriteRecords(model, out);
    out << "\nBEGIN_OUTPUT_VARIABLES\n";
    {
        // The section reports the model as the file keeps it: a reload of the file then
        // reports the same measures (a measure that is nearly nothing, such as the spread of
        // alike cells, would otherwise change with the rounding of the coordinates; the width
        // of the tissue would count a node the file leaves out).
        const NodesSetAside setAside(model, NodesLeftOut(model));
        const CoordinatesAsWritten written(model);
        model.m_pOutputVariables->WriteOutputVariables(&out, true, model.m_HistoryRow);
    }
}

void WriteRecords(CMekonData& model, std::ostream& out)
{
    out << model.m_LeadingText;
    out << "BEGIN_FILE\n";
    out.precision(kSettingsPrecision);
    {
        const ExactNumbersScope exact(out);
        out << "\tVersion\t" << VersionToWrite(model) << '\n';
    }
    ResetFormat(out);
    out << "\tDimension\t" << DimensionName(model.m_Dimension) << '\n';
    if (model.m_InitialConfiguration) out << "\tInitialConfiguration\n";
    out << "\nBEGIN_BLOCK\n";

    out << "\nBEGIN_NODES\n";
    const std::unordered_set<int> left = NodesLeftOut(model);
    WriteRecords(out, model.m_Nodes, [&](const auto& node) { return !left.count(node.m_ID); });
    out << "\nBEGIN_ALLEDGES\n";
    WriteRecords(out, model.m_Edges, [](const auto& edge) { return edge.m_EdgeType >= 0 && edge.m_EdgeType <= 4; });
    out << "\nBEGIN_EDGEGROUPS\n";
    WriteRecords(out, model.m_EdgeGroups);
    out << "\nBEGIN_ALLFACES\n";
    // Every face of a type the table knows (and so the reader too).
    WriteRecords(out, model.m_Faces, [](const auto& face) { return FaceRegistry::Find(face.m_FaceType) != nullptr; });
    out << "\nBEGIN_ELEMENTS\n";
    WriteRecords(out, model.m_Elements);
    // Contacts, protrusions and conditions carry numbers a run on reads back (a condition's
    // reference volume, a friction's carried force, a protrusion's targets and times): each
    // takes as many digits as read back exactly, a short number its short text.
    if (!model.m_Contacts.empty()) {
        out << "\nBEGIN_CONTACTS\n";
        const ExactNumbersScope exact(out);
        WriteRecords(out, model.m_Contacts);
    }
    if (!model.m_Protrusions.empty()) {
        out << "\nBEGIN_PROTRUSIONS\n";
        const ExactNumbersScope exact(out);
        for (const auto& [id, protrusion] : model.m_Protrusions) {
            protrusion->WriteProtrusion(out);
            ResetFormat(out);
        }
    }
    out << "\nBEGIN_MATERIALS\n";
    WriteRecords(out, model.m_Materials);
    out << "\nBEGIN_ELEMENT_CONTROLS\n";
    WriteRecords(out, model.m_ElementControls);
    out << "\nBEGIN_BOUNDARY_CONDITIONS\n";
    {
        const ExactNumbersScope exact(out);
        WriteRecords(out, model.m_BoundaryConditions);
    }
    if (model.m_pVoronoi2D->HasRecord()) {
        out << "\nBEGIN_2DVORONOI\n";
        out.precision(kSettingsPrecision);
        const ExactNumbersScope exact(out);
        model.m_pVoronoi2D->Write(out);
        ResetFormat(out);
    }
    if (model.m_pVoronoi3D->Enabled) {
        out << "\nBEGIN_3DVORONOI\n";
        out.precision(kSettingsPrecision);
        const ExactNumbersScope exact(out);
        model.m_pVoronoi3D->Write(out);
        ResetFormat(out);
    }
    out << "\nBEGIN_CONTROLS\n";
    out.precision(kSettingsPrecision);
    {
        // The run controls a run on reads back (its time, its step, the step law) are the
        // numbers the run had: each takes as many digits as read back exactly.
        const ExactNumbersScope exact(out);
        model.m_Controls.WriteControls(out);
        WriteRunTallies(model, out);
    }
    ResetFormat(out);
}

// The folder a file lies in, absolute and with links resolved where they exist.
fs::path FolderOf(const std::string& fileName)
{
    std::error_code ec;
    const fs::path folder = fs::absolute(fs::path(fileName), ec).parent_path();
    fs::path full = fs::weakly_canonical(folder, ec);
    return ec ? folder.lexically_normal() : full;
}

// A copy saved into another folder than the model's has its own step history: while it is
// written, its row goes into the table beside the copy (named after it), and the model's own
// table, its stream and its header columns are set aside and put back afterwards. A copy in
// the model's folder adds its row to the model's table.
class HistoryBesideCopy {
public:
    HistoryBesideCopy(CMekonData& model, const std::string& fileName) : m_model(model)
    {
        m_active = model.m_HistoryRow && model.m_pOutputVariables && !model.m_FileName.empty() &&
                   FolderOf(fileName) != FolderOf(model.m_FileName);
        if (!m_active) return;
        m_stream.swap(model.m_HistoryStream);
        model.m_pOutputVariables->SwapHeaderColumns(m_columns);
        m_open = model.m_HistoryOpen;
        m_tableName = model.m_HistoryFileName;
        m_modelName = model.m_FileName;
        model.m_HistoryOpen = false;
        model.m_FileName = fileName;
    }
    ~HistoryBesideCopy()
    {
        if (!m_active) return;
        m_model.m_HistoryStream.close();
        m_model.m_HistoryStream.clear();
        m_model.m_HistoryStream.swap(m_stream);
        m_model.m_pOutputVariables->SwapHeaderColumns(m_columns);
        m_model.m_HistoryOpen = m_open;
        m_model.m_HistoryFileName = m_tableName;
        m_model.m_FileName = m_modelName;
    }
    HistoryBesideCopy(const HistoryBesideCopy&) = delete;
    HistoryBesideCopy& operator=(const HistoryBesideCopy&) = delete;

private:
    CMekonData& m_model;
    bool m_active = false;
    std::ofstream m_stream;
    std::vector<std::vector<std::string>> m_columns;
    bool m_open = false;
    std::string m_tableName, m_modelName;
};

}  // namespace

const char* DimensionName(int code)
{
    static const char* const kNames[] = {"X", "XY", "RZ", "RZT", "XYT", "XYZ", "XYZTP", "XYZTPG"};
    return code >= 0 && code < 8 ? kNames[code] : "?";
}

namespace {

// `text` with every occurrence of `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

int WriteModel(CMekonData& model, const std::string& fileName, bool log, std::string* error, bool readBack);

}  // namespace

int WriteModelFile(CMekonData& model, const std::string& fileName, bool log, std::string* error)
{
    return WriteModel(model, fileName, log, error, false);
}

int WriteLoadableModelFile(CMekonData& model, const std::string& fileName, bool log, std::string* error)
{
    return WriteModel(model, fileName, log, error, true);
}

namespace {

int WriteModel(CMekonData& model, const std::string& fileName, bool log, std::string* error, bool readBack)
{
    if (log) {
        MessageLog* messages = MessageLog::Instance();
        messages->Write("\noutputting " + fileName + "\n");
        messages->Write(korvo::Format("Total Time (s): %f\tActive Time: %f\n",
                                      (model.m_Timings[CMekonData::kTimingLatestStep] -
                                       model.m_Timings[CMekonData::kTimingRunStart]) /
                                          1000.0,
                                      model.m_Controls.m_ActiveTime));
        if (model.m_pOutputVariables->NumNeighbourChange > 0)
            messages->Write(korvo::Format("\tNum Neighbour Changes: %d\n", model.m_pOutputVariables->NumNeighbourChange));
    }
    auto fail = [&](const std::string& why) {
        if (error) *error = fileName + ": " + why;
        return 0;
    };

    // A link is written through to its file; a name that is no regular file is refused.
    const korvo::FileReplacement replacement = korvo::PrepareFileReplacement(fileName);
    if (!replacement) {
        if (error) *error = replacement.error;
        return 0;
    }
    const std::string& tmp = replacement.temporary;
    const HistoryBesideCopy history(model, fileName);
    {
        std::vector<char> buffer(1 << 20);
        std::ofstream out;
        out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        out.open(tmp, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out) return fail(std::string("the file cannot be created: ") + std::strerror(errno));
        out.imbue(WithExactDoubles(std::locale::classic()));
        ResetFormat(out);
        WriteBody(model, out);
        out.flush();
        const bool good = out.good();
        int cause = errno;
        out.close();
        if (good && out.fail()) cause = errno;
        if (!good || out.fail()) {
            std::error_code ec;
            fs::remove(tmp, ec);
            // The stream keeps no cause; the system's last one is told when it is one of a
            // write ("No space left on device").
            const bool known = cause == ENOSPC || cause == EDQUOT || cause == EFBIG || cause == EIO || cause == EROFS;
            return fail(known ? std::string("the file could not be written completely: ") + std::strerror(cause)
                              : std::string("the file could not be written completely (disk full?)"));
        }
    }
    if (readBack) {
        CMekonData check(tmp);
        const MessageLog::Quiet quiet;   // the check's own lines would name the temporary file
        if (check.LoadModel(false) != 3) {
            std::error_code ignored;
            fs::remove(tmp, ignored);
            if (error)
                *error = "the model was not written: the model reader would refuse it: " +
                         ReplaceAll(check.LastError(), tmp, fileName);
            return 0;
        }
    }
    std::error_code ec;
    if (!korvo::FinishFileReplacement(replacement, ec)) return fail("the file could not be replaced: " + ec.message());
    return 1;
}

}  // namespace

namespace {

// The model file's name up to the first "." of its file name (never of a folder name).
std::string SnapshotBase(const std::string& modelFileName)
{
    const fs::path path(modelFileName);
    std::string name = path.filename().string();
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return (path.parent_path() / name).string();
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `tail`, what follows the first "." of a file name, is what a run's snapshot adds to
// its base: the time as WriteModelSnapshot labels it ("%0*.*f": at least four decimals, at least
// six characters before the point, zeros in front only up to six), the "_<k>" RunOutputName adds
// when that name is another time's, then ".txt".
bool IsSnapshotTail(std::string_view tail)
{
    constexpr std::string_view txt = ".txt";
    if (tail.size() <= txt.size() || tail.substr(tail.size() - txt.size()) != txt) return false;
    tail.remove_suffix(txt.size());
    if (const std::size_t mark = tail.rfind('_'); mark != std::string_view::npos) {
        if (!AllDigits(tail.substr(mark + 1))) return false;
        tail = tail.substr(0, mark);
    }
    const std::size_t point = tail.find('.');
    if (point == std::string_view::npos) return false;
    const std::string_view whole = tail.substr(0, point), decimals = tail.substr(point + 1);
    if (decimals.size() < 4 || !AllDigits(decimals) || whole.size() < 6) return false;
    const std::string_view digits = whole.front() == '-' ? whole.substr(1) : whole;
    return AllDigits(digits) && (whole.size() == 6 || digits.front() != '0');
}

}  // namespace

std::string RunFileBase(const std::string& modelFileName, const std::string& runName)
{
    const std::string name = korvo::PathFileName(modelFileName);
    const std::string folder = modelFileName.substr(0, modelFileName.size() - name.size());
    if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
        const std::string_view tail = std::string_view(name).substr(dot + 1);
        if (tail == "restart.txt" || IsSnapshotTail(tail)) {
            // A snapshot or restart model of the run: its base is the run's, which the model's
            // run controls name when the run's model name held a further "." that the snapshot's
            // name lost.
            const std::string stem = name.substr(0, dot);
            const bool named = !runName.empty() && runName.find_first_of("/\\") == std::string::npos &&
                               korvo::PathBeforeFirstDot(runName) == stem;
            return folder + (named ? runName : stem);
        }
    }
    return korvo::PathBeforeLastDot(modelFileName);
}

std::string RunNameToKeep(const std::string& modelFileName, const std::string& runName)
{
    const std::string name = korvo::PathFileName(RunFileBase(modelFileName, runName));
    return name.find('.') == std::string::npos ? std::string() : name;
}

std::string SnapshotFileName(const std::string& modelFileName, double time, bool initialConfiguration, int decimals)
{
    const std::string base = SnapshotBase(modelFileName);
    return base + (initialConfiguration ? std::string(".txt") : korvo::Format(".%0*.*f.txt", decimals + 7, decimals, time));
}

int SnapshotDecimals(const ControlParameters& controls)
{
    // Two outputs of a run may be a single step apart (the start and the first step, the last
    // step): the label's last decimal is no longer than the shortest step. Runs of steps of a
    // ten-thousandth and longer keep the names they always had.
    return std::max(4, RunTimeDecimals(controls));
}

std::string SnapshotTimeSuffix(const ControlParameters& controls, double time)
{
    const int decimals = SnapshotDecimals(controls);
    return korvo::Format(".%0*.*f.txt", decimals + 7, decimals, time);
}

std::string SnapshotFileName(const CMekonData& model, double time)
{
    return SnapshotFileName(model.m_FileName, time, model.m_InitialConfiguration, SnapshotNameDecimals(model));
}

int WriteModelSnapshot(CMekonData& model, double time)
{
    // The snapshot says which of the step table's rows of its time is its own.
    model.m_Controls.m_StepTableRowsAtTime = model.StepTableRowAt(model.m_Controls.m_ActiveTime);
    // A model with its initial-configuration flag writes over its own file at every output step.
    model.m_SnapshotName = model.m_InitialConfiguration
                               ? SnapshotFileName(model, time)
                               : RunOutputName(model, time, SnapshotNameDecimals(model), 6,
                                               SnapshotBase(model.m_FileName) + ".", ".txt");
    std::string error;
    int result = 0;
    {
        // The snapshot that carries the model file's own name is the model's state written over
        // it, as it always was; every other name that leads to the model file is refused.
        const korvo::KeptInput::OwnName own;
        result = WriteModelFile(model, model.m_SnapshotName, true, &error);
    }
    if (!result) {
        MessageLog::Instance()->Write("ERROR " + error + "\n");
        NoteOutputFailure(error);
    }
    return result;
}

int WriteLoadableModelSnapshot(CMekonData& model, double time, std::string* error)
{
    const std::string name = SnapshotFileName(model, time);
    if (WriteLoadableModelFile(model, name, true, error) != 1) return 0;
    model.m_SnapshotName = name;
    return 1;
}

int WriteLoadableTimeStep(CMekonData& model, std::string* error, std::vector<std::string>* tablesLost)
{
    if (WriteLoadableModelSnapshot(model, model.m_Controls.m_ActiveTime, error) != 1) return 0;
    std::vector<std::string> lost = WriteStepTables(model);
    if (tablesLost) *tablesLost = std::move(lost);
    return 1;
}

std::vector<std::string> StepTableNames(const CMekonData& model)
{
    const ControlParameters& c = model.m_Controls;
    const double time = c.m_ActiveTime;
    const std::string& file = model.m_FileName;
    std::vector<std::string> names;
    if (c.m_OutputOFF) names.push_back(StepTableFileName(model, time, ".off"));
    if (c.m_OutputMitosisFiles)
        for (const char* suffix : {"DivisionKernel.log", "XY.log", "Connectivity.log"})
            names.push_back(StepTableFileName(model, time, suffix));
    if (c.m_OutputPropertyFiles) {
        // The tonus and viscosity tables are one file each, replaced at every output step.
        names.push_back(StepOutputFileName(file, 0.0, "EdgeTonus.log"));
        names.push_back(StepTableFileName(model, time, "CellPressure.log"));
        names.push_back(StepOutputFileName(file, 0.0, "CellViscosity.log"));
    }
    if (c.m_OutputBetaThetaFiles) names.push_back(StepTableFileName(model, time, "BetaTheta.csv"));
    return names;
}

std::vector<std::string> WriteStepTables(CMekonData& model)
{
    const ControlParameters& c = model.m_Controls;
    const double time = c.m_ActiveTime;
    std::vector<std::string> lost;
    // Each writer logs its own reason; the line here names the table for the caller. A table's
    // name is its writer's: the same time gives the same name again.
    const auto table = [&](int written, const std::string& name) {
        if (written == 1) return;
        const std::string why = LatestOutputFailure();
        lost.push_back(why.rfind(name, 0) == 0 ? why : name + ": the table could not be written");
    };
    const auto timed = [&](const char* suffix) { return TakeStepTableName(model, time, suffix); };
    if (c.m_OutputOFF) table(WriteOffFile(model, time), timed(".off"));
    if (c.m_OutputMitosisFiles) {
        table(WriteDivisionKernelLog(model, time), timed("DivisionKernel.log"));
        table(WriteXYLog(model, time), timed("XY.log"));
        table(WriteConnectivityLog(model, time), timed("Connectivity.log"));
    }
    if (c.m_OutputPropertyFiles) {
        table(WriteEdgeTonusLog(model, 0.0), StepOutputFileName(model.m_FileName, 0.0, "EdgeTonus.log"));
        table(WriteCellPressureLog(model, time), timed("CellPressure.log"));
        table(WriteCellViscosityLog(model, 0.0), StepOutputFileName(model.m_FileName, 0.0, "CellViscosity.log"));
    }
    if (c.m_OutputBetaThetaFiles) {
        std::vector<std::pair<double, double>> pairs;
        model.GetJunctionAngles(pairs);
        table(WriteBetaThetaFile(model, time, pairs), timed("BetaTheta.csv"));
    }
    return lost;
}
