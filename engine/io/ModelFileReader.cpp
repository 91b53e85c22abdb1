#include "engine/boundary/ConditionTypes.h"
#include "engine/io/ModelFileReader.h"
#include "engine/io/SkippedRecords.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/boundary/BCBodyForce.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/boundary/Contact.h"
#include "engine/boundary/Protrusion.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ECCell3D.h"
#include "engine/elements/ECContact.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementControl.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/SuperCell.h"
#include "engine/elements/Truss.h"
#include "engine/io/ModelFileReaderNotes.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/OutputVariables.h"
#include "engine/io/SnapshotRecordChecks.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/io/Voronoi3DParameters.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/CSFace.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/CSFace3DPE.h"
#include "engine/model/DimensionCode.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/MessageLog.h"
#include "engine/model/ModelReferences.h"
#include "engine/elements3d/SolidElement.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/CSEdge2DXYZ.h"

namespace {

// The run's tallies as the run that wrote the model left them ("RunTallies", each under its
// key): the step table of a run going on sums on from them. A key this build does not know is
// passed over with its value; a count or length that is none refuses the model, naming the line.
void ReadRunTallies(ModelFileInput& in, CMekonData& model)
{
    OutputVariables* o = model.m_pOutputVariables.get();
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    std::string_view key;
    while (line.NextWord(key)) {
        double value = 0.0;
        if (!line.ReadDouble(value, "a RunTallies value")) return;
        const bool count = key.find("Changes") != std::string_view::npos || key == "CreatedPseudopods";
        if (!(std::isfinite(value) && value >= 0.0 && (!count || (value == std::floor(value) && value <= INT_MAX)))) {
            in.Fail(korvo::Format("RunTallies: %.*s %.17g is no %s", static_cast<int>(key.size()), key.data(), value,
                                  count ? "count (0 to 2147483647)" : "length (0 or more)"));
            return;
        }
        if (!o) continue;
        if (key == "NeighbourChanges") o->TotalNeighbourChange = static_cast<int>(value);
        else if (key == "UniqueNeighbourChanges") o->TotalUniqueNeighbourChange = static_cast<int>(value);
        else if (key == "TripletNeighbourChanges") o->TotalTripletNeighbourChange = static_cast<int>(value);
        else if (key == "CreatedPseudopods") o->TotalCreatedPseudopods = static_cast<int>(value);
        else if (key == "PseudopodLength") o->TotalPseudopodLength = value;
        else if (key == "MitosisEdgeLength") o->TotalMitosisEdgeLength = value;
    }
}

// The pairs of end nodes the run that wrote the model has exchanged ("ExchangedNodePairs": the
// count, then "a-b" for each), by which a run going on counts each junction once over the run.
void ReadExchangedNodePairs(ModelFileInput& in, CMekonData& model)
{
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    int count = 0;
    if (!line.ReadInt(count, "the count of ExchangedNodePairs")) return;
    if (count < 0) {
        line.Fail(korvo::Format("ExchangedNodePairs %d is no count of node pairs (0 or more)", count));
        return;
    }
    for (int k = 0; k < count; ++k) {
        std::string_view pair;
        if (!line.NextWord(pair)) {
            line.Fail(korvo::Format("ExchangedNodePairs names %d pairs of nodes but lists %d", count, k));
            return;
        }
        const std::size_t dash = pair.find('-');
        const auto digits = [](std::string_view s) {
            return !s.empty() && s.size() < 10 && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        };
        if (dash == std::string_view::npos || !digits(pair.substr(0, dash)) || !digits(pair.substr(dash + 1))) {
            line.Fail(korvo::Format("ExchangedNodePairs: \"%.*s\" is no pair of node ids (\"a-b\")",
                                    static_cast<int>(pair.size()), pair.data()));
            return;
        }
        model.m_ExchangedNodePairs.emplace(pair);
    }
}

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

namespace {

// An edge of a cell whose record gives no Orientation (or -1) is not yet oriented, which reads
// as its cells swapped: the second cell walks it from its first node to its second. A hand-made
// file that left the word out may mean the other way round, and the run then finds a cell
// turned inside out or a part of the model cut off; the load says which edges these are.
void WarnUnorientedEdges(const CMekonData& model, const std::unordered_map<int, int>& lines, const std::string& file)
{
    std::vector<int> unoriented;
    for (const auto& [id, base] : model.m_Edges) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(base.get());
        if (!edge || edge->m_Orientation != -1) continue;
        const bool ofCell = [&] {
            for (int cell : {edge->m_Cell1, edge->m_Cell2})
                if (cell >= 0 && cell < CSEdge::kNoCell && dynamic_cast<const Cell2D*>(model.FindElement(cell)))
                    return true;
            return false;
        }();
        if (ofCell) unoriented.push_back(id);
    }
    if (unoriented.empty()) return;
    const auto lineOf = [&lines](int id) {
        const auto at = lines.find(id);
        return at != lines.end() ? at->second : 0;
    };
    std::string more;
    if (unoriented.size() > 1)
        more = korvo::Format(" (and %zu more edges, the last edge %d on line %d)", unoriented.size() - 1,
                             unoriented.back(), lineOf(unoriented.back()));
    Log(korvo::Format("WARNING %s: line %d: edge %d of a cell has no Orientation%s; read as not yet oriented (-1): its "
                      "second cell walks it from its first node to its second (\"Orientation 0\": the first cell "
                      "does)\n",
                      file.c_str(), lineOf(unoriented.front()), unoriented.front(), more.c_str()));
}

}  // namespace

int ModelFileReader::Open(const std::string& fileName)
{
    if (m_Opened) return 0;
    if (!m_Input.OpenFile(fileName)) return 0;
    m_Opened = true;
    return 1;
}

int ModelFileReader::Close()
{
    if (m_Opened) m_Input.Close();
    m_Opened = false;
    return 1;
}

int ModelFileReader::ReadModelFile(CMekonData& model, const std::string& fileName, std::string& word)
{
    m_Error.clear();
    // A named pipe would hold the reader until some writer came; a folder or a device is no
    // model file either.
    if (std::string refused = korvo::InputFileRefusal(fileName); !refused.empty()) {
        m_Error = refused;
        return 0;
    }
    if (!Open(fileName)) {
        m_Error = fileName + ": the file cannot be opened";
        return 0;
    }
    return ReadOpened(model, word);
}

int ModelFileReader::ReadModelText(CMekonData& model, std::string text, const std::string& name, std::string& word)
{
    m_Error.clear();
    if (m_Opened) return 0;
    m_Input.OpenText(std::move(text), name);
    m_Opened = true;
    return ReadOpened(model, word);
}

namespace {
thread_local std::vector<std::string> t_skippedRecords;
}  // namespace

const std::vector<std::string>& SkippedRecordsOfLastRead() { return t_skippedRecords; }

int ModelFileReader::ReadOpened(CMekonData& model, std::string& word)
{
    word.clear();
    t_skippedRecords.clear();
    m_EdgeLines.clear();
    m_ElementLines.clear();
    NamedRecordLinesOf(this) = {};
    m_ProtrusionLines.clear();
    m_Deferred.clear();
    m_ElementsSeen = false;
    ReadFileHeader(model, word);
    const int ok = ReadBlocks(model, word) && ReadDeferredBlocks(model) && CheckReferences(model) &&
                   CheckSnapshotRecords(model, m_Input, m_EdgeLines, m_ElementLines);
    if (ok) {
        DropStrayTrussLinks(model);
        WarnProtrusionReferences(model);
        NoteTolerated(model, m_Input.FileName(), m_ElementLines, NamedRecordLinesOf(this));
        WarnUnorientedEdges(model, m_EdgeLines, m_Input.FileName());
    }
    ForgetNamedRecordLines(this);
    if (m_Input.Failed()) m_Error = m_Input.Error();
    Close();
    m_Deferred.clear();
    m_EdgeLines.clear();
    m_ElementLines.clear();
    if (!ok) return 0;

    model.m_InitialConfiguration = false;
    // A partial face collects the points of the edges it names when its record is read; a
    // file may hold the faces before those edges, and the model must not depend on that order.
    for (const auto& [id, face] : model.m_Faces)
        if (auto* partial = dynamic_cast<CSFace3DPE*>(face.get())) partial->SettlePointClouds();
    // A body force on "All" read before the elements block found none of them: "All" is every
    // element of the model, whatever the order of its blocks.
    for (const auto& [name, condition] : model.m_BoundaryConditions)
        if (auto* force = dynamic_cast<BCBodyForce*>(condition.get()); force && force->m_AllElements)
            force->TakeAllElements();
    model.NumberConstraintEquations();
    model.OrientFaces();
    // The slot of a surface edge that no face fills faces the Medium (10000001), as the
    // exchanges and the rebuilds leave it, by which the exchange tells a surface edge; files
    // that hold -1 there (foams written before) read the same. (An edge with periodic copies,
    // or whose slots name no face at all, keeps what its file gives.)
    for (auto& [id, edge] : model.m_Edges)
        if (auto* e = IsOfType<CSEdge3DA>(edge) ? dynamic_cast<CSEdge3DA*>(edge.get()) : nullptr;
            e && e->m_Periodic.empty() && e->m_FaceSlots[0] >= 0 && e->m_FaceSlots[0] < CSEdge::kNoCell)
            for (int& slot : e->m_FaceSlots)
                if (slot == -1) slot = CSEdge::kNoCell;
    const int n = std::max(0, model.m_Controls.m_MitosisHistogramSize);
    model.m_MitosisHistogram.assign(static_cast<std::size_t>(n), std::vector<int>(static_cast<std::size_t>(n), 0));
    // The counts of the run that wrote the model, when they are of this kernel's size.
    const std::vector<int>& kept = model.m_Controls.m_DivisionCounts;
    if (kept.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(n))
        for (std::size_t k = 0; k < kept.size(); ++k)
            model.m_MitosisHistogram[k / static_cast<std::size_t>(n)][k % static_cast<std::size_t>(n)] = kept[k];
    else if (!kept.empty()) {
        Log(korvo::Format("WARNING %s: its DivisionKernel holds %zu counts, not the %d x %d of its MitosisHistogramSize; "
                          "the division counts start from zero\n",
                          m_Input.FileName().c_str(), kept.size(), n, n));
        model.m_Controls.m_DivisionCounts.clear();
    }
    return 1;
}

int ModelFileReader::ReadFileHeader(CMekonData& model, std::string& word)
{
    // The whole lines before the one of "BEGIN_FILE" are the file's free text: kept, however
    // long, so that a save writes them back (a line that holds "BEGIN_FILE" after other words
    // still gives those words up, as the reader always has).
    model.m_LeadingText.clear();
    if (word.empty()) {
        std::string lead;
        for (;;) {
            bool marker = false, more = false;
            m_Input.PeekWords([&](std::string_view w, bool sameLine) {
                more = true;
                if (!sameLine) return false;
                marker = w == "BEGIN_FILE";
                return !marker;
            });
            if (marker || !more || m_Input.Failed()) {
                if (marker) model.m_LeadingText = std::move(lead);
                break;
            }
            const std::string_view line = m_Input.RestOfLine();
            if (lead.size() + line.size() >= ModelFileInput::kLongestLine) {
                m_Input.Fail("the free text above \"BEGIN_FILE\" runs past " + ModelFileInput::LongestLineText() +
                             ", more than any model file holds: the file is damaged or is no model file");
                break;
            }
            lead.append(line).push_back('\n');
        }
    }
    while (word != "BEGIN_FILE")
        if (!m_Input.NextWord(word)) return 1;
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word)) {
        if (word == "Version") {
            m_Input.ReadDouble(model.m_Version, "the Version number");
        } else if (word == "Dimension") {
            std::string name;
            m_Input.ReadWord(name, "the Dimension name");
            auto it = model.m_DimensionTypes.find(name);
            if (it != model.m_DimensionTypes.end()) {
                model.m_Dimension = it->second;
                model.m_DofsPerNode = static_cast<int>(name.size());
            } else if (!m_Input.Failed()) {
                // Tolerated (a file without nodes still loads), but said: its nodes cannot be read.
                Log("WARNING " + m_Input.FileName() + ": line " + std::to_string(m_Input.LineNumber()) +
                    ": unknown Dimension '" + name + "' (X, XY, RZ, RZT, XYT, XYZ, XYZTP or XYZTPG)\n");
            }
        } else if (word == "InitialConfiguration") {
            model.m_InitialConfiguration = true;
        }
        m_Input.NextWord(word);
    }
    return 1;
}

int ModelFileReader::ReadBlocks(CMekonData& model, std::string& word)
{
    if (m_Input.Failed()) return 0;
    while (word != "BEGIN_BLOCK") {
        if (!m_Input.NextWord(word)) {
            if (!m_Input.Failed())
                m_Input.Fail("no \"BEGIN_BLOCK\" line after the header (is this a model file?)");
            return 0;
        }
    }
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word)) m_Input.NextWord(word);

    using Reader = int (ModelFileReader::*)(CMekonData&, std::string&);
    static const struct {
        const char* keyword;
        Reader reader;
    } kBlocks[] = {
        {"BEGIN_NODES", &ModelFileReader::ReadNodesBlock},
        {"BEGIN_ELEMENTS", &ModelFileReader::ReadElementsBlock},
        {"BEGIN_ALLEDGES", &ModelFileReader::ReadAllEdgesBlock},
        {"BEGIN_EDGES", &ModelFileReader::ReadEdgesBlock},
        {"BEGIN_PARTIALEDGES", &ModelFileReader::ReadPartialEdgesBlock},
        {"BEGIN_EDGEGROUPS", &ModelFileReader::ReadEdgeGroupsBlock},
        {"BEGIN_ALLFACES", &ModelFileReader::ReadAllFacesBlock},
        {"BEGIN_FACES", &ModelFileReader::ReadFacesBlock},
        {"BEGIN_CONTACTS", &ModelFileReader::ReadContactsBlock},
        {"BEGIN_PROTRUSIONS", &ModelFileReader::ReadProtrusionsBlock},
        {"BEGIN_MATERIALS", &ModelFileReader::ReadMaterialsBlock},
        {"BEGIN_ELEMENT_CONTROLS", &ModelFileReader::ReadElementControlsBlock},
        {"BEGIN_BOUNDARY_CONDITIONS", &ModelFileReader::ReadBoundaryConditionsBlock},
        {"BEGIN_CONTROLS", &ModelFileReader::ReadControlsBlock},
        {"BEGIN_2DVORONOI", &ModelFileReader::Read2DVoronoiBlock},
        {"BEGIN_VORONOI", &ModelFileReader::Read2DVoronoiBlock},
        {"BEGIN_3DVORONOI", &ModelFileReader::Read3DVoronoiBlock},
        {"BEGIN_OUTPUT_VARIABLES", &ModelFileReader::ReadOutputVariablesBlock},
    };

    while (!word.empty()) {
        if (m_Input.Failed()) return 0;
        // A material's and a control's kind come from the elements that use them; met before
        // any element, the block is read after the last one (read then, a control of a Cell3D
        // named "Foam" was made a 2D cell's control and read without a word).
        if (!m_ElementsSeen && (word == "BEGIN_MATERIALS" || word == "BEGIN_ELEMENT_CONTROLS")) {
            DeferBlock(word);
            continue;
        }
        if (word == "BEGIN_ELEMENTS") m_ElementsSeen = true;
        Reader reader = nullptr;
        for (const auto& block : kBlocks)
            if (word == block.keyword) { reader = block.reader; break; }
        if (!reader) {
            if (word == "BEGIN_BLOCK") return 1;
            Log("Unkown BEGIN_ statement in datafile\n...Exiting\n");
            m_Input.Fail("unknown block keyword '" + word + "'");
            return 0;
        }
        (this->*reader)(model, word);
    }
    return m_Input.Failed() ? 0 : 1;
}

void ModelFileReader::DeferBlock(std::string& word)
{
    // The words on the lines the file has them on: the record readers read some values to the
    // end of their line, and messages name the file's own lines.
    int line = m_Input.LineNumber();
    std::string text(static_cast<std::size_t>(std::max(0, line - 1)), '\n');
    text += word;
    while (m_Input.NextWord(word) && !IsBlockWord(word)) {
        const int at = m_Input.LineNumber();
        if (at > line) text.append(static_cast<std::size_t>(at - line), '\n');
        else text += '\t';
        text += word;
        line = at;
    }
    // The word that ends the block ends it there too, so a record cut short meets it as before.
    if (!word.empty()) {
        const int at = m_Input.LineNumber();
        text.append(static_cast<std::size_t>(std::max(1, at - line)), '\n');
        text += word;
    }
    m_Deferred.push_back(text + '\n');
}

bool ModelFileReader::ReadDeferredBlocks(CMekonData& model)
{
    for (std::string& text : m_Deferred) {
        ModelFileInput block;
        block.OpenText(std::move(text), m_Input.FileName());
        std::swap(m_Input, block);
        std::string word;
        m_Input.NextWord(word);
        if (word == "BEGIN_MATERIALS") ReadMaterialsBlock(model, word);
        else ReadElementControlsBlock(model, word);
        // A failed block stays the input, so its message (file and line) is the reader's.
        if (m_Input.Failed()) return false;
        std::swap(m_Input, block);
    }
    return true;
}

bool ModelFileReader::RecordId(const std::string& word, const char* what, int& id)
{
    const char* first = word.data();
    const char* last = word.data() + word.size();
    std::int64_t quick = 0;
    if (!word.empty() && modelfile::ShortInt(first, last, quick) == word.size()) {
        id = static_cast<int>(quick);
    } else {
        if (first != last && *first == '+') ++first;
        const auto res = std::from_chars(first, last, id, 10);
        if (res.ec != std::errc() || res.ptr != last || first == last) {
            m_Input.Fail(std::string("expected ") + what + " id (an integer), found '" + word + "'");
            return false;
        }
    }
    // Negative ids do not survive a save (several records write ids unsigned), and ids near
    // the int limit leave no room for the objects a run adds.
    if (id < 0 || id > kMaxRecordId) {
        m_Input.Fail(std::string(what) + " id " + word + " is out of range (ids run from 0 to " +
                     std::to_string(kMaxRecordId) + ")");
        return false;
    }
    return true;
}

namespace {

// The node that stands for all periodic copies of `id` (the node itself in other models).
int OutlineNode(const CMekonData& model, unsigned id)
{
    const Node* node = model.FindNode(static_cast<int>(id));
    return node ? node->GetLowestPeriodicID() : static_cast<int>(id);
}

double NodeDistance(const CMekonData& model, int a, int b)
{
    const Node* na = model.FindNode(a);
    const Node* nb = model.FindNode(b);
    if (!na || !nb) return 0.0;
    const double dx = na->m_Current[0] - nb->m_Current[0], dy = na->m_Current[1] - nb->m_Current[1],
                 dz = na->m_Current[2] - nb->m_Current[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

std::string ModelFileReader::OpenOutline(const CMekonData& model, const Cell2D& cell)
{
    // A cell's edges must walk one closed outline: every node of it ends an even number of
    // them, and they hang together. An open outline gives the cell a wrong area and the run
    // quietly pulls the tissue to close it.
    std::map<int, int> ends;            // outline node -> how many of the cell's edges end there
    std::map<int, int> parent;          // union-find over the outline nodes
    const auto root = [&](int n) {
        while (parent[n] != n) n = parent[n] = parent[parent[n]];
        return n;
    };
    for (int id : cell.m_Edges) {
        const CSEdge* edge = model.FindEdge(id);
        if (!edge || !dynamic_cast<const CSEdge2DA*>(edge)) return {};
        const int a = OutlineNode(model, edge->m_Node1), b = OutlineNode(model, edge->m_Node2);
        ++ends[a];
        ++ends[b];
        parent.emplace(a, a);
        parent.emplace(b, b);
        parent[root(a)] = root(b);
    }
    std::vector<int> open;
    for (const auto& [node, count] : ends)
        if (count % 2) open.push_back(node);
    if (!open.empty()) {
        std::string text = korvo::Format(" is not closed: its edges leave a gap of %g between node %d and node %d",
                                         NodeDistance(model, open[0], open[1]), open[0], open[1]);
        if (open.size() > 2) text += korvo::Format(" (and %zu more open ends)", open.size() - 2);
        return text;
    }
    int outlines = 0;
    for (const auto& [node, count] : ends)
        if (root(node) == node) ++outlines;
    if (outlines > 1) return korvo::Format(" is not one closed outline: its edges form %d separate loops", outlines);
    return {};
}

bool ModelFileReader::CheckCellEdges(const CMekonData& model,
                                     const std::function<int(const std::unordered_map<int, int>&, int)>& lineOf)
{
    // Edges without cells (a model of bare outlines) name the cells they will border; in a
    // model of cells, a side must be one of them or the outside.
    const bool cells = std::any_of(model.m_Elements.begin(), model.m_Elements.end(), [](const auto& entry) {
        return dynamic_cast<const Cell2D*>(entry.second.get()) != nullptr;
    });
    for (const auto& [id, base] : model.m_Edges) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(base.get());
        const bool read = (IsOfType<CSEdge2DA>(base) && model.m_Dimension == 1) ||
                          ((IsOfType<CSEdge2DXYZ>(base) || IsOfType<CSEdge3DA>(base)) && model.m_Dimension == 5);
        if (!read) continue;
        const int line = lineOf(m_EdgeLines, id);
        const std::string what = "edge " + std::to_string(id);
        // An edge without length has no direction: every cell along it gets a singular step.
        // An edge from a node to itself is the whole outline of a cell only when its shape
        // nodes make the loop (a cell converted from an island of an image).
        if (base->m_Node1 == base->m_Node2 && (!edge || edge->m_ShapeNodes.size() < 2)) {
            m_Input.FailAt(line, what + " runs from node " + std::to_string(base->m_Node1) +
                                     " to itself with no shape nodes to make a loop; an edge joins two nodes");
            return false;
        }
        if (base->m_Node1 != base->m_Node2 &&
            NodeDistance(model, static_cast<int>(base->m_Node1), static_cast<int>(base->m_Node2)) == 0.0) {
            m_Input.FailAt(line, what + " has length 0: its nodes " + std::to_string(base->m_Node1) + " and " +
                                     std::to_string(base->m_Node2) + " lie at one point");
            return false;
        }
        if (!edge || !cells) continue;
        for (int cell : {edge->m_Cell1, edge->m_Cell2}) {
            if (cell < 0 || cell >= CSEdge::kNoCell || model.FindElement(cell)) continue;
            m_Input.FailAt(line, what + " names cell " + std::to_string(cell) + ", which the model does not have");
            return false;
        }
    }
    return true;
}

bool ModelFileReader::CheckReferences(const CMekonData& model)
{
    const auto lineOf = [](const std::unordered_map<int, int>& lines, int id) {
        auto it = lines.find(id);
        return it != lines.end() ? it->second : 0;
    };
    // The ids a record names that the model lacks: the model's one check of its references,
    // which every edit of the workbench is held to as well. What a step cannot do without
    // refuses the file, naming the record's line; the links a load can drop, and the
    // conditions' nodes (which a run warns about), are not refused here.
    using Kind = DanglingReference::Kind;
    for (const DanglingReference& dangling : FindDanglingReferences(model)) {
        int line = 0;
        switch (dangling.kind) {
        case Kind::EdgeNode:
        case Kind::EdgeCell:
            line = lineOf(m_EdgeLines, dangling.id);
            break;
        case Kind::ContactNode: {
            const auto contact = model.m_Contacts.find(dangling.id);
            line = contact != model.m_Contacts.end() ? contact->second->m_RecordLine : 0;
            break;
        }
        case Kind::CellEdge:
        case Kind::SolidNode:
        case Kind::Cell3DCentroid:
        case Kind::Cell3DFace: {
            const auto at = m_ElementLines.find(dangling.id);
            // A sub-element of a cell (its Tetra pieces) is never in the file: the cell's own
            // record is checked.
            const Element* element = model.FindElement(dangling.id);
            if (at == m_ElementLines.end() && element && !dynamic_cast<const Cell2D*>(element) &&
                !dynamic_cast<const SolidElement*>(element))
                continue;
            line = at != m_ElementLines.end() ? at->second : 0;
            break;
        }
        case Kind::ElementNode:
        case Kind::TrussLink:
        case Kind::ConditionNode:
            continue;
        }
        m_Input.FailAt(line, dangling.text);
        return false;
    }
    if (!CheckCellEdges(model, lineOf)) return false;
    std::vector<int> sorted;
    for (const auto& [id, element] : model.m_Elements) {
        const Cell2D* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        sorted.assign(cell->m_Edges.begin(), cell->m_Edges.end());
        std::sort(sorted.begin(), sorted.end());
        if (auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end()) {
            m_Input.FailAt(lineOf(m_ElementLines, id),
                           "Cell2D " + std::to_string(id) + " names edge " + std::to_string(*twice) + " twice");
            return false;
        }
        const std::string open = OpenOutline(model, *cell);
        if (!open.empty()) {
            m_Input.FailAt(lineOf(m_ElementLines, id), "Cell2D " + std::to_string(id) + open);
            return false;
        }
    }
    // A contact takes part in the contact search only through its control's table of groups:
    // one that could not is refused here rather than ignored in every step.
    for (const auto& [id, contact] : model.m_Contacts) {
        const int line = contact->m_RecordLine;
        const std::string what = "contact " + std::to_string(id);
        const auto control = model.m_ElementControls.find(contact->m_ControlName);
        const auto* ec = control != model.m_ElementControls.end() ? dynamic_cast<const ECContact*>(control->second.get())
                                                                   : nullptr;
        if (!ec) {
            m_Input.FailAt(line, what + " names the contact control '" + contact->m_ControlName +
                                     "', which the model does not have as an ECContact");
            return false;
        }
        if (std::find(ec->m_GroupNames.begin(), ec->m_GroupNames.end(), contact->m_GroupName) == ec->m_GroupNames.end()) {
            m_Input.FailAt(line, what + " is in group '" + contact->m_GroupName + "', which its control '" +
                                     contact->m_ControlName + "' does not list");
            return false;
        }
    }
    return CheckSolidElements(model) && CheckCells3D(model);
}

void ModelFileReader::WarnProtrusionReferences(const CMekonData& model) const
{
    // A protrusion naming what the model lacks is kept as read (a run pulls nothing through
    // it), but said: its cell, edge and nodes are the ones a run looks up.
    for (const auto& [id, protrusion] : model.m_Protrusions) {
        const auto at = m_ProtrusionLines.find(id);
        const int line = at != m_ProtrusionLines.end() ? at->second : 0;
        const auto warn = [&](const char* what, int missing) {
            Log(korvo::Format("WARNING %s: line %d: protrusion %d names %s %d, which the model does not have; it "
                              "pulls nothing through it\n",
                              m_Input.FileName().c_str(), line, id, what, missing));
        };
        if (!dynamic_cast<const Cell2D*>(model.FindElement(protrusion->m_CellID))) warn("the cell", protrusion->m_CellID);
        if (!model.FindEdge(protrusion->m_EdgeID)) warn("the edge", protrusion->m_EdgeID);
        if (!model.FindNode(protrusion->m_Node1)) warn("the node", protrusion->m_Node1);
        if (protrusion->m_Kind == Protrusion::kEdge && !model.FindNode(protrusion->m_Node2))
            warn("the node", protrusion->m_Node2);
    }
}

void ModelFileReader::DropStrayTrussLinks(CMekonData& model)
{
    std::map<unsigned, int> edgeOfTruss;   // truss id -> the edge that keeps it
    for (auto& [id, edge] : model.m_Edges) {
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e || e->m_AssocTrussID == CSEdge::kUnset) continue;
        const unsigned trussId = e->m_AssocTrussID;
        std::string why = StrayTrussLink(model, id);
        if (why.empty())
            if (const auto [first, added] = edgeOfTruss.emplace(trussId, id); !added) {
                const auto line = m_EdgeLines.find(first->second);
                why = korvo::Format("names Truss %u, which edge %d (line %d) names already: a truss lies along one edge",
                                    trussId, first->second, line != m_EdgeLines.end() ? line->second : 0);
            }
        if (why.empty()) continue;
        const auto line = m_EdgeLines.find(id);
        Log(korvo::Format("WARNING %s: line %d: edge %d: its AssocTrussID %u %s; the link is dropped (the edge carries "
                          "no truss)\n",
                          m_Input.FileName().c_str(), line != m_EdgeLines.end() ? line->second : 0, id, trussId,
                          why.c_str()));
        e->m_AssocTrussID = CSEdge::kUnset;
    }
}

void ModelFileReader::SkipRecord(const std::string& message, int line, std::string& word)
{
    // One line: what was wrong, then where (a message on a line of its own named no place).
    std::string said = message;
    if (!said.empty() && said.back() == '\n') said.pop_back();
    Log(said + " (" + m_Input.FileName() + ": line " + std::to_string(line) + ": record skipped)\n");
    t_skippedRecords.push_back(said + " (" + m_Input.FileName() + ": line " + std::to_string(line) + ")");
    m_Input.SkipRecord();
    m_Input.NextWord(word);
}

int ModelFileReader::ReadNodesBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        int id = 0;
        if (!RecordId(word, "a node", id)) break;
        // Only X, XY and XYZ nodes have coordinates the engine reads: in any other dimension
        // (or none, when the header's Dimension word is missing or unknown) the record would
        // load as a node without a position, run as nonsense and be saved without its numbers.
        if (ComponentsOfDimension(model.m_Dimension) == 0) {
            m_Input.Fail("node " + std::to_string(id) + " cannot be read: " +
                         (model.m_Dimension < 0
                              ? std::string("the header names no dimension the engine knows")
                              : "the engine reads no nodes of the dimension " +
                                    std::string(DimensionName(model.m_Dimension))) +
                         " (a \"Dimension\" line of X, XY or XYZ)");
            break;
        }
        Node* node = model.NewNode(id);
        if (!node) {
            m_Input.Fail("node " + std::to_string(id) + " appears twice");
            break;
        }
        node->ReadNode(m_Input, id, word);
    }
    return 1;
}

bool ModelFileReader::ReadEdgeRecord(CMekonData& model, int code, const std::string& typeWord, int id,
                                     std::string& word)
{
    m_EdgeLines[id] = m_Input.LineNumber();
    CSEdge* edge = model.NewEdge(code, id);
    if (!edge) {
        if (model.FindEdge(id))
            m_Input.Fail("edge " + std::to_string(id) + " appears twice");
        else
            m_Input.Fail("edge type '" + typeWord + "' is not supported by this version of the engine");
        return false;
    }
    return edge->Read(m_Input, id, word);
}

int ModelFileReader::ReadAllEdgesBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    // Records of one type usually follow each other: the last type word's code is kept.
    std::string type, lastType;
    int code = 0;
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        int id = 0;
        if (!RecordId(word, "an edge", id)) break;
        if (!m_Input.ReadWord(type, "the edge type word")) break;
        if (lastType.empty() || type != lastType) {
            const EdgeType* known = EdgeRegistry::Find(type);
            if (!known) {
                // No edge is made of it and reading goes on; a cell naming the edge says so.
                SkipRecord("Unrecognized Edge Type in Data File: '" + type + "'", m_Input.LineNumber(), word);
                continue;
            }
            code = known->code;
            lastType = type;
        }
        if (!ReadEdgeRecord(model, code, type, id, word)) break;
    }
    return 1;
}

int ModelFileReader::ReadEdgesBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        int id = 0;
        if (!RecordId(word, "an edge", id)) break;
        if (model.m_Dimension != 1 && model.m_Dimension != 5) {
            m_Input.Fail("a BEGIN_EDGES block needs an XY or XYZ model");
            break;
        }
        const int code = model.m_Dimension == 5 ? CSEdge3DA::kTypeCode : CSEdge2DA::kTypeCode;
        if (!ReadEdgeRecord(model, code, EdgeRegistry::Word(code), id, word)) break;
    }
    return 1;
}

int ModelFileReader::ReadPartialEdgesBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        int id = 0;
        if (!RecordId(word, "an edge", id)) break;
        if (!ReadEdgeRecord(model, CSEdgePartial2DA::kTypeCode, EdgeRegistry::Word(CSEdgePartial2DA::kTypeCode), id, word))
            break;
    }
    return 1;
}

int ModelFileReader::ReadEdgeGroupsBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        int id = 0;
        if (!RecordId(word, "an edge group", id)) break;
        if (!model.AddEdgeGroup(id)) {
            m_Input.Fail("edge group " + std::to_string(id) + " appears twice");
            break;
        }
        model.m_EdgeGroups[id]->Read(m_Input, id, word);
    }
    return 1;
}

namespace {

// The face just added under `id` (0 asks the model for the smallest free id).
int AddedFaceId(const CMekonData& model, int id, const std::map<int, bool>& before)
{
    if (id != 0) return id;
    for (const auto& [key, face] : model.m_Faces)
        if (!before.count(key)) return key;
    return 0;
}

// Adds a face of type `code` under `id` (0: the smallest free id) and reads its record. False stops
// the block: a duplicate id or an unsupported type (the input says which).
bool ReadFaceRecord(ModelFileInput& input, CMekonData& model, int code, const std::string& typeWord, int id,
                    std::string& word, std::map<int, int>& numberedZero)
{
    if (id != 0 && model.FindFace(id)) {
        // The file may list this id once only: a face numbered 0 above took it.
        const auto zero = numberedZero.find(id);
        input.Fail("face " + std::to_string(id) + " appears twice" +
                   (zero == numberedZero.end()
                        ? std::string()
                        : " (the face numbered 0 on line " + std::to_string(zero->second) + " took id " +
                              std::to_string(id) + ", the smallest free id then; number it in the file)"));
        return false;
    }
    const int line = input.LineNumber();
    std::map<int, bool> before;
    if (id == 0)
        for (const auto& kv : model.m_Faces) before.emplace(kv.first, true);
    if (!model.AddFace(code, id)) {
        input.Fail("face type '" + typeWord + "' is not supported by this version of the engine");
        return false;
    }
    const int key = AddedFaceId(model, id, before);
    if (id == 0) numberedZero.emplace(key, line);
    model.FindFace(key)->Read(input, key, word);
    return true;
}

}  // namespace

int ModelFileReader::ReadAllFacesBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        int id = 0;
        if (!RecordId(word, "a face", id)) break;
        std::string type;
        if (!m_Input.ReadWord(type, "the face type word")) break;
        const FaceType* known = FaceRegistry::Find(type);
        if (!known) {
            // No face is made of it and reading goes on; a cell naming the face says so.
            SkipRecord("Unrecognized Face Type in Data File: '" + type + "'", m_Input.LineNumber(), word);
            continue;
        }
        if (!ReadFaceRecord(m_Input, model, known->code, type, id, word, m_FacesNumberedZero)) break;
    }
    return 1;
}

int ModelFileReader::ReadFacesBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        int id = 0;
        if (!RecordId(word, "a face", id)) break;
        if (!ReadFaceRecord(m_Input, model, CSFace3DA::kTypeCode, FaceRegistry::Word(CSFace3DA::kTypeCode), id, word,
                            m_FacesNumberedZero))
            break;
    }
    return 1;
}

int ModelFileReader::ReadContactsBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        int id = 0;
        if (!RecordId(word, "a contact", id)) break;
        const int line = m_Input.LineNumber();
        std::string type;
        if (!m_Input.ReadWord(type, "the contact type word")) break;
        auto it = model.m_ContactTypes.find(type);
        if (it == model.m_ContactTypes.end()) {
            SkipRecord("Unrecognized Contact Name in Data File: '" + type + "'", line, word);
            continue;
        }
        if (model.m_Contacts.count(id)) {
            m_Input.Fail("contact " + std::to_string(id) + " appears twice");
            break;
        }
        if (!model.AddContact(it->second, id)) {
            m_Input.Fail("contact type '" + type + "' is not supported by this version of the engine");
            break;
        }
        Contact& contact = *model.m_Contacts[id];
        contact.m_RecordLine = line;
        if (!contact.Read(m_Input, id, word)) break;
        model.m_ControlReferences.emplace(contact.m_ControlName, 9);
    }
    return 1;
}

int ModelFileReader::ReadProtrusionsBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        int id = 0;
        if (!RecordId(word, "a protrusion", id)) break;
        if (!model.AddProtrusion(id)) {
            m_Input.Fail("protrusion " + std::to_string(id) + " appears twice");
            break;
        }
        m_ProtrusionLines[id] = m_Input.LineNumber();
        if (!model.m_Protrusions[id]->ReadProtrusion(m_Input, id, word)) break;
    }
    return 1;
}

int ModelFileReader::ReadElementsBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        int id = 0;
        if (!RecordId(word, "an element", id)) break;
        const int line = m_Input.LineNumber();
        std::string type;
        if (!m_Input.ReadWord(type, "the element type word")) break;
        const ElementType* known = ElementRegistry::Find(type);
        if (!known) {
            SkipRecord("Unrecognized Element Name in Data File: '" + type + "'", line, word);
            continue;
        }
        if (model.FindElement(id)) {
            m_Input.Fail("element " + std::to_string(id) + " appears twice");
            break;
        }
        if (id >= CSEdge::kNoCell) {
            // Edges take cell ids from 10000001 up for the outside.
            m_Input.FailAt(line, "element id " + std::to_string(id) + " is out of range (element ids stay below " +
                                     std::to_string(CSEdge::kNoCell) + ", which stands for the outside)");
            break;
        }
        m_ElementLines[id] = line;
        if (!model.AddElement(known->code, id)) {
            m_Input.Fail("element type '" + type + "' is not supported by this version of the engine");
            break;
        }
        Element& element = *model.FindElement(id);
        if (!element.Read(m_Input, id, word)) break;
        // Cell groups name no material or control.
        if (TraitsOf(element).group) continue;
        const int materialType = MaterialTypeFromName(element.m_MaterialName);
        if (materialType < 0) {
            const std::string message = "error! Material " + element.m_MaterialName +
                                        " is not named properly.  Cannot determine type.";
            Log(message + "\n");
            m_Input.FailAt(line, message);
            break;
        }
        element.m_MaterialType = materialType;
        model.m_MaterialReferences.emplace(element.m_MaterialName, materialType);
        model.m_ControlReferences.emplace(element.m_ControlName, element.m_ControlType);
    }
    // A super cell's record is its list of sub-cells; the outline they make is built only
    // where its shape is measured. Sub-cells that make no outline (none, one missing, or a
    // neighbour exchange of a run has parted them) leave a readable record, so the model
    // loads, with a warning naming the cell and the line.
    for (const auto& [id, element] : model.m_Elements) {
        if (m_Input.Failed()) break;
        auto* super = dynamic_cast<SuperCell*>(element.get());
        if (super && !super->BuildOutline()) {
            super->m_Reported = super->m_Error;
            Log(korvo::Format("WARNING %s: line %d: %s; its shape is not measured (Kappa and Alpha are written as 0)\n",
                              m_Input.FileName().c_str(), m_ElementLines[id], super->m_Error.c_str()));
        }
    }
    return 1;
}

namespace {

// One record of a block of named records (materials, element controls), its name in `word`. Its
// type code is the one an element's reference to the name gave, or else `guessed` (from the name).
// False stops the block: a duplicate name, an unsupported type or a bad record (the input says which).
template <class Records, class Add>
bool ReadNamedRecord(ModelFileInput& input, const std::map<std::string, int>& references, Records& records,
                     const char* noun, const char* unreferenced, int guessed, Add add, std::string& word)
{
    const std::string name = word;
    auto it = references.find(name);
    if (it == references.end()) Log(unreferenced);
    const int code = it != references.end() ? it->second : guessed;
    if (records.count(name)) {
        input.Fail(std::string(noun) + " '" + name + "' appears twice");
        return false;
    }
    if (!add(code, name)) {
        input.Fail(std::string(noun) + " '" + name + "' (type " + std::to_string(code) +
                   ") is not supported by this version of the engine");
        return false;
    }
    return records[name]->Read(input, name, word);
}

// A material no element uses still has to be read back as the kind the writer wrote. Its name's
// first two letters say that kind for every material the program makes ("NL1" is a non-linear
// elastic one); only a name without such a prefix falls back on the letters it contains.
int UnreferencedMaterialType(const std::string& name)
{
    const int byPrefix = MaterialTypeFromName(name);
    if (byPrefix >= 0) return byPrefix;
    return Contains(name, "TR") ? 0 : Contains(name, "EL") ? 2 : 3;
}

const char* MaterialKindName(int type)
{
    switch (type) {
    case 0: return "truss";
    case 1: return "visco-elastic";
    case 2: return "elastic";
    case 4: return "non-linear elastic";
    case 5: return "patch";
    case 6: return "tissue";
    default: return "viscous";
    }
}

bool IsNumberWord(std::string_view word)
{
    double value = 0.0;
    return !word.empty() && ParseDoublePrefix(word, value) == word.size();
}

const char* ControlKindName(int type)
{
    switch (type) {
    case 4: return "ECBrick";
    case 5: return "ECPenta";
    case 10: return "ECTetra";
    case 11: return "ECCell3D";
    case 13: return "ECInterface";
    default: return "ECCell";
    }
}

// The kind of a control that no element uses, which the file does not write. The name says it
// for the controls the program names ("ECCell1", "ECContact1", "Interface"); a control another
// one takes its tables from is of that one's kind. Any other name falls back on the cell
// control, whose record begins with its plane-state word. A record that cannot be one (it
// begins with a number, or has nothing on its line) is read as the kind its shape shows: the
// three-dimensional cell control (its EdgeTonus, which the program always writes, or another
// of its keywords; or two numbers, a line of cell-type names and their table), the interface
// control (nine numbers), the Brick control (two) or the Penta control (one, in a 3-D model),
// the Tetra control (nothing but VolumeConstraint). Without such a shape the name decides.
// The kind of the controls read so far that take their tables from `name`; -1 for none.
int KindReferredTo(const CMekonData& model, const std::string& name)
{
    for (const auto& [other, control] : model.m_ElementControls) {
        if (const auto* c3 = dynamic_cast<const ECCell3D*>(control.get());
            c3 && c3->m_FacePropertiesReference && c3->m_FacePropertiesControl == name)
            return 11;
        if (const auto* c = dynamic_cast<const ECCell*>(control.get());
            c && c->m_EdgePropertiesReference && c->m_EdgePropertiesControl == name)
            return 3;
    }
    return -1;
}

int UnreferencedControlType(ModelFileInput& in, const CMekonData& model, const std::string& name)
{
    if (const int referred = KindReferredTo(model, name); referred >= 0) return referred;
    const int byName = Contains(name, "Cell") ? 3 : Contains(name, "Contact") ? 9 : Contains(name, "Interface") ? 13 : 3;
    if (byName != 3) return byName;

    // The words of the record's first line; then, after it, a run of names and the count of
    // numbers that follow them, up to the first word that is no number.
    std::vector<std::string> first;
    std::size_t names = 0, numbers = 0;
    bool namesEnded = false;
    in.PeekWords([&](std::string_view w, bool sameLine) {
        if (sameLine) {
            first.emplace_back(w);
            return true;
        }
        const bool number = IsNumberWord(w);
        if (!namesEnded) {
            if (number && names > 0) {
                namesEnded = true;
                numbers = 1;
                return true;
            }
            if (number || w.rfind("BEGIN", 0) == 0) return false;
            ++names;
            return names < 100000;
        }
        if (!number) return false;
        ++numbers;
        return numbers <= static_cast<std::size_t>(controlrecord::PackedSize(static_cast<std::int64_t>(names)));
    });
    if (first.empty()) return 10;
    if (first.front() == "VolumeConstraint") return 10;
    if (!IsNumberWord(first.front())) return byName;
    std::size_t leading = 0;
    while (leading < first.size() && IsNumberWord(first[leading])) ++leading;
    for (const std::string& w : first)
        if (w == "EdgeTonus" || w == "FaceProperties" || w == "AppliedPressure" || w == "VolumePressure" ||
            w == "TonusRandomVariation")
            return 11;
    if (leading == 2 && names > 0 &&
        numbers == static_cast<std::size_t>(controlrecord::PackedSize(static_cast<std::int64_t>(names))))
        return 11;
    if (leading >= 9) return 13;
    if (model.m_Dimension == 5) return leading == 1 ? 5 : 4;
    return byName;
}

}  // namespace

int ModelFileReader::ReadMaterialsBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        // An unused material whose name has no kind's letters in front (a typo, "Vl1") is
        // kept, but its kind is a guess: said, so the user can see which record it is.
        if (!model.m_MaterialReferences.count(word) && MaterialTypeFromName(word) < 0)
            Log(korvo::Format("WARNING %s: line %d: the material '%s' is used by no element and its name begins with "
                              "none of the kinds' letters (TR, VE, EL, VI, NL, CP, TI); it is kept as a %s material\n",
                              m_Input.FileName().c_str(), m_Input.LineNumber(), word.c_str(),
                              MaterialKindName(UnreferencedMaterialType(word))));
        const bool read = ReadNamedRecord(
            m_Input, model.m_MaterialReferences, model.m_Materials, "material",
            "Material Name in Data File has not been Referenced by an Element\n",
            UnreferencedMaterialType(word),
            [&](int code, const std::string& name) { return model.AddMaterial(code, name, 0.0, 0.0); }, word);
        if (!read) break;
    }
    return 1;
}

int ModelFileReader::ReadElementControlsBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        int guessed = 3;
        if (!model.m_ControlReferences.count(word)) {
            guessed = UnreferencedControlType(m_Input, model, word);
            const int byName =
                Contains(word, "Cell") ? 3 : Contains(word, "Contact") ? 9 : Contains(word, "Interface") ? 13 : 3;
            // Said when the record's shape decided it; a control another one takes its tables
            // from is plainly of that one's kind.
            if (guessed != byName && KindReferredTo(model, word) < 0)
                Log(korvo::Format("WARNING %s: line %d: the element control '%s' is used by no element; its record "
                                  "is read as an %s control, the kind its content has\n",
                                  m_Input.FileName().c_str(), m_Input.LineNumber(), word.c_str(),
                                  ControlKindName(guessed)));
        }
        NamedRecordLinesOf(this).controls[word] = m_Input.LineNumber();
        const bool read = ReadNamedRecord(
            m_Input, model.m_ControlReferences, model.m_ElementControls, "element control",
            "ElementControl Name in Data File has not been Referenced by an Element\n", guessed,
            [&](int code, const std::string& name) { return model.AddElementControl(code, name); }, word);
        if (!read) break;
    }
    return 1;
}

int ModelFileReader::ReadBoundaryConditionsBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        const std::string name = word;
        const int line = m_Input.LineNumber();
        std::string type;
        if (!m_Input.ReadWord(type, "the condition type word")) break;
        const ConditionType* known = ConditionTypes::ByWord(type);
        if (!known) {
            // The model loads without it, as a file with a kind this program does not know must
            // still open; the message names the condition and the word, so that a misspelt kind
            // is found.
            SkipRecord("Unknown BC Type in Data File: '" + type + "': the condition \"" + name +
                           "\" is not made",
                       line, word);
            continue;
        }
        if (model.m_BoundaryConditions.count(name)) {
            SkipRecord("Boundary condition " + name + " appears twice; the second is ignored\n", line, word);
            continue;
        }
        NamedRecordLinesOf(this).conditions[name] = line;
        if (!model.AddBoundaryCondition(known->code, name)) {
            // The model asks for a condition this program does not build: running it without
            // would give other numbers than the model means, so it is not loaded.
            m_Input.FailAt(line, "the condition \"" + name + "\" is of the kind '" + type +
                                     "', which this version of the engine does not build; the model is not loaded");
            break;
        }
        if (!model.m_BoundaryConditions[name]->Read(m_Input, name, word)) break;
    }
    return 1;
}

int ModelFileReader::ReadControlsBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) {
        const std::string key = word;
        if (key == "RunTallies") {
            ReadRunTallies(m_Input, model);
            m_Input.NextWord(word);
            continue;
        }
        if (key == "ExchangedNodePairs") {
            ReadExchangedNodePairs(m_Input, model);
            m_Input.NextWord(word);
            continue;
        }
        model.m_Controls.ReadControls(m_Input, key, word);
    }
    return 1;
}

int ModelFileReader::Read2DVoronoiBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) model.m_pVoronoi2D->Read(m_Input, word);
    return 1;
}

int ModelFileReader::Read3DVoronoiBlock(CMekonData& model, std::string& word)
{
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word) && !m_Input.Failed()) model.m_pVoronoi3D->Read(m_Input, word);
    return 1;
}

int ModelFileReader::ReadOutputVariablesBlock(CMekonData& model, std::string& word)
{
    (void)model;
    m_Input.NextWord(word);
    while (!word.empty() && !IsBlockWord(word)) m_Input.NextWord(word);
    return 1;
}
