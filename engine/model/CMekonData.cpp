/*
 * Holds the parts of a simulation model in tables keyed by id or name and works on them. The
 * adding methods point a new object back at the model and refuse a key that is taken, so the first
 * object under a key stays. Loading fills the tables through the reader and then measures the
 * bounding box. In a step the matrix entries go into shared triplet arrays: BeginTriplets first,
 * then a share opened and closed per object, and ZeroTripletsAfterCursor for what an earlier step
 * left. The lookup slots on nodes and edges are derived data, rebuilt from the edge and face
 * tables.
 */
#include "engine/model/CMekonData.h"

#include <algorithm>
#include <cmath>

#include "platform/ExactCast.h"
#include "engine/boundary/BCBodyForce.h"
#include "engine/boundary/BCContactControl.h"
#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCCustom.h"
#include "engine/boundary/BCEdgeF.h"
#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/BCEdgeTN.h"
#include "engine/boundary/BCEllipsoid.h"
#include "engine/boundary/BCFace3D.h"
#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCFrictionForce.h"
#include "engine/boundary/BCNodeDrag.h"
#include "engine/boundary/BCPointTriN3D.h"
#include "engine/boundary/BCVolume.h"
#include "engine/boundary/BCNode.h"
#include "engine/boundary/BCPeriodic.h"
#include "engine/boundary/BCPressure.h"
#include "engine/boundary/BCRigidBoundary.h"
#include "engine/boundary/BCStress.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/boundary/ConditionTypes.h"
#include "engine/boundary/Contact.h"
#include "engine/boundary/ContactLine.h"
#include "engine/boundary/ContactTri.h"
#include "engine/boundary/Protrusion.h"
#include "engine/elements/Element.h"
#include "engine/elements/ECBrick.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ECCell3D.h"
#include "engine/elements/ECContact.h"
#include "engine/elements/ECInterface.h"
#include "engine/elements/ECPenta.h"
#include "engine/elements/ECQuad.h"
#include "engine/elements/ECTetra.h"
#include "engine/elements3d/Tetra.h"
#include "engine/elements/ECTri.h"
#include "engine/elements/ElementControl.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/Elastic.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/CellPE2D.h"
#include "engine/elements/InterfaceTruss.h"
#include "engine/elements/Quad.h"
#include "engine/elements/SuperCell.h"
#include "engine/elements/NLElastic.h"
#include "engine/elements/Patch.h"
#include "engine/elements/Tissue.h"
#include "engine/elements/Tri.h"
#include "engine/elements/Truss.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/ViscoElastic.h"
#include "engine/elements/Viscous.h"
#include "engine/elements3d/Brick.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/elements3d/CellPE3D.h"
#include "engine/elements3d/Penta.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/OutputVariables.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/io/Voronoi3DParameters.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSEdgePartial3DA.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/CSFace3DPE.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/MessageLog.h"
#include "engine/model/ModelLoadNotes.h"
#include "engine/model/Node.h"

namespace {

template <class Map>
int NextKey(const Map& map)
{
    // Counts on from the largest key and leaves gaps alone: keys 1, 2 and 7 give 8. It needs a map
    // ordered by key, and a deleted highest id is handed out again.
    return map.empty() ? 1 : map.rbegin()->first + 1;
}

template <class Map, class Key>
auto* FindIn(const Map& map, const Key& key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.get();
}

}  // namespace

CMekonData::CMekonData(std::string modelFileName)
    : m_FileName(std::move(modelFileName)), m_MitosisHistogram(6, std::vector<int>(6, 0))
{
    m_DimensionTypes = {{"X", 0}, {"XY", 1}, {"RZ", 2}, {"RZT", 3}, {"XYT", 4}, {"XYZ", 5}, {"XYZTP", 6}, {"XYZTPG", 7}};
    m_ElementTypes = ElementRegistry::Words();
    m_EdgeTypes = EdgeRegistry::Words();
    m_FaceTypes = FaceRegistry::Words();
    m_ContactTypes = {{"Line", 0}, {"Tri", 1}};
    for (const ConditionType* type : ConditionTypes::All()) m_BCTypes.emplace(type->word, type->code);
    m_pOutputVariables = std::make_unique<OutputVariables>();
    m_pOutputVariables->m_pModel = this;
    m_pVoronoi2D = std::make_unique<Voronoi2DParameters>();
    m_pVoronoi3D = std::make_unique<Voronoi3DParameters>();
}

CMekonData::~CMekonData()
{
    // Fixed order: elements before edges, so an edge's associated truss is already gone.
    m_Elements.clear();
    m_Contacts.clear();
    m_Nodes.clear();
    m_Materials.clear();
    m_ElementControls.clear();
    m_Edges.clear();
    m_EdgeGroups.clear();
    m_Faces.clear();
    m_Protrusions.clear();
    // The node, edge and element tables are empty by now, so a condition's destructor cannot look
    // up its objects through the model.
    DeleteAllBoundaryConditions();
}

Node* CMekonData::FindNode(int id) const { return FindIn(m_Nodes, id); }
CSEdge* CMekonData::FindEdge(int id) const { return FindIn(m_Edges, id); }
CSFace* CMekonData::FindFace(int id) const { return FindIn(m_Faces, id); }
Element* CMekonData::FindElement(int id) const { return FindIn(m_Elements, id); }

int CMekonData::GetNextNodeID() const { return NextKey(m_Nodes); }
int CMekonData::GetNextElementID() const { return NextKey(m_Elements); }
int CMekonData::GetNextEdgeID() const { return NextKey(m_Edges); }
int CMekonData::GetNextFaceID() const { return NextKey(m_Faces); }
int CMekonData::GetNextProtrusionID() const { return NextKey(m_Protrusions); }

int CMekonData::GetNextNodeIndex() const
{
    if (m_Nodes.empty()) return 1;
    // The cached largest index holds while it is marked known and the table has the size it was
    // taken at; a table that grew or shrank unannounced is scanned again. Indices 1, 2 and 5 give
    // 6.
    if (!m_LargestNodeIndexKnown || m_LargestNodeIndexCount != m_Nodes.size()) {
        unsigned largest = 0;
        for (const auto& [id, node] : m_Nodes)
            if (node) largest = std::max(largest, static_cast<unsigned>(node->GetNodeIndex()));
        m_LargestNodeIndex = largest;
        m_LargestNodeIndexKnown = true;
        m_LargestNodeIndexCount = m_Nodes.size();
    }
    return static_cast<int>(m_LargestNodeIndex + 1);
}

// Keeps the cached largest index right when a node is renumbered. A rise above the maximum becomes
// the new maximum at once. If the node holding the maximum drops, say from 9 to 4, the runner-up
// is unknown, so the cache is given up and the next GetNextNodeIndex scans.
void CMekonData::NodeIndexChanged(const Node& node, int before)
{
    if (!m_LargestNodeIndexKnown) return;
    if (FindNode(node.m_ID) != &node) {
        // Not (or not under its id) in the table: the cache can no longer vouch for itself.
        m_LargestNodeIndexKnown = false;
        return;
    }
    const auto now = static_cast<unsigned>(node.GetNodeIndex());
    if (now > m_LargestNodeIndex) m_LargestNodeIndex = now;
    else if (static_cast<unsigned>(before) == m_LargestNodeIndex && now < m_LargestNodeIndex)
        m_LargestNodeIndexKnown = false;
}

void CMekonData::NodeAdded(const Node& node)
{
    // The node must already be in the table: a cache taken at 4 nodes fits a table of 5. Another
    // difference means nodes came or went unseen, and the cache is dropped.
    if (!m_LargestNodeIndexKnown || m_LargestNodeIndexCount + 1 != m_Nodes.size()) {
        m_LargestNodeIndexKnown = false;
        return;
    }
    m_LargestNodeIndex = std::max(m_LargestNodeIndex, static_cast<unsigned>(node.GetNodeIndex()));
    m_LargestNodeIndexCount = m_Nodes.size();
}

void CMekonData::NodeLeaving(const Node& node)
{
    if (!m_LargestNodeIndexKnown) return;
    // Has to run before the node is erased, since the cached count must still equal the table's
    // size; it is then lowered in advance. A leaving node that holds the maximum drops the cache,
    // because the next largest index is not known.
    if (static_cast<unsigned>(node.GetNodeIndex()) == m_LargestNodeIndex || m_LargestNodeIndexCount != m_Nodes.size())
        m_LargestNodeIndexKnown = false;
    else
        --m_LargestNodeIndexCount;
}

int CMekonData::FindNodeByIndex(int index) const
{
    // The numbering's table names the node at once; it is trusted only while that node still
    // holds the index (a node renumbered or removed since leaves a stale entry), and a miss
    // falls back to the scan of the node table.
    if (const auto entry = m_NodeIndexTable.find(index); entry != m_NodeIndexTable.end()) {
        const auto node = m_Nodes.find(entry->second);
        if (node != m_Nodes.end() && node->second->GetNodeIndex() == index) return entry->second;
    }
    // Ids ascend in this scan, so of two nodes with the same index it returns the lower id.
    for (const auto& [id, node] : m_Nodes)
        if (node->GetNodeIndex() == index) return id;
    return kNotFound;
}

namespace {

// Inserts without overwriting (the object offered for a taken id is deleted); the new object,
// nullptr when the id was taken.
template <class Map, class Ptr>
typename Map::mapped_type::element_type* InsertNew(Map& map, int id, Ptr object)
{
    auto [it, inserted] = map.emplace(id, std::move(object));
    return inserted ? it->second.get() : nullptr;
}

}  // namespace

int CMekonData::AddElement(int typeCode, int id)
{
    std::unique_ptr<Element> element = ElementRegistry::Make(typeCode);
    if (!element) return 0;   // no class for the code in this build
    element->m_pOwner = this;
    element->m_ID = id;
    // An id that is taken keeps its element.
    return InsertNew(m_Elements, id, std::move(element)) ? 1 : 0;
}

Node* CMekonData::NewNode(int id)
{
    auto node = std::make_unique<Node>();
    node->m_ID = id;
    node->m_pOwner = this;
    Node* added = InsertNew(m_Nodes, id, std::move(node));
    // NodeAdded compares the cached count with the table's size, so it comes after the insert, and
    // a refused id, which changes nothing, skips it.
    if (added) NodeAdded(*added);
    return added;
}

int CMekonData::AddNodeWithID(int id) { return NewNode(id) ? 1 : 0; }

// Gives the node a position but no index and no entries in the step vectors; AddNode adds both.
int CMekonData::AddNodeXY(double x, double y)
{
    const int id = GetNextNodeID();
    AddNodeWithID(id);
    Node& n = *m_Nodes[id];
    n.m_Current[0] = n.m_Initial[0] = x;
    n.m_Current[1] = n.m_Initial[1] = y;
    return id;
}

int CMekonData::AddNodeXYZ(int id, double x, double y, double z)
{
    // A taken id leaves the node there with its old position. As in AddNodeXY, no index is given
    // and no degrees of freedom are registered.
    if (!AddNodeWithID(id)) return 0;
    Node& n = *m_Nodes[id];
    n.m_Current[0] = n.m_Initial[0] = x;
    n.m_Current[1] = n.m_Initial[1] = y;
    n.m_Current[2] = n.m_Initial[2] = z;
    return 1;
}

int CMekonData::AddNode(double x, double y)
{
    // The index is fetched before the node exists, so that the new node's own starting index
    // cannot enter the search for the largest. An empty table gives 1.
    const int index = GetNextNodeIndex();
    const int id = AddNodeXY(x, y);
    m_Nodes[id]->SetNodeIndex(index);
    RegisterNodeDofs();
    return id;
}

int CMekonData::AddNodeAt(const Vector3& point)
{
    const int index = GetNextNodeIndex();
    const int id = GetNextNodeID();
    AddNodeWithID(id);
    Node& n = *m_Nodes[id];
    n.SetXYZ(point.x, point.y, point.z);
    n.SaveInitialState();
    n.SetNodeIndex(index);
    RegisterNodeDofs();
    return id;
}

int CMekonData::AddNodeXYWithID(int id, double x, double y)
{
    const int index = GetNextNodeIndex();
    // A refused id returns before RegisterNodeDofs, so the node count and the step vectors do not
    // grow without a node.
    if (!AddNodeWithID(id)) return 0;
    Node& n = *m_Nodes[id];
    n.m_Current[0] = n.m_Initial[0] = x;
    n.m_Current[1] = n.m_Initial[1] = y;
    n.SetNodeIndex(index);
    RegisterNodeDofs();
    return 1;
}

void CMekonData::RegisterNodeDofs()
{
    ++m_NumNodes;
    m_TotalDofs += m_DofsPerNode;
    // With 2 degrees of freedom per node the five vectors gain two zeros each, at the end, so the
    // entries of existing nodes keep their places. The max keeps a negative count from becoming a
    // huge size in the cast.
    for (auto* v : {&m_StepDisplacements, &m_Coordinates, &m_ElasticForces, &m_ViscousForces, &m_MaxwellForces})
        v->insert(v->end(), static_cast<std::size_t>(std::max(0, m_DofsPerNode)), 0.0);
}

CSEdge* CMekonData::NewEdge(int typeCode, int id)
{
    std::unique_ptr<CSEdge> edge = EdgeRegistry::Make(typeCode);
    if (!edge) return nullptr;   // no edge class for the code
    edge->m_pOwner = this;
    edge->m_ID = id;
    CSEdge* raw = edge.get();
    // InsertNew deletes the edge when the id is taken, so the pointer saved above would dangle; it
    // is cleared and the caller gets nullptr.
    if (!InsertNew(m_Edges, id, std::move(edge))) {
        raw = nullptr;
    }
    return raw;
}

int CMekonData::CreateEdge(int typeCode, int id) { return NewEdge(typeCode, id) ? 1 : 0; }

int CMekonData::AddEdge(int typeCode, int id, int node1, int node2)
{
    // This form takes codes 0 to 3; CreateEdge accepts whatever the registry can make. The node
    // ids are stored as given, so the caller sees to it that the nodes exist.
    if (typeCode < 0 || typeCode > 3) return 0;
    if (!CreateEdge(typeCode, id)) return 0;
    CSEdge& e = *m_Edges[id];
    e.m_Node1 = static_cast<unsigned>(node1);
    e.m_Node2 = static_cast<unsigned>(node2);
    return 1;
}

int CMekonData::AddEdge(int typeCode, int id, std::unique_ptr<CSEdge> edge)
{
    (void)typeCode;
    // The edge is taken by value, so a refused one is deleted when the call returns.
    if (!edge || m_Edges.count(id)) return 0;
    edge->m_pOwner = this;
    edge->m_ID = id;
    m_Edges.emplace(id, std::move(edge));
    return 1;
}

int CMekonData::AddFace(int typeCode, int id, std::unique_ptr<CSFace> face)
{
    // Id 0 asks for the lowest free id, unlike GetNextFaceID, which goes past the largest. The
    // walk relies on ascending keys: with faces 1, 2 and 4 the candidate moves to 2, then 3, and
    // stops at 4, so the new face gets 3.
    if (id == 0) {
        id = 1;
        for (const auto& kv : m_Faces) {
            if (kv.first == id) ++id;
            else if (kv.first > id) break;
        }
    }
    if (m_Faces.count(id)) return 0;
    // A code of the table makes its own face (one offered is then dropped); another code takes
    // the face offered.
    if (auto made = FaceRegistry::Make(typeCode)) face = std::move(made);
    if (!face) return 0;
    face->m_pOwner = this;
    face->m_ID = id;
    m_Faces.emplace(id, std::move(face));
    return 1;
}

int CMekonData::AddContact(int typeCode, int id)
{
    std::unique_ptr<Contact> contact;
    // The codes must agree with m_ContactTypes, filled in the constructor.
    if (typeCode == 0) contact = std::make_unique<ContactLine>();
    else if (typeCode == 1) contact = std::make_unique<ContactTri>();
    else return 0;
    if (m_Contacts.count(id)) return 0;
    contact->m_Type = typeCode;
    contact->m_pOwner = this;
    contact->m_ID = id;
    m_Contacts.emplace(id, std::move(contact));
    return 1;
}

int CMekonData::AddProtrusion(int id)
{
    auto p = std::make_unique<Protrusion>();
    p->m_pOwner = this;
    p->m_ID = id;
    return m_Protrusions.emplace(id, std::move(p)).second ? 1 : 0;
}

int CMekonData::AddEdgeGroup(int id)
{
    auto g = std::make_unique<EdgeGroup>();
    g->m_pOwner = this;
    g->m_ID = id;
    return m_EdgeGroups.emplace(id, std::move(g)).second ? 1 : 0;
}

int CMekonData::AddMaterial(int typeCode, const std::string& name, double first, double second)
{
    std::unique_ptr<SMaterial> material;
    // What first and second mean depends on the code: elastic modulus and Poisson ratio for 2,
    // viscosity and Poisson ratio for 3. The other materials ignore both.
    switch (typeCode) {
    case 0: material = std::make_unique<TrussMaterial>(); break;
    case 1: material = std::make_unique<ViscoElastic>(); break;
    case 2: {
        auto elastic = std::make_unique<Elastic>();
        elastic->m_ElasticModulus = first;
        elastic->m_PoissonRatio = second;
        material = std::move(elastic);
        break;
    }
    case 3: {
        auto viscous = std::make_unique<Viscous>();
        viscous->m_Viscosity = first;
        viscous->m_PoissonRatio = second;
        material = std::move(viscous);
        break;
    }
    case 4: material = std::make_unique<NLElastic>(); break;
    case 5: material = std::make_unique<Patch>(); break;
    case 6: material = std::make_unique<Tissue>(); break;
    default: return 0;
    }
    // The model keeps the material that holds a name; a new one under that name is dropped.
    if (m_Materials.count(name)) return 0;
    material->m_Name = name;
    material->m_pOwner = this;
    m_Materials.emplace(name, std::move(material));
    return 1;
}

int CMekonData::AddElementControl(int typeCode, const std::string& name)
{
    std::unique_ptr<ElementControl> control;
    // The codes have gaps: 6, 7, 8 and 12 return 0 before the name is looked at.
    switch (typeCode) {
    case 1: control = std::make_unique<ECTri>(); break;
    case 2: control = std::make_unique<ECQuad>(); break;
    case 3: control = std::make_unique<ECCell>(); break;
    case 4: control = std::make_unique<ECBrick>(); break;
    case 5: control = std::make_unique<ECPenta>(); break;
    case 9: control = std::make_unique<ECContact>(); break;
    case 10: control = std::make_unique<ECTetra>(); break;
    case 11: control = std::make_unique<ECCell3D>(); break;
    case 13: control = std::make_unique<ECInterface>(); break;
    default: return 0;   // unknown codes: no class in this build
    }
    // A name that is taken keeps its control.
    if (m_ElementControls.count(name)) return 0;
    control->m_pOwner = this;
    control->m_Name = name;
    m_ElementControls.emplace(name, std::move(control));
    return 1;
}

int CMekonData::AddBoundaryCondition(int typeCode, const std::string& name)
{
    std::unique_ptr<BoundaryCondition> condition = ConditionTypes::Make(typeCode);
    // An unknown code is logged, while a taken name returns 0 silently.
    if (!condition) {
        MessageLog::Instance()->Write("BC type not yet defined in CMekonData::AddBoundaryCondition\n");
        return 0;
    }
    // The model keeps the condition that holds a name; a new one under that name is dropped.
    if (m_BoundaryConditions.count(name)) return 0;
    condition->m_pOwner = this;
    condition->m_Name = name;
    m_BoundaryConditions.emplace(name, std::move(condition));
    return 1;
}

void CMekonData::DeleteElement(int id) { m_Elements.erase(id); }
void CMekonData::DeleteBoundaryCondition(const std::string& name)
{
    // Names are unique: one descent of the map (erase by key walks it for a whole range).
    if (const auto it = m_BoundaryConditions.find(name); it != m_BoundaryConditions.end()) m_BoundaryConditions.erase(it);
}
void CMekonData::DeleteElementControl(const std::string& name) { m_ElementControls.erase(name); }
void CMekonData::DeleteMaterial(const std::string& name) { m_Materials.erase(name); }
void CMekonData::DeleteAllBoundaryConditions() { m_BoundaryConditions.clear(); }

int CMekonData::LoadModel(bool centre)
{
    m_LastError.clear();
    if (!m_Reader.ReadModelFile(*this, m_FileName, m_ReaderLine)) {
        m_LastError = m_Reader.Error();
        // A reader that fails without a message must still leave a reason, so m_LastError is not
        // empty after this return.
        if (m_LastError.empty()) m_LastError = m_FileName + ": the model file could not be read";
        MessageLog::Instance()->Write("ERROR " + m_LastError + "\n");
        return 0;
    }
    LogModelLoadNotes(*this);
    CalculateBoundingBox();
    if (centre) {
        // Centring applies to dimension 1, XY in the constructor's table. A box from 0 to 100 in x
        // has its middle at 50, so the nodes end up between -50 and 50. The box is measured before
        // the shift to find the middle and again after it to match the moved nodes.
        if (m_Dimension == 1) {
            const double cx = (m_BoxMaxX + m_BoxMinX) / 2, cy = (m_BoxMaxY + m_BoxMinY) / 2;
            for (auto& [id, node] : m_Nodes) {
                node->m_Current[0] -= cx;
                node->m_Current[1] -= cy;
            }
        }
        CalculateBoundingBox();
    }
    return 3;
}

int CMekonData::SaveModel(const std::string& fileName)
{
    std::string error;
    const int written = WriteModelFile(*this, fileName, false, &error);
    if (!written) {
        // A successful save does not clear m_LastError, so go by the return value: 3 for success,
        // 0 for failure.
        m_LastError = error;
        MessageLog::Instance()->Write("ERROR " + error + "\n");
        return 0;
    }
    return 3;
}

double CMekonData::GetTimeStep() const
{
    const ControlParameters& c = m_Controls;
    const double e = std::exp((c.m_ActiveTime - c.m_ReferenceTime) * c.m_StepGrowthRate);
    // The step grows exponentially with the time since the reference time and is capped before the
    // scale factor is applied. A size of 0.1, a rate of 0.5 and 2 time units give 0.1 * e = 0.272;
    // a maximum of 0.2 cuts that to 0.2, and a factor of 0.5 returns 0.1. A factor above 1 can
    // therefore go past the maximum.
    double a = e * c.m_StepSize;
    if (a > c.m_MaximumStep) a = c.m_MaximumStep;
    return a * m_StepScaleFactor;
}

int CMekonData::OutputTimeStep()
{
    // A table that fails is logged by its writer; the others are still written.
    WriteModelSnapshot(*this, m_Controls.m_ActiveTime);
    OutputStepTables();
    return 3;
}

void CMekonData::OutputStepTables()
{
    // A table that fails is logged by its writer; the others are still written.
    WriteStepTables(*this);
}

void CMekonData::BeginTriplets(int capacity)
{
    const int wanted = std::max(0, capacity);
    const auto n = static_cast<std::size_t>(wanted);
    // The cursor still stands where the last step ended. Reuse needs the same capacity and three
    // arrays of exactly that length; otherwise they are refilled with zeros and nothing counts as
    // written.
    if (wanted == m_TripletCapacity && m_TripletRows.size() == n && m_TripletCols.size() == n &&
        m_TripletValues.size() == n) {
        // Same arrays as the last step: what it wrote is zeroed lazily (ZeroTripletsAfterCursor),
        // only where this step writes less, instead of the whole capacity every step.
        m_TripletWritten = std::max(m_TripletWritten, m_TripletCursor);
    } else {
        m_TripletCapacity = wanted;
        m_TripletRows.assign(n, 0);
        m_TripletCols.assign(n, 0);
        m_TripletValues.assign(n, 0.0);
        m_TripletWritten = 0;
    }
    m_TripletCursor = 0;
    // With no share open the whole capacity is the limit; -1 marks that state, since 0 is a valid
    // announcement.
    m_TripletLimit = m_TripletCapacity;
    m_TripletShareAnnounced = -1;
    m_TripletsRefused = 0;
    m_RefusedMatrices.clear();
    m_BlockRuns.clear();
    m_BlockRunEquations.clear();
}

// Records a dense block between nodes without writing its entries into the triplet arrays: it
// reserves their span by moving the cursor and stores the values once. Three nodes take 4 * 3 * 3
// = 36 entries, two by two for each ordered pair of nodes. A return of false leaves the state as
// it was, so the caller can still add the entries another way.
bool CMekonData::AddTripletBlockRun(const int* equations, int nodes, const double (&diagonal)[4],
                                    const double (&other)[4])
{
    // Counted in long long, as the square of a large node count would overflow an int. The run
    // must fit below m_TripletLimit, so within the open share and not just within the arrays.
    const long long count = 4LL * nodes * nodes;
    if (!m_CollectBlockRuns || nodes <= 0 || count > static_cast<long long>(m_TripletLimit) - m_TripletCursor)
        return false;
    for (int a = 0; a < nodes; ++a)
        if (equations[a] < 0) return false;
    TripletBlockRun& run = m_BlockRuns.emplace_back();
    run.first = m_TripletCursor;
    run.nodes = nodes;
    // An offset taken before the insert below, not a pointer, which a growing vector would make
    // invalid.
    run.equations = static_cast<int>(m_BlockRunEquations.size());
    for (int k = 0; k < 4; ++k) {
        run.values[k] = diagonal[k];
        run.values[4 + k] = other[k];
    }
    m_BlockRunEquations.insert(m_BlockRunEquations.end(), equations, equations + nodes);
    m_TripletCursor += static_cast<int>(count);
    // The span holds whatever an earlier step wrote there: counted as written, so that a later
    // step that ends before it clears it.
    m_TripletWritten = std::max(m_TripletWritten, m_TripletCursor);
    return true;
}

// Opens the part of the arrays that one object may fill and keeps its type and its id or name for
// messages. The limit set here stops the object from taking room meant for the next one.
void CMekonData::BeginTripletShareChecked(int announced, std::string_view type, int id, std::string_view name)
{
    if (m_TripletShareAnnounced >= 0) EndTripletShare();   // a share left open is closed first
    m_TripletShareStart = m_TripletCursor;
    m_TripletShareAnnounced = std::max(0, announced);
    m_TripletShareType = type;
    m_TripletShareName = name;
    m_TripletShareID = id;
    m_TripletsRefused = 0;
    const long long end = static_cast<long long>(m_TripletCursor) + m_TripletShareAnnounced;
    // With a capacity of 100, the cursor at 90 and 20 entries announced, the end would be 110; the
    // limit becomes 100 and the message says that 10 are left. The sum is made in long long so
    // that it cannot wrap.
    m_TripletLimit = static_cast<int>(std::min<long long>(m_TripletCapacity, end));
    if (end > m_TripletCapacity) {
        std::string who(type);
        who += ' ';
        if (name.empty()) who += std::to_string(id);
        else who += name;
        MessageLog::Instance()->Write("ERROR: " + who + " announced " + std::to_string(m_TripletShareAnnounced) +
                                      " matrix entries but only " + std::to_string(m_TripletCapacity - m_TripletCursor) +
                                      " are left in the step's matrix\n");
    }
}

// Belongs after the last entry of a step: if the last step reached 80 and this one 60, places 60
// to 79 are cleared, as they would otherwise bring old values into the matrix. The mark then drops
// to 60, so the next step does not clear them again.
void CMekonData::ZeroTripletsAfterCursor()
{
    const int end = std::min(m_TripletWritten, m_TripletCapacity);
    for (int at = m_TripletCursor; at < end; ++at) {
        const auto k = static_cast<std::size_t>(at);
        m_TripletRows[k] = 0;
        m_TripletCols[k] = 0;
        m_TripletValues[k] = 0.0;
    }
    m_TripletWritten = m_TripletCursor;
}

int CMekonData::EndTripletShareChecked()
{
    if (m_TripletShareAnnounced < 0) return 0;
    // Refused entries count as offered, so the check catches an object that wanted too much as
    // well as one that added too little. With 20 announced, 15 written gives -5; 20 written and 3
    // refused gives 3.
    const int offered = m_TripletCursor - m_TripletShareStart + m_TripletsRefused;
    const int difference = offered - m_TripletShareAnnounced;
    if (difference != 0) {
        std::string who(m_TripletShareType);
        who += ' ';
        if (m_TripletShareName.empty()) who += std::to_string(m_TripletShareID);
        else who += m_TripletShareName;
        MessageLog::Instance()->Write("ERROR: " + who + " announced " + std::to_string(m_TripletShareAnnounced) +
                                      " matrix entries but added " + std::to_string(offered) + "\n");
    }
    // The unused rest of the share (entries the object announced but did not add).
    while (m_TripletCursor < m_TripletLimit) {
        // Padding with zeros moves the cursor to the end of the share, so the next object starts
        // where the announced counts put it, and old values in the gap are gone.
        const auto at = static_cast<std::size_t>(m_TripletCursor++);
        m_TripletRows[at] = 0;
        m_TripletCols[at] = 0;
        m_TripletValues[at] = 0.0;
    }
    m_TripletShareAnnounced = -1;
    m_TripletsRefused = 0;
    m_TripletLimit = m_TripletCapacity;
    return difference;
}

void CMekonData::ResizeVector(std::vector<double>& v, std::size_t n)
{
    // A vector of the right size keeps its values, while a change of size zeroes the whole vector,
    // not just the new part. ZeroVector clears it in both cases.
    if (v.size() != n) v.assign(n, 0.0);
}

void CMekonData::ZeroVector(std::vector<double>& v, std::size_t n) { v.assign(n, 0.0); }

int CMekonData::CountCells(bool selectedOnly, bool ofTypeOnly, const std::string& typeName) const
{
    int count = 0;
    for (const auto& [id, e] : m_Elements) {
        // The two filters combine: with both set, a cell must be selected and have the type name.
        // Without ofTypeOnly the name is ignored.
        if (!TraitsOf(*e).cell) continue;
        if (selectedOnly && !e->m_Selected) continue;
        if (ofTypeOnly) {
            // A Cell2DXYZ has a cell type of its own kind but is not a Cell2D here.
            const auto* cell = AsType<Cell2D>(e.get());
            if (!cell || cell->m_CellType != typeName) continue;
        }
        ++count;
    }
    return count;
}

int CMekonData::CalculateBoundingBox()
{
    if (m_Dimension != 0 && m_Dimension != 1 && m_Dimension != 5) return -1;
    if (m_Dimension == 1) {
        // Average cell radius: the radius of a disc of the mean cell area.
        const int n = CountCells(false, false, std::string());
        // Without cells there is no mean to take, and a fixed radius avoids dividing by zero.
        if (n == 0) {
            m_AverageCellRadius = 20.0;
        } else {
            double area = 0.0;
            for (const auto& [id, e] : m_Elements) {
                // Each cell's size, whichever way round it is listed.
                if (auto* cell = dynamic_cast<Cell2D*>(e.get())) area += std::fabs(cell->CalculateArea());
                else if (IsOfType<Cell>(*e)) area += std::fabs(e->GetPolygonArea());
            }
            // Two cells whose areas sum to 628.32 have a mean of 314.16; divided by pi that is
            // 100, so the radius is 10.
            m_AverageCellRadius = std::sqrt(std::fabs(area) / n / 3.14159265359);
        }
    }
    // The first node sets all six limits, so no artificial starting values are needed. In
    // dimension 1 the z limits stay at that node's z.
    bool first = true;
    for (const auto& [id, node] : m_Nodes) {
        const double* p = node->m_Current;
        if (first) {
            m_BoxMaxX = m_BoxMinX = p[0];
            m_BoxMaxY = m_BoxMinY = p[1];
            m_BoxMaxZ = m_BoxMinZ = p[2];
            first = false;
            continue;
        }
        m_BoxMaxX = std::max(m_BoxMaxX, p[0]);
        m_BoxMinX = std::min(m_BoxMinX, p[0]);
        if (m_Dimension != 0) {
            m_BoxMaxY = std::max(m_BoxMaxY, p[1]);
            m_BoxMinY = std::min(m_BoxMinY, p[1]);
        }
        if (m_Dimension == 5) {
            m_BoxMaxZ = std::max(m_BoxMaxZ, p[2]);
            m_BoxMinZ = std::min(m_BoxMinZ, p[2]);
        }
    }
    // In dimension 0 the y limits come from the x extent, not from the nodes: a width of 100 gives
    // -50 to 50.
    if (m_Dimension == 0) {
        m_BoxMaxY = (m_BoxMaxX - m_BoxMinX) * 0.5;
        m_BoxMinY = -(m_BoxMaxX - m_BoxMinX) * 0.5;
    }
    return 1;
}

// Maps age to a grey level by its place between the youngest and the oldest element, with one pass
// for the extremes and one for the colours. Ages 0, 5 and 10 give 0, 127 (127.5 rounded down) and
// 255. Elements of one common age have span 0 and stay at 255.
int CMekonData::ColorElementsByAge()
{
    if (m_Elements.empty()) return 1;
    double oldest = 0.0, youngest = 10000000000.0;
    for (const auto& [id, e] : m_Elements) {
        oldest = std::max(oldest, e->m_Age);
        youngest = std::min(youngest, e->m_Age);
    }
    const double span = oldest - youngest;
    for (auto& [id, e] : m_Elements) {
        double level = 255.0;
        if (span > 0.0 && std::isfinite(span)) level = std::floor(255 - (oldest - e->m_Age) * 255 / span);
        // Ages further apart than the largest double: the same fraction from the halves,
        // which cannot overflow.
        else if (span > 0.0) level = std::floor(255 - (oldest * 0.5 - e->m_Age * 0.5) / (oldest * 0.5 - youngest * 0.5) * 255);
        // A grey level is 0 to 255 whatever the ages (an age that is no number gives black).
        const int grey = std::isnan(level) ? 0 : static_cast<int>(std::clamp(level, 0.0, 255.0));
        e->SetColor(grey, grey, grey);
    }
    return 1;
}

// Shifts the current positions by whole units; the initial positions and the stored bounding box
// stay as they are. MoveMarkedNodes does the same by the separate m_Marked flag.
void CMekonData::MoveSelectedNodes(int dx, int dy)
{
    for (auto& [id, n] : m_Nodes)
        if (n->m_Selected) { n->m_Current[0] += dx; n->m_Current[1] += dy; }
}

void CMekonData::MoveMarkedNodes(int dx, int dy)
{
    for (auto& [id, n] : m_Nodes)
        if (n->m_Marked) { n->m_Current[0] += dx; n->m_Current[1] += dy; }
}

// Mind the argument order, yMax before yMin: swapped values match no node. Nodes on the border are
// left out, and since the selection is flipped, a second call with the same box restores it.
int CMekonData::ToggleNodesInBox(double xMin, double xMax, double yMax, double yMin)
{
    if (m_Dimension != 1) return -1;
    for (auto& [id, n] : m_Nodes) {
        const double x = n->m_Current[0], y = n->m_Current[1];
        if (xMin < x && x < xMax && yMin < y && y < yMax) n->m_Selected = n->m_Selected ? 0 : 1;
    }
    return 1;
}

int CMekonData::FindNearestNode(double x, double y, double& distance, bool tripleJunctionsOnly) const
{
    // The distance is set even when no node is found, and it is also the starting bound of the
    // search. The strict comparison below keeps the lower id among nodes equally far away.
    distance = 9999999999.0;
    if (m_Dimension != 1) return kNotFound;
    int best = kNotFound;
    for (const auto& [id, n] : m_Nodes) {
        if (tripleJunctionsOnly && !n->HasThreeEdges()) continue;
        const double dx = n->m_Current[0] - x, dy = n->m_Current[1] - y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < distance) {
            distance = d;
            best = id;
        }
    }
    return best;
}

bool CMekonData::IsPairListed(int first, int second) const
{
    // The order within a pair counts: a listed pair 3, 7 is not found as 7, 3. Testing both
    // lengths keeps the index valid when the two halves of a list differ in size.
    for (std::size_t i = 0; i < m_PairList1First.size() && i < m_PairList1Second.size(); ++i)
        if (m_PairList1First[i] == first && m_PairList1Second[i] == second) return true;
    for (std::size_t i = 0; i < m_PairList2First.size() && i < m_PairList2Second.size(); ++i)
        if (m_PairList2First[i] == first && m_PairList2Second[i] == second) return true;
    return false;
}

int CMekonData::GetNodeConditions(std::vector<BoundaryCondition*>& out) const
{
    // The pointers stay owned by the model, so a list fetched before a condition is deleted must
    // not be used after it.
    out.clear();
    for (const auto& [name, bc] : m_BoundaryConditions)
        if (korvo::DownCast<BCNode>(bc.get())) out.push_back(bc.get());   // a corner is a node condition too
    return 1;
}

std::vector<int> CMekonData::GetSelectedElementIDs() const
{
    std::vector<int> ids;
    for (const auto& [id, e] : m_Elements)
        if (e->m_Selected) ids.push_back(id);
    return ids;
}

void CMekonData::NumberConstraintEquations()
{
    // Old numbers are wiped first, so a node that has lost its condition does not keep one.
    for (auto& [id, n] : m_Nodes) n->m_ConstraintNumber = 0;
    int edgeCounter = 1, cornerCounter = 101;
    // One pair of counters, starting at 1 and 101, goes through the conditions in the order of
    // their names, so renaming a condition can change the numbers.
    for (auto& [name, bc] : m_BoundaryConditions) bc->AssignNumbers(edgeCounter, cornerCounter);
}

int CMekonData::PickConditionNode(int mode) const
{
    // About the mean of the 3D cells' centroid nodes, or the origin when there are none; the
    // centroid nodes are searched first, all nodes when none of them qualifies. The extreme
    // searches refuse a mode other than 0, 1, 2 or 7 themselves.
    Vector3 centre;
    if (GetCellCentreMean(centre, false) != 1) centre = Vector3();
    const int node = FindExtremeCellCentre(centre.x, centre.y, centre.z, mode, m_AutoIDNodes);
    return node != kNotFound ? node : FindExtremeNode(centre.x, centre.y, centre.z, mode, m_AutoIDNodes);
}

void CMekonData::RebuildNodeEdgeLookup()
{
    // Rebuilt on purpose (after an edit, or before a write that wants them), the slots are the
    // model's own and are written.
    m_NodeEdgeSlotsNotWritten = false;
    // The slots are cleared in a pass of their own. Nodes are shared between edges, so clearing
    // and adding in one loop would wipe the entries of edges handled before. Nodes that no such
    // edge touches keep their slots.
    for (auto& [id, e] : m_Edges) {
        if (!IsOfType<CSEdge2DA>(e) && !IsOfType<CSEdge2DXYZ>(e)) continue;
        for (unsigned nid : {e->m_Node1, e->m_Node2})
            if (Node* n = FindNode(static_cast<int>(nid))) std::fill(std::begin(n->m_EdgeSlots), std::end(n->m_EdgeSlots), -1);
    }
    for (auto& [id, e] : m_Edges) {
        if (!IsOfType<CSEdge2DA>(e) && !IsOfType<CSEdge2DXYZ>(e)) continue;
        for (unsigned nid : {e->m_Node1, e->m_Node2})
            if (Node* n = FindNode(static_cast<int>(nid))) n->AddeasyLookupEdge(id);
    }
}

bool CMekonData::FillMissingNodeEdgeLookup()
{
    const bool anyEdge = std::any_of(m_Edges.begin(), m_Edges.end(), [](const auto& entry) {
        return dynamic_cast<const CSEdge2DA*>(entry.second.get()) != nullptr;
    });
    if (!anyEdge) return false;
    bool unlisted = true;   // every slot -1, as a model never run writes them
    // Slots filled by an earlier call of this method are not the model's own: the scan is skipped,
    // they are rebuilt, and unlisted stays true so that the flag survives.
    if (!m_NodeEdgeSlotsNotWritten)
        for (const auto& [id, node] : m_Nodes)
            for (int slot : node->m_EdgeSlots) {
                // One slot with an id of 1 or more is taken as a sign that the lookup exists, and
                // nothing is changed.
                if (slot >= 1) return false;
                unlisted = unlisted && slot == -1;
            }
    RebuildNodeEdgeLookup();
    // Set after the rebuild, which clears the flag itself. Slots that were -1 throughout stay
    // marked as not to be written, while a single 0 among them leaves the flag false.
    m_NodeEdgeSlotsNotWritten = unlisted;
    return true;
}

// Rebuilds two linked lookups for the CSEdge3DA edges: the edges at a node and the faces at an
// edge. Both are emptied before the first entry goes in, since nodes and edges are shared and a
// later clearing would remove entries already made. An edge that no face lists keeps its face
// slots.
void CMekonData::RebuildFaceLookups()
{
    for (auto& [id, e] : m_Edges) {
        if (!IsOfType<CSEdge3DA>(e)) continue;
        for (unsigned nid : {e->m_Node1, e->m_Node2})
            if (Node* n = FindNode(static_cast<int>(nid))) std::fill(std::begin(n->m_EdgeSlots), std::end(n->m_EdgeSlots), -1);
    }
    for (auto& [fid, f] : m_Faces)
        for (int eid : f->m_Edges) {
            CSEdge* e = FindEdge(eid);
            if (e && IsOfType<CSEdge3DA>(e)) {
                auto* e3 = static_cast<CSEdge3DA*>(e);
                std::fill(std::begin(e3->m_FaceSlots), std::end(e3->m_FaceSlots), -1);
            }
        }
    for (auto& [fid, f] : m_Faces)
        for (int eid : f->m_Edges) {
            CSEdge* e = FindEdge(eid);
            if (e && IsOfType<CSEdge3DA>(e)) static_cast<CSEdge3DA*>(e)->AddEasyLookupFace(fid);
        }
    // A slot no face fills faces the Medium, as the exchanges leave it: the exchange tells a
    // surface edge by it.
    for (auto& [fid, f] : m_Faces)
        for (int eid : f->m_Edges) {
            // Runs after the last face is entered: earlier, a -1 could still be filled by a face
            // to come. An edge with one face ends with that id and kNoCell in its other slots.
            CSEdge* e = FindEdge(eid);
            if (e && IsOfType<CSEdge3DA>(e))
                for (int& slot : static_cast<CSEdge3DA*>(e)->m_FaceSlots)
                    if (slot == -1) slot = CSEdge::kNoCell;
        }
    for (auto& [id, e] : m_Edges) {
        if (!IsOfType<CSEdge3DA>(e)) continue;
        for (unsigned nid : {e->m_Node1, e->m_Node2})
            if (Node* n = FindNode(static_cast<int>(nid))) n->AddeasyLookupEdge(id);
    }
}

namespace {

// A free slot holds -1, or the Medium that the face rebuild leaves in an edge's free face slots.
void FillEmptySlots(CMekonData& model, int value)
{
    // Node slots are reached through the edges, here of whatever type, so a node without an edge
    // keeps its -1.
    for (auto& [id, e] : model.m_Edges)
        for (unsigned nid : {e->m_Node1, e->m_Node2})
            if (Node* n = model.FindNode(static_cast<int>(nid)))
                for (int& slot : n->m_EdgeSlots)
                    if (slot == -1) slot = value;
    for (auto& [fid, f] : model.m_Faces)
        for (int eid : f->m_Edges) {
            CSEdge* e = model.FindEdge(eid);
            if (e && IsOfType<CSEdge3DA>(e))
                for (int& slot : static_cast<CSEdge3DA*>(e)->m_FaceSlots)
                    if (slot == -1 || slot == CSEdge::kNoCell) slot = value;
        }
}

}  // namespace

// For the node slots the first of the two fillers to run wins: the slots it reached no longer hold
// -1, so the other finds nothing to fill until a rebuild empties them.
void CMekonData::FillEmptySlotsWithOutside() { FillEmptySlots(*this, 10000001); }
void CMekonData::FillEmptySlotsWithPeriodic() { FillEmptySlots(*this, 43211234); }

void CMekonData::SaveInitialConfiguration()
{
    for (auto& [id, n] : m_Nodes) n->SaveInitialState();
}

int CMekonData::FindEdgeBetweenNodes(int a, int b) const
{
    // The direction of an edge does not matter: one stored as 4 to 9 is also found as 9 to 4. Of
    // several edges between the same nodes the lowest id is returned.
    for (const auto& [id, e] : m_Edges) {
        const int n1 = static_cast<int>(e->m_Node1), n2 = static_cast<int>(e->m_Node2);
        if ((n1 == a && n2 == b) || (n1 == b && n2 == a)) return id;
    }
    return -1;
}

bool CMekonData::FindFaceByCentreNode(int nodeId, int& faceId) const
{
    // Faces of another type than CSFace3DA are passed over, as the centre node is read after a
    // cast to that class. On false, faceId keeps the caller's value.
    for (const auto& [id, f] : m_Faces) {
        if (IsOfType<CSFace3DA>(f) && static_cast<const CSFace3DA*>(f.get())->m_CentrenodeID == nodeId) {
            faceId = id;
            return true;
        }
    }
    return false;
}
