#include "engine/io/OutputVariables.h"

#include "engine/io/GroupDisplacements.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <typeinfo>

#include "engine/boundary/BCEdgeChain.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/Cell.h"
#include "engine/driver/StepSystem.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"

namespace {

constexpr int kOutside = 10000001;

// Reals as the history table has always written them: six significant digits, %g style. A
// value that is not a number (a mean over no cells) has no value at that step: "undefined",
// as an item without a value writes, never "-nan".
std::string Real(double v) { return std::isnan(v) ? std::string("undefined") : korvo::Format("%g", v); }
std::string Int(int v) { return korvo::Format("%d", v); }
std::string IntText(const std::string& arg) { return Int(std::atoi(arg.c_str())); }

// The processor time of the process in seconds, through whole milliseconds and single
// precision, as the table's CPU_Time_S column has always been written.
std::string ProcessorSeconds()
{
    const long ms = static_cast<long>(static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC);
    return Real(static_cast<double>(static_cast<float>(static_cast<double>(ms) / 1000.0)));
}

// "3CellEdges" to "14CellEdges", then "15+CellEdges": the bins 3 to 15 of a side-count
// distribution of 16 entries.
std::vector<std::string> EdgeCountLabels()
{
    std::vector<std::string> labels;
    for (int k = 3; k < 15; ++k) labels.push_back(Int(k) + "CellEdges");
    labels.push_back("15+CellEdges");
    return labels;
}

}  // namespace

namespace {

std::vector<OutputVariables::Item>& ItemTable()
{
    static std::vector<OutputVariables::Item> items = {
        {"ForceX", 0, true}, {"ForceY", 1, true}, {"ForceZ", 2, true}, {"Pressure", 7, true},
        {"Pressure_All", 8, false}, {"Proportional", 9, true}, {"EdgeForce", 10, true},
        {"EdgeForceX", 11, true}, {"EdgeForceY", 12, true}, {"AvgPressure", 13, false},
        {"AvgPressureByType", 14, false}, {"NumNeighbourChange", 15, false}, {"NumPseudopods", 16, false},
        {"CellShape", 17, false}, {"CellInfo", 18, true}, {"MultiCellInfo", 19, true},
        {"PatchShape", 20, true}, {"AvgPatchShape", 21, false}, {"EdgeLength", 22, true},
        {"EdgeAngle", 23, true}, {"Stretch", 24, true}, {"StressX", 25, true}, {"StressY", 26, true},
        {"PatchY", 27, false}, {"PatchX", 28, false}, {"AvgStiffness", 29, false},
        {"ElemSpecial1", 30, false}, {"ElemSpecial2", 31, false}, {"NumCells", 32, false}, {"R", 33, false},
        {"MFLength", 34, false}, {"MitosisLength", 35, false}, {"MFStress", 36, false},
        {"DetailedMFStress", 37, false}, {"PeriodicBoxSize", 38, false}, {"InterfaceStats", 39, false},
        {"InterfaceStats2D", 40, false}, {"AngleStats2D", 41, false}, {"ShapeStats", 42, false},
        {"PShapeStats", 43, false}, {"EShapeStats", 44, false}, {"NumEdgesHistogram", 45, false},
        {"VolumeStats", 46, false}, {"AccEulerStats", 47, false}, {"AvgEulerStats", 48, false},
        {"RedDCLStats", 49, false}, {"CellHeight", 50, true}, {"AvgCellHeight", 51, false},
        {"NodePos", 52, true}, {"CellPos", 53, true}, {"MeshCentroid", 54, false},
        {"TensionTable", 55, false}, {"Area", 56, true}, {"NodeNodeDistance", 57, true},
        {"VFMSummary", 58, true}, {"GeometricParameters", 59, false}, {"CWCurv", 60, true},
        {"WoundInfo", 61, false}, {"Energy", 62, false}, {"ProtrusionShapeMeasures", 63, false},
    };
    return items;
}

// The words and objects of registered items, kept while the program runs.
std::deque<std::string>& RegisteredWords()
{
    static std::deque<std::string> words;
    return words;
}
std::deque<std::unique_ptr<OutputItem>>& RegisteredObjects()
{
    static std::deque<std::unique_ptr<OutputItem>> objects;
    return objects;
}

}  // namespace

const std::vector<OutputVariables::Item>& OutputVariables::Items() { return ItemTable(); }

bool OutputVariables::AddItem(const std::string& word, int code, bool takesArgument, std::unique_ptr<OutputItem> object)
{
    // Codes up to 63 are the built-in items' (3 to 6 unused but kept out too).
    if (code <= 63 || word.empty() || !object || FindItem(word) || FindItem(code)) return false;
    const char* kept = RegisteredWords().emplace_back(word).c_str();
    OutputItem* keptObject = RegisteredObjects().emplace_back(std::move(object)).get();
    ItemTable().push_back({kept, code, takesArgument, keptObject});
    return true;
}

const OutputVariables::Item* OutputVariables::FindItem(const std::string& word)
{
    for (const Item& item : Items())
        if (word == item.word) return &item;
    return nullptr;
}

const OutputVariables::Item* OutputVariables::FindItem(int code)
{
    for (const Item& item : Items())
        if (item.code == code) return &item;
    return nullptr;
}

std::string OutputVariables::CheckOutputList(const CMekonData& model)
{
    // What each refused item needs that this engine does not compute (every item is computed
    // now; the check stays for items that come without their measure).
    auto missing = [](int) -> const char* { return nullptr; };
    for (int code : model.m_Controls.m_OutputTypes) {
        const char* what = missing(code);
        if (!what) continue;
        const Item* item = FindItem(code);
        return model.m_FileName + ": the output variable \"" + (item ? item->word : "?") +
               "\" cannot be reported by this version of the engine: it needs " + what;
    }
    return {};
}

void OutputVariables::AddRegister(const std::string& name, int id, int kind)
{
    m_RegisterNames.push_back(name);
    m_RegisterIDs.push_back(id);
    m_RegisterKinds.push_back(kind);
    ++m_RegisterChanges;
}

void OutputVariables::ClearRegisters()
{
    m_RegisterNames.clear();
    m_RegisterIDs.clear();
    m_RegisterKinds.clear();
    m_VerifiedCount = 0;
    ++m_RegisterChanges;
}

namespace {

std::string RegisterKey(int kind, const std::string& name) { return std::to_string(kind) + ' ' + name; }

}  // namespace

std::size_t OutputVariables::IndexRegisters() const
{
    const std::size_t n = std::min({m_RegisterKinds.size(), m_RegisterIDs.size(), m_RegisterNames.size()});
    if (m_SeenChanges == m_RegisterChanges && m_VerifiedCount == n) return n;
    // The registers known to match need no comparison; from there on, the first that differs
    // from the indexed one (or lies past them) is where the index is built again.
    const std::size_t indexed = m_IndexedNames.size();
    std::size_t first = std::min(m_VerifiedCount, n);
    while (first < n && first < indexed && m_RegisterKinds[first] == m_IndexedKinds[first] &&
           m_RegisterIDs[first] == m_IndexedIDs[first] && m_RegisterNames[first] == m_IndexedNames[first])
        ++first;
    if (first < n) {
        // The keys of the indexed registers from `first` on that point there go; a key whose
        // first register lies before `first` still points at it.
        for (std::size_t i = first; i < indexed; ++i) {
            if (m_IndexedKinds[i] == 7)
                if (const auto it = m_IndexByID.find(m_IndexedIDs[i]);
                    it != m_IndexByID.end() && static_cast<std::size_t>(it->second) >= first)
                    m_IndexByID.erase(it);
            if (const auto it = m_IndexByName.find(RegisterKey(m_IndexedKinds[i], m_IndexedNames[i]));
                it != m_IndexByName.end() && static_cast<std::size_t>(it->second) >= first)
                m_IndexByName.erase(it);
        }
        m_IndexedNames.resize(first);
        m_IndexedIDs.resize(first);
        m_IndexedKinds.resize(first);
        for (std::size_t i = first; i < n; ++i) {
            const int index = static_cast<int>(i);
            if (m_RegisterKinds[i] == 7) m_IndexByID.emplace(m_RegisterIDs[i], index);
            m_IndexByName.emplace(RegisterKey(m_RegisterKinds[i], m_RegisterNames[i]), index);
            m_IndexedNames.push_back(m_RegisterNames[i]);
            m_IndexedIDs.push_back(m_RegisterIDs[i]);
            m_IndexedKinds.push_back(m_RegisterKinds[i]);
        }
    }
    m_VerifiedCount = n;
    m_SeenChanges = m_RegisterChanges;
    return n;
}

int OutputVariables::FindVariableIndex(int code, const std::string& name) const
{
    if (code == 8 || (code >= 13 && code <= 24) || (code >= 27 && code <= 63)) return 0;
    const std::size_t present = IndexRegisters();
    // A key whose register lies past the present lists is not among them (nor, as they match
    // the indexed ones up to there, anywhere before).
    const auto found = [present](int index) { return static_cast<std::size_t>(index) < present ? index : -1; };
    if (code == 7) {
        auto it = m_IndexByID.find(std::atoi(name.c_str()));
        return it == m_IndexByID.end() ? -1 : found(it->second);
    }
    const int kind = code == 25 ? 0 : code == 26 ? 1 : code;
    auto it = m_IndexByName.find(RegisterKey(kind, name));
    return it == m_IndexByName.end() ? -1 : found(it->second);
}

double OutputVariables::Multiplier(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_pModel->m_Multipliers.size()) return 0.0;
    return m_pModel->m_Multipliers[static_cast<std::size_t>(index)];
}

double OutputVariables::GetConstraintMultiplier(const std::string& name) const
{
    const int j = FindVariableIndex(9, name);
    return j < 0 ? 0.0 : Multiplier(j);
}

// --- Measures -------------------------------------------------------------------------

void OutputVariables::NodeExtent(int axis, double& lo, double& hi) const
{
    lo = hi = 0.0;
    if (m_pModel->m_Nodes.empty()) return;
    lo = hi = m_pModel->m_Nodes.begin()->second->m_Current[axis];
    for (const auto& [id, node] : m_pModel->m_Nodes) {
        lo = std::min(lo, node->m_Current[axis]);
        hi = std::max(hi, node->m_Current[axis]);
    }
}

double OutputVariables::GetRangeX() const
{
    double lo = 0.0, hi = 0.0;
    NodeExtent(0, lo, hi);
    return hi - lo;
}

double OutputVariables::GetRangeY() const
{
    double lo = 0.0, hi = 0.0;
    NodeExtent(1, lo, hi);
    return hi - lo;
}

double OutputVariables::GetTotalCellArea(bool onlyType, const std::string& typeName)
{
    double total = 0.0;
    for (const auto& [id, element] : m_pModel->m_Elements) {
        if (element->m_ElementType == 3) {
            total += element->GetPolygonArea();
        } else if (element->m_ElementType == 4) {
            auto& cell = static_cast<Cell2D&>(*element);
            if (!onlyType || cell.m_CellType == typeName) total += cell.CalculateArea();
        }
    }
    return total;
}

double OutputVariables::GetEdgeMapLengthStats(double& count, double& mean) const
{
    double total = 0.0;
    count = 0.0;
    for (const auto& [id, edge] : m_pModel->m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
        const double length = edge->GetLength();
        if (e && e->m_Cell2 == kOutside) {
            total += 0.5 * length;
            count += 0.5;
        } else {
            total += length;
            count += 1.0;
        }
    }
    mean = total / count;
    return total;
}

namespace {

// Total length of the edges of the Cell elements: an edge shared by two cells once (by the
// cell of the smaller id), an edge towards the medium with half its length. `count` adds 1 per
// edge counted (0.5 for a halved one).
double CellEdgeLength(const CMekonData& model, double& count)
{
    double total = 0.0;
    count = 0.0;
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = korvo::DownCast<const Cell>(element.get());
        if (!cell) continue;
        const int n = static_cast<int>(cell->m_NodeIDs.size());
        for (int i = 0; i < n && i < static_cast<int>(cell->m_Neighbours.size()); ++i) {
            const int neighbour = cell->m_Neighbours[static_cast<std::size_t>(i)];
            if (static_cast<unsigned>(neighbour) <= static_cast<unsigned>(cell->m_ID)) continue;
            const double length = cell->GetNodeDistance(cell->GetNodeID(i), cell->GetNodeID(i + 1));
            const bool medium = neighbour == Cell::kMedium;
            total += medium ? 0.5 * length : length;
            count += medium ? 0.5 : 1.0;
        }
    }
    return total;
}

}  // namespace

double OutputVariables::GetTotalEdgeLength()
{
    // Cell2D models keep their edges in the edge map; Cell elements walk their own node lists.
    for (const auto& [id, element] : m_pModel->m_Elements)
        if (element->m_ElementType == 4 || element->m_ElementType == 17) {
            double count = 0.0, mean = 0.0;
            return GetEdgeMapLengthStats(count, mean);
        }
    double count = 0.0;
    return CellEdgeLength(*m_pModel, count);
}

double OutputVariables::GetEdgeLengthStats(double& count, double& mean)
{
    for (const auto& [id, element] : m_pModel->m_Elements)
        if (element->m_ElementType == 4) return GetEdgeMapLengthStats(count, mean);
    const double total = CellEdgeLength(*m_pModel, count);
    mean = total / count;
    return total;
}

int OutputVariables::CountNormalCells() const { return m_pModel->CountCells(false, false, "Normal"); }

double OutputVariables::GetAverageCellRadius()
{
    const int count = CountNormalCells();
    if (count == 0) return 20.0;
    const double area = std::fabs(GetTotalCellArea(false, "Normal"));
    return std::sqrt(area / count / 3.14159265359);
}

int OutputVariables::CountPseudopods() const
{
    // Every kind of living pseudopod: node-based cells', 2D edges', 3D faces' and the
    // lamellipodia that run between 3D cells along their edges.
    // The rules ask at every pass, over models of many sub-elements: the kinds are told apart
    // by their exact types first (no class derives from Cell or CSEdge3DA).
    int count = 0;
    for (const auto& [id, element] : m_pModel->m_Elements)
        if (typeid(*element) == typeid(Cell) && static_cast<const Cell&>(*element).m_Pseudopod) ++count;
    for (const auto& [id, edge] : m_pModel->m_Edges) {
        if (typeid(*edge) == typeid(CSEdge3DA)) {
            if (static_cast<const CSEdge3DA&>(*edge).m_LamellipodActive) ++count;
        } else if (const auto* e = korvo::DownCast<const CSEdge2DA>(edge.get()); e && e->m_Lamellipod) {
            ++count;
        }
    }
    for (const auto& [id, face] : m_pModel->m_Faces)
        if (const auto* f = korvo::DownCast<const CSFace3DA>(face.get()); f && f->m_Filopod) ++count;
    return count;
}

double OutputVariables::GetAverageStiffness() const
{
    const CMekonData& m = *m_pModel;
    if (!m.m_pStepSystem) return -1.0;
    const StepSystem::AssembledMatrix K = m.m_pStepSystem->Assembled();
    if (K.columnStarts.empty() || K.values.empty()) return -1.0;
    // The node unknowns come first: their columns end where column nE starts.
    const std::size_t column = std::min(static_cast<std::size_t>(std::max(0, m.m_TotalDofs)), K.columnStarts.size() - 1);
    const std::size_t k = std::min(static_cast<std::size_t>(std::max<StepSystem::AssembledMatrix::Index>(0, K.columnStarts[column])),
                                   K.values.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < k; ++i) sum += std::fabs(K.values[i]);
    return sum / static_cast<double>(k);
}

double OutputVariables::GetTotalEdgeEnergy() const
{
    double total = 0.0;
    for (const auto& [id, edge] : m_pModel->m_Edges)
        if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get())) total += e->GetLength() * e->GetTonus();
    return total;
}

double OutputVariables::GetAverageEdgeTonus() const
{
    double total = 0.0;
    int count = 0;
    for (const auto& [id, edge] : m_pModel->m_Edges)
        if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get()); e && edge->m_EdgeType == 0) {
            total += e->GetTonus();
            ++count;
        }
    return total / count;
}

double OutputVariables::GetLamellipodWork() const
{
    double total = 0.0;
    for (const auto& [id, edge] : m_pModel->m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) total += e->GetLamellipodWork();
    return total;
}

double OutputVariables::GetMitosisWork() const
{
    double total = 0.0;
    for (const auto& [id, edge] : m_pModel->m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) total += e->GetDivisionEdgeWork();
    return total;
}

double OutputVariables::GetNodeNodeDistance(const std::string& pair) const
{
    const std::size_t dash = pair.find('-');
    const int a = std::atoi(pair.substr(0, dash).c_str());
    const int b = dash == std::string::npos ? a : std::atoi(pair.substr(dash + 1).c_str());
    const Node* node = m_pModel->FindNode(a);
    if (!node || !m_pModel->FindNode(b)) return -1.0;
    return node->DistanceToNode(b);
}

namespace {

// The edge condition (EdgeN or EdgeTN) of that name; nullptr for another type or no condition.
const BCEdgeChain* FindEdgeCondition(const CMekonData& model, const std::string& name)
{
    const auto it = model.m_BoundaryConditions.find(name);
    if (it == model.m_BoundaryConditions.end()) return nullptr;
    return dynamic_cast<const BCEdgeChain*>(it->second.get());
}

}  // namespace

double OutputVariables::GetEdgeConditionLength(const std::string& name) const
{
    const BCEdgeChain* c = FindEdgeCondition(*m_pModel, name);
    return c ? c->GetCurrentLength() : 0.0;
}

double OutputVariables::GetEdgeConditionAngle(const std::string& name) const
{
    const BCEdgeChain* c = FindEdgeCondition(*m_pModel, name);
    return c ? c->GetAngle() : 0.0;
}

double OutputVariables::GetEdgeConditionStretch(const std::string& name) const
{
    const BCEdgeChain* c = FindEdgeCondition(*m_pModel, name);
    return c ? c->GetStretch() : 0.0;
}

// --- Written forms --------------------------------------------------------------------

int CMekonData::OpenHistoryTable()
{
    if (m_FileName.empty()) {
        MessageLog::Instance()->Write("Cannot Create or Open file : the model has no file name to name its history table after\n");
        return -1;
    }
    m_HistoryFileName = korvo::PathBeforeFirstDot(m_FileName) + ".xls";
    std::error_code ec;
    const bool exists = std::filesystem::exists(m_HistoryFileName, ec);
    if (!OpenVariablesFile(m_HistoryStream, m_HistoryFileName, exists)) return -1;
    m_HistoryOpen = true;
    if (!exists) {
        m_pOutputVariables->WriteHistoryHeader(m_HistoryStream);
        m_HistoryStream.flush();
    } else {
        // The rows appended to an earlier table line up with the columns its header names.
        m_pOutputVariables->RecordHeaderColumns();
    }
    return 1;
}

bool OutputVariables::IsModelShaped(int code)
{
    if (const Item* item = FindItem(code); item && item->object) return item->object->ModelShaped();
    switch (code) {
    case 39: case 40: case 42: case 43: case 44: case 46: case 47: case 49: case 51: case 61: case 63: return true;
    default: return false;
    }
}

void OutputVariables::WriteHistoryHeader(std::ostream& out)
{
    RecordHeaderColumns();
    const auto& codes = m_pModel->m_Controls.m_OutputTypes;
    std::string line = "Time\tCPU_Time_S\t";
    for (std::size_t i = 0; i < m_HeaderColumns.size(); ++i)
        for (const std::string& label : m_HeaderColumns[i]) line += label + (codes[i] == 7 ? "\t/" : "\t");
    out << line << '\n';
}

void OutputVariables::RecordHeaderColumns()
{
    const CMekonData& m = *m_pModel;
    m_HeaderColumns.assign(m.m_Controls.m_OutputTypes.size(), {});
    const bool xy = m.m_Dimension == 1, xyz = m.m_Dimension == 5;
    const auto& codes = m.m_Controls.m_OutputTypes;
    const auto& args = m.m_Controls.m_OutputArguments;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string arg = i < args.size() ? args[i] : std::string();
        auto add = [&](const std::string& label) { m_HeaderColumns[i].push_back(label); };
        switch (codes[i]) {
        case 0: add("ConstraintForceX_" + arg); break;
        case 1: add("ConstraintForceY_" + arg); break;
        case 2: add("ConstraintForceZ_" + arg); break;
        case 7: add("Pressure_" + arg); break;
        case 8:
            for (const auto& [id, element] : m.m_Elements) add("Pressure_" + Int(id));
            break;
        case 9: add("Proportional_" + arg); break;
        case 13: add("AvgPressure"); add("RMSPressure"); break;
        case 14: add("AvgPressureInterior"); add("AvgPressureMedium"); add("AvgPressurePlate"); break;
        case 15:
            for (const char* s : {"NumNeighbourChange", "TotalNeighbourChange", "TotalUniqueNeighbourChange",
                                  "TotalTripletNeighbourChange"})
                add(s);
            break;
        case 16:
            for (const char* s : {"NumLivingPseudopods", "NumCreatedPseudopods", "TotalCreatedPseudopods",
                                  "NumFinishedPseudopods", "TotalPseudopodLength", "LamellipodWork"})
                add(s);
            break;
        case 17:
            if (xy)
                for (const char* s : {"Kappa_Average", "Alpha_Average", "Kappa_Composite", "Alpha_Composite"}) add(s);
            if (xyz) { add("Kappa1_Average"); add("Kappa2_Average"); }
            break;
        case 18:
            if (xy) { add("Kappa_" + arg); add("Alpha_" + arg); add("NumNodes_" + arg); }
            break;
        case 20: add("Kappa_" + arg); add("Alpha_" + arg); add("Density_" + arg); add("Area_"); break;
        case 21: add("AvgKappaComp"); break;
        case 22: add("EdgeLength_" + arg); break;
        case 23: add("EdgeAngle_" + arg); break;
        case 24: add("Stretch_" + arg); break;
        case 25: add("StressX_" + arg); break;
        case 26: add("StressY_" + arg); break;
        case 27: add("PatchHeight"); break;
        case 28: add("PatchWidth"); break;
        case 29: add("AvgStiffness"); break;
        case 30:
        case 31:
            for (const auto& [id, element] : m.m_Elements) add(Int(id) + (codes[i] == 30 ? "Special1" : "Special2"));
            break;
        case 32: add("Number_Cells"); break;
        case 34: add("MFLength"); break;
        case 35: add("TotalMitosisEdgeLength"); add("MitosisWork"); break;
        case 36: add("MFStressX"); add("MFStressY"); add("MFStressT"); break;
        case 38:
            add("XBoxSize"); add("YBoxSize");
            if (xyz) add("ZBoxSize");
            break;
        case 41: add("TripletAngleErrors"); break;
        case 45:
            for (const std::string& label : EdgeCountLabels()) add(label);
            add("NumDividingCells");
            for (const std::string& label : EdgeCountLabels()) add(label);
            break;
        case 50: add("CellHeight_" + IntText(arg)); break;
        case 52:
            if (xy || xyz) { add("NodeX_" + IntText(arg)); add("NodeY_" + IntText(arg)); }
            if (xyz) add("NodeZ_" + IntText(arg));
            break;
        case 53:
            if (xy) { add("CellX_" + IntText(arg)); add("CellY_" + IntText(arg)); }
            break;
        case 54: add("MeshCentroidX"); add("MeshCentroidY"); break;
        case 55: add("CellTonus11"); add("CellTonus1M"); break;
        case 56: add("Area" + arg); break;
        case 57: add("Distance_" + arg); break;
        case 62: add("Energy"); break;
        case 19:
            if (xy) { add("WoundKappa_" + arg); add("WoundAlpha_" + arg); add("WoundNumNodes_" + arg); }
            break;
        case 33: add("R"); break;
        case 37:
            for (const char* s : {"MFStressXAvgCuts", "MFCountXAvgCuts", "MFStressXConstit", "MFStressYAvgCuts",
                                  "MFCountYAvgCuts", "MFStressYConstit", "MFStressTAvgCuts", "MFCountTAvgCuts",
                                  "MFStressTConstit"})
                add(s);
            break;
        case 58:
            for (const char* s : {"AvgVFMWoundBorderTension_", "AvgVFMBorderBorderTension_",
                                  "AvgVFMBorderNormalTension_", "AvgVFMNormalNormalTension_"})
                add(s + arg);
            break;
        case 59:
            for (const char* s : {"CircularityAvg", "CircularitySDev", "WedgenessAvg", "WedgenessSDev",
                                  "IsoAngularityAvg", "IsoAngularitySDev", "CrinularityAvg", "CrinularitySDev",
                                  "WoundArea", "Ring1Area", "Ring2Area", "WoundCircularity", "WoundCrinularity"})
                add(s);
            break;
        case 60: add("CWCurv" + arg); break;
        default:
            if (const Item* item = FindItem(codes[i]); item && item->object) {
                OutputItemSink sink(&m_HeaderColumns[i]);
                item->object->Report(*m_pModel, *this, arg, sink);
            } else if (IsModelShaped(codes[i])) {
                // The model's tables now give the columns; computing them changes nothing.
                std::vector<Value> values;
                ItemValues(codes[i], arg, values);
                for (const Value& v : values)
                    if (!v.sectionOnly) add(v.Column());
            }
            break;   // other codes have no columns
        }
    }
}

void OutputVariables::ItemValues(int code, const std::string& arg, std::vector<Value>& out)
{
    CMekonData& m = *m_pModel;
    if (code > 63)
        if (const Item* item = FindItem(code); item && item->object) {
            OutputItemSink sink(&out);
            item->object->Report(m, *this, arg, sink);
            return;
        }
    const bool xy = m.m_Dimension == 1, xyz = m.m_Dimension == 5;
    auto put = [&](const std::string& label, const std::string& text) { out.push_back({label, text, {}, false}); };
    const int j = FindVariableIndex(code, arg);
    const bool always = code == 7 || code == 8 || code == 58 || code == 59 || code == 60;
    if (j == -1 && !always) return;
    auto entryName = [&] { return m_RegisterNames[static_cast<std::size_t>(j)]; };
    switch (code) {
    case 0: put("ConstraintForceX_" + entryName(), Real(-Multiplier(j))); break;
    case 1: put("ConstraintForceY_" + entryName(), Real(-Multiplier(j))); break;
    case 2: put("ConstraintForceZ_" + entryName(), Real(-Multiplier(j))); break;
    case 7:
        if (j == -1) put("Pressure_" + arg, "undefined");
        else
            out.push_back({"Pressure_" + Int(m_RegisterIDs[static_cast<std::size_t>(j)]), Real(-Multiplier(j)),
                           "Pressure_" + arg, false});
        break;
    case 8:
        for (std::size_t i = 0; i < m_RegisterKinds.size() && i < m_RegisterIDs.size(); ++i)
            if (m_RegisterKinds[i] == 7) put("Pressure_" + Int(m_RegisterIDs[i]), Real(-Multiplier(static_cast<int>(i))));
        break;
    case 9: put("Proportional_" + arg, Real(-Multiplier(j))); break;
    case 13: put("AvgPressure", Real(GetAveragePressure(false))); put("RMSPressure", Real(GetAveragePressure(true))); break;
    case 14: {
        double interior = 0.0, plate = 0.0, medium = 0.0;
        GetAveragePressureByType(interior, plate, medium);
        put("AvgPressureInterior", Real(interior));
        put("AvgPressureMedium", Real(medium));
        put("AvgPressurePlate", Real(plate));
        break;
    }
    case 15: {
        TotalNeighbourChange += NumNeighbourChange;
        TotalUniqueNeighbourChange += NumUniqueNeighbourChange;
        TotalTripletNeighbourChange += NumTripletNeighbourChange;
        put("NumNeighbourChange", Int(NumNeighbourChange));
        put("TotalNeighbourChange", Int(TotalNeighbourChange));
        put("TotalUniqueNeighbourChange", Int(TotalUniqueNeighbourChange));
        put("TotalTripletNeighbourChange", Int(TotalTripletNeighbourChange));
        NumNeighbourChange = NumUniqueNeighbourChange = NumTripletNeighbourChange = 0;
        break;
    }
    case 16:
        NumLivingPseudopods = CountPseudopods();
        TotalCreatedPseudopods += NumCreatedPseudopods;
        put("NumLivingPseudopods", Int(NumLivingPseudopods));
        put("NumCreatedPseudopods", Int(NumCreatedPseudopods));
        put("TotalCreatedPseudopods", Int(TotalCreatedPseudopods));
        put("NumFinishedPseudopods", Int(TotalCreatedPseudopods - NumLivingPseudopods));
        put("TotalPseudopodLength", Real(TotalPseudopodLength));
        put("LamellipodWork", Real(GetLamellipodWork()));
        NumCreatedPseudopods = 0;
        break;
    case 17:
        UpdateShapeStatistics(false);
        if (xy) {
            put("Kappa_Average", Real(Kappa_Average));
            put("Alpha_Average", Real(Alpha_Average));
            put("Kappa_Composite", Real(Kappa_Composite));
            put("Alpha_Composite", Real(Alpha_Composite));
        } else if (xyz) {
            put("Kappa1_Average", Real(Kappa1_Average));
            put("Kappa2_Average", Real(Kappa2_Average));
        }
        break;
    case 18:
        if (xy) {
            double kappa = 1.0, alpha = 0.0;
            int edges = 0;
            Element* element = m.FindElement(std::atoi(arg.c_str()));
            if (element && element->m_ElementType == 4) static_cast<Cell2D&>(*element).GetEllipseShape(kappa, alpha, edges);
            put("Kappa_" + arg, Real(kappa));
            put("Alpha_" + arg, Real(alpha));
            put("NumNodes_" + arg, Int(edges));
        }
        break;
    case 20: {
        const int id = std::atoi(arg.c_str());
        put("Kappa_" + arg, Real(GetPatchKappa(id)));
        put("Alpha_" + arg, Real(GetPatchAlpha(id)));
        put("Density_" + arg, Real(GetPatchDensity(id)));
        put("Area_", Real(GetTotalCellArea(false, "Normal")));
        break;
    }
    case 21: put("AvgKappaComp", Real(GetAveragePatchKappa())); break;
    case 22: put("EdgeLength_" + arg, Real(GetEdgeConditionLength(arg))); break;
    case 23: put("EdgeAngle_" + arg, Real(GetEdgeConditionAngle(arg))); break;
    case 24: put("Stretch_" + arg, Real(GetEdgeConditionStretch(arg))); break;
    case 25: put("StressX_" + entryName(), Real(-Multiplier(j) / GetRangeY())); break;
    case 26: put("StressY_" + entryName(), Real(-Multiplier(j) / GetRangeX())); break;
    case 27: put("PatchHeight", Real(GetRangeY())); break;
    case 28: put("PatchWidth", Real(GetRangeX())); break;
    case 29: put("AvgStiffness", Real(GetAverageStiffness())); break;
    case 30:
        for (const auto& [id, element] : m.m_Elements) put(Int(id) + "Special1", Real(element->m_Special1));
        break;
    case 31:
        for (const auto& [id, element] : m.m_Elements) put(Int(id) + "Special2", Real(element->m_Special2));
        break;
    case 32: put("Number_Cells", Int(CountNormalCells())); break;
    case 34: put("MFLength", Real(GetTotalEdgeLength())); break;
    case 35: put("TotalMitosisEdgeLength", Real(TotalMitosisEdgeLength)); put("MitosisWork", Real(GetMitosisWork())); break;
    case 36:
        put("MFStressX", Real(GetPatchStressX()));
        put("MFStressY", Real(GetPatchStressY()));
        put("MFStressT", Real(GetPatchStressT()));
        break;
    case 38:
        UpdatePeriodicBoxSize();
        put("XBoxSize", Real(XBoxSize));
        put("YBoxSize", Real(YBoxSize));
        if (xyz) put("ZBoxSize", Real(ZBoxSize));
        break;
    case 41: put("TripletAngleErrors", Real(m.GetMedianJunctionAngleError())); break;
    case 45: {
        double all[16];
        m.GetEdgeCountHistogram(all, 16);
        const std::vector<std::string> labels = EdgeCountLabels();
        for (int k = 3; k < 16; ++k) put(labels[static_cast<std::size_t>(k - 3)], Real(all[k]));
        put("NumDividingCells", Int(static_cast<int>(m.m_DivisionHistogram[0])));
        for (int k = 3; k < 16; ++k) put(labels[static_cast<std::size_t>(k - 3)], Real(m.m_DivisionHistogram[static_cast<std::size_t>(k)]));
        break;
    }
    case 50: put("CellHeight_" + IntText(arg), Real(m.GetCellHeight(std::atoi(arg.c_str())))); break;
    case 52: {
        const Node* node = m.FindNode(std::atoi(arg.c_str()));
        const std::string id = IntText(arg);
        if (xy || xyz) {
            put("NodeX_" + id, node ? Real(node->m_Current[0]) : "undefined");
            put("NodeY_" + id, node ? Real(node->m_Current[1]) : "undefined");
        }
        if (xyz) put("NodeZ_" + id, node ? Real(node->m_Current[2]) : "undefined");
        break;
    }
    case 53:
        if (xy) {
            const Element* element = m.FindElement(std::atoi(arg.c_str()));
            const std::string id = IntText(arg);
            const Vector2 c = element ? element->GetNodeCentroid() : Vector2();
            put("CellX_" + id, element ? Real(c.x) : "undefined");
            put("CellY_" + id, element ? Real(c.y) : "undefined");
        }
        break;
    case 54: {
        const Vector2 c = m.GetCellAreaCentroid();
        put("MeshCentroidX", Real(c.x));
        put("MeshCentroidY", Real(c.y));
        break;
    }
    case 55: {
        // Without an "ECCell1" cell control (or one without cell types) the table has no
        // entries to report: "undefined" keeps the row aligned with its header.
        const auto it = m.m_ElementControls.find("ECCell1");
        const auto* control = it == m.m_ElementControls.end() ? nullptr : dynamic_cast<const ECCell*>(it->second.get());
        if (control && !control->m_CellTypeNames.empty()) {
            const std::string& t = control->m_CellTypeNames.front();
            put("CellTonus11", Real(control->GetEdgeProperty(t, t)));
            put("CellTonus1M", Real(control->GetEdgeProperty(t, "Medium")));
        } else {
            put("CellTonus11", "undefined");
            put("CellTonus1M", "undefined");
        }
        break;
    }
    case 56: {
        Element* element = m.FindElement(std::atoi(arg.c_str()));
        double area = -1.0;
        if (element && element->m_ElementType == 4) area = static_cast<Cell2D&>(*element).CalculateArea();
        else if (element) area = element->GetPolygonArea();
        put("Area" + arg, Real(area));
        break;
    }
    case 57: put("Distance_" + arg, Real(GetNodeNodeDistance(arg))); break;
    case 62: put("Energy", Real(GetTotalEdgeEnergy())); break;
    default:
        if (!TissueItemValues(code, arg, out)) {
            // 10 to 12 and 48 report nothing; the other codes are refused when the model is
            // loaded (CheckOutputList).
        }
        break;
    }
}

bool OutputVariables::TissueItemValues(int code, const std::string& arg, std::vector<Value>& out)
{
    CMekonData& m = *m_pModel;
    const bool xy = m.m_Dimension == 1;
    auto put = [&](const std::string& label, const std::string& text) { out.push_back({label, text, {}, false}); };
    auto putColumn = [&](const std::string& column, const std::string& label, const std::string& text) {
        out.push_back({label, text, column, false});
    };
    auto cell2D = [&](const std::string& id) {
        Element* element = m.FindElement(std::atoi(id.c_str()));
        return element && element->m_ElementType == 4 ? static_cast<Cell2D*>(element) : nullptr;
    };
    switch (code) {
    case 19:
        if (xy) {
            double kappa = 1.0, alpha = 0.0;
            int count = 0;
            if (cell2D(arg)) m.MeasureWoundRegion(std::atoi(arg.c_str()), kappa, alpha, count);
            put("WoundKappa_" + arg, Real(kappa));
            put("WoundAlpha_" + arg, Real(alpha));
            put("WoundNumNodes_" + arg, Int(count));
        }
        return true;
    case 33: put("R", Real(m.CalculateTauRatio())); return true;
    case 37:
        UpdateDetailedMFStress();
        put("MFStressXAvgCuts", Real(MFStressXAvgCuts));
        put("MFCountXAvgCuts", Real(MFCountXAvgCuts));
        put("MFStressXConstit", Real(MFStressXConstit));
        put("MFStressYAvgCuts", Real(MFStressYAvgCuts));
        put("MFCountYAvgCuts", Real(MFCountYAvgCuts));
        put("MFStressYConstit", Real(MFStressYConstit));
        put("MFStressTAvgCuts", Real(MFStressTAvgCuts));
        put("MFCountTAvgCuts", Real(MFCountTAvgCuts));
        put("MFStressTConstit", Real(MFStressTConstit));
        out.push_back({"Area_", Real(GetTotalCellArea(false, "Normal")), {}, true});
        return true;
    case 39: {
        std::map<std::string, double> areas;
        std::map<std::string, int> counts;
        m.SumFaceAreasByTypePair(areas, counts);
        for (const auto& [k, v] : areas) put(k + "_Area", Real(v));
        for (const auto& [k, v] : counts) put(k + "_Count", Int(v));
        return true;
    }
    case 40: {
        // Lengths, then curvatures (the interfaces' fits), then displacements by group; a mean
        // over an empty group is 0.
        auto mean = [](double sum, int count) { return count > 0 ? sum / count : 0.0; };
        std::map<std::string, double> lengths, curvatures, displacements;
        std::map<std::string, int> lengthCounts, curvatureCounts, displacementCounts;
        m.SumEdgeLengthsByTypePair(lengths, lengthCounts);
        m.SumCurvaturesByTypePair(curvatures, curvatureCounts);
        ComputeGroupDisplacements(m, displacements, displacementCounts);
        for (const auto& [k, v] : lengths) put(k + "_Length", Real(v));
        for (const auto& [k, v] : lengthCounts) put(k + "_Count", Int(v));
        for (const auto& [k, v] : curvatures) put(k + "_AvgCurvature", Real(mean(v, curvatureCounts[k])));
        for (const auto& [k, v] : curvatureCounts) put(k + "_CurvCount", Int(v));
        for (const auto& [k, v] : displacements) put(k + "_AvgDisplacement", Real(mean(v, displacementCounts[k])));
        for (const auto& [k, v] : displacementCounts) put(k + "_DisplacementCount", Int(v));
        return true;
    }
    case 42: case 43: case 44: {
        std::map<std::string, double> table;
        if (code == 42) m.GetCurvatureStatistics(table);
        else if (code == 43) m.GetAverageCurvatures(table);
        else m.GetPlaneCurvatureStatistics(table);
        for (const auto& [k, v] : table) put(k, Real(v));
        return true;
    }
    case 46: {
        std::map<std::string, double> volumes;
        m.SumCellVolumesByType(volumes);
        for (const auto& [k, v] : volumes) put(k + "_Vol", Real(v));
        return true;
    }
    case 47: {
        std::map<std::string, int> faces, edges, vertices;
        m.CountFacesEdgesVerticesByType(faces, edges, vertices);
        for (const auto& [k, v] : faces) put(k + "_F", Int(v));
        for (const auto& [k, v] : edges) put(k + "_E", Int(v));
        for (const auto& [k, v] : vertices) put(k + "_V", Int(v));
        return true;
    }
    case 49: {
        double distance = 0.0, perCell = 0.0;
        if (m.SampleRedCells3D(distance, perCell, 30.0) > 0) {
            put("RedDCL", Real(distance));
            put("AvgCoord", Real(perCell));
        }
        return true;
    }
    case 51: {
        std::map<std::string, std::vector<double>> heights;
        m.CollectCellHeightsByType(heights);
        const EngineUtil util;
        for (const auto& [k, list] : heights) {
            double mean = 0.0, sd = 0.0, min = 0.0, max = 0.0, rms = 0.0;
            util.VectorStatistics(list, mean, sd, min, max, rms);
            // The statistics give 0 for a single value; the mean of one height is that height.
            if (list.size() == 1) mean = list.front();
            putColumn("CellHeight_" + k + "_Mean", "CellHeight_" + k + "Mean", Real(mean));
            putColumn("CellHeight_" + k + "_SDev", "CellHeight_" + k + "SDev", Real(sd));
        }
        return true;
    }
    case 58: {
        double values[4] = {0.0, 0.0, 0.0, 0.0};
        m.GetWoundTensionAverages(std::atoi(arg.c_str()), values[0], values[1], values[2], values[3]);
        static const char* const names[4] = {"AvgVFMWoundBorderTension_", "AvgVFMBorderBorderTension_",
                                             "AvgVFMBorderNormalTension_", "AvgVFMNormalNormalTension_"};
        for (int k = 0; k < 4; ++k) putColumn(names[k] + arg, names[k] + IntText(arg), Real(values[k]));
        return true;
    }
    case 59: {
        double circM = 0, circS = 0, crinM = 0, crinS = 0, wedgeM = 0, wedgeS = 0, isoM = 0, isoS = 0;
        double woundArea = 0, ring1 = 0, woundCirc = 0, woundCrin = 0, ring2 = 0;
        m.GetWoundShapeStatistics(circM, circS, crinM, crinS, wedgeM, wedgeS, isoM, isoS, woundArea, ring1, woundCirc,
                                  woundCrin, ring2);
        put("CircularityAvg", Real(circM));
        put("CircularitySDev", Real(circS));
        put("WedgenessAvg", Real(wedgeM));
        put("WedgenessSDev", Real(wedgeS));
        put("IsoAngularityAvg", Real(isoM));
        put("IsoAngularitySDev", Real(isoS));
        put("CrinularityAvg", Real(crinM));
        put("CrinularitySDev", Real(crinS));
        put("WoundArea", Real(woundArea));
        put("Ring1Area", Real(ring1));
        put("Ring2Area", Real(ring2));
        put("WoundCircularity", Real(woundCirc));
        put("WoundCrinularity", Real(woundCrin));
        return true;
    }
    case 60: {
        double curvature = 0.0;   // the ring-1 curvature of a "Ring1" cell, else 0
        if (Cell2D* cell = cell2D(arg)) cell->GetRing1Curvature(curvature);
        put("CWCurv" + arg, Real(curvature));
        return true;
    }
    case 61: {
        std::vector<std::vector<int>> clusters;
        m.GroupCellsOfType("Wound", clusters);
        for (std::size_t k = 0; k < clusters.size(); ++k) {
            double perimeter = 0.0, area = 0.0, kappa = 0.0, alpha = 0.0;
            int edges = 0, neighbours = 0;
            MeasureCellGroup("Wound", clusters[k], perimeter, area, kappa, alpha, edges, neighbours);
            const std::string w = "Wound" + Int(static_cast<int>(k) + 1);
            put(w + "Area", Real(area));
            put(w + "Perimeter", Real(perimeter));
            put(w + "Kappa", Real(kappa));
            put(w + "Alpha", Real(alpha));
            put(w + "NumEdges", Int(edges));
            put(w + "NumCells", Int(neighbours));
        }
        return true;
    }
    case 63:
        for (const auto& [id, element] : m.m_Elements) {
            if (element->m_ElementType != 4) continue;
            auto& cell = static_cast<Cell2D&>(*element);
            if (cell.m_LamellipodSource == 0) continue;
            double aspect = 0.0, angle = 0.0;
            int edges = 0;
            cell.GetEllipseShape(aspect, angle, edges);
            put("MinAngle_" + Int(id), Real(cell.GetMinJunctionAngle()));
            put("AspectRatio_" + Int(id), Real(aspect));
        }
        return true;
    default: return false;
    }
}

void OutputVariables::AppendAlignedRow(const std::vector<std::string>& columns, const std::vector<Value>& values,
                                       bool modelShaped, std::string& row)
{
    // Every row has one field per header label, so that each value stays under its label: an
    // item without a value at this step (a force before the first solve, a component the
    // dimension lacks, an element that is gone) writes "undefined"; a value whose column the
    // header does not name (an element added since) is left out. Model-shaped items write 0
    // for a column without a value (a wound that closed).
    const char* missing = modelShaped ? "0" : "undefined";
    std::size_t k = 0;
    for (const Value& v : values) {
        if (v.sectionOnly) continue;
        if (k >= columns.size() || v.Column() != columns[k]) break;
        ++k;
    }
    std::size_t reported = 0;
    for (const Value& v : values) reported += v.sectionOnly ? 0 : 1;
    if (k == columns.size() && k == reported) {   // the usual case: the values the header named, in order
        for (const Value& v : values)
            if (!v.sectionOnly) row += v.text + "\t";
        return;
    }
    // Columns of one label (the side-count bins) take that label's values in turn.
    std::unordered_map<std::string, std::deque<const std::string*>> byColumn;
    for (const Value& v : values)
        if (!v.sectionOnly) byColumn[v.Column()].push_back(&v.text);
    for (const std::string& column : columns) {
        auto it = byColumn.find(column);
        if (it == byColumn.end() || it->second.empty()) {
            row += missing;
        } else {
            row += *it->second.front();
            it->second.pop_front();
        }
        row += "\t";
    }
}

void OutputVariables::WriteOutputVariables(std::ostream* section, bool writeSection, bool writeRow)
{
    CMekonData& m = *m_pModel;
    writeSection = writeSection && section;
    if (writeRow && !m.m_HistoryOpen && m.OpenHistoryTable() != 1) writeRow = false;

    const std::string time = Real(m.m_Controls.m_ActiveTime);
    const std::string cpu = ProcessorSeconds();
    std::string sectionText, row;
    if (writeSection) sectionText = "Time\t" + time + "\nCPU_Time_S\t" + cpu + "\n";
    if (writeRow) row = time + "\t" + cpu + "\t";

    const auto& codes = m.m_Controls.m_OutputTypes;
    const auto& args = m.m_Controls.m_OutputArguments;
    std::vector<Value> values;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        values.clear();
        ItemValues(codes[i], i < args.size() ? args[i] : std::string(), values);
        for (const Value& v : values)
            if (writeSection) sectionText += v.label + "\t" + v.text + "\n";
        if (!writeRow) continue;
        if (i < m_HeaderColumns.size()) {
            AppendAlignedRow(m_HeaderColumns[i], values, IsModelShaped(codes[i]), row);
            continue;
        }
        for (const Value& v : values)
            if (!v.sectionOnly) row += v.text + "\t";
    }
    if (writeSection) *section << sectionText << '\n';
    if (writeRow) {
        m.m_HistoryStream << row << '\n';
        m.m_HistoryStream.flush();
        if (!m.m_HistoryStream.good()) {
            // Close the table so that the next reported step opens it again and appends.
            MessageLog::Instance()->Write("ERROR " + m.m_HistoryFileName + ": a row of the step history could not be written (disk full?)\n");
            NoteOutputFailure(m.m_HistoryFileName + ": a row of the step history could not be written (disk full?)");
            m.m_HistoryStream.close();
            m.m_HistoryStream.clear();
            m.m_HistoryOpen = false;
        }
    }
}
