#include "engine/elements/Element.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/boundary/ConditionTypes.h"
#include "engine/boundary/BCFunction.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ElementControl.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/NLElastic.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/Tissue.h"
#include "engine/elements/Tri.h"
#include "engine/elements/Truss.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/ViscoElastic.h"
#include "engine/elements/Elastic.h"
#include "engine/elements/Viscous.h"
#include "engine/model/CMekonData.h"
#include "engine/model/FindById.h"
#include "engine/model/DimensionCode.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// Coordinate `axis` (0 x, 1 y, 2 z) of a node, current or initial; 0 for a missing node.
double Coordinate(const CMekonData* model, int id, int axis, bool initial)
{
    const Node* node = model ? model->FindNode(id) : nullptr;
    if (!node) return 0.0;
    return initial ? node->m_Initial[axis] : node->m_Current[axis];
}

// Distance of two nodes in a dimension mode (-1 outside X, XY and XYZ).
double Distance(const CMekonData* model, int a, int b, bool initial)
{
    const int mode = model ? model->m_Dimension : -1;
    const double dx = Coordinate(model, b, 0, initial) - Coordinate(model, a, 0, initial);
    if (mode == 0) return std::fabs(dx);
    const double dy = Coordinate(model, b, 1, initial) - Coordinate(model, a, 1, initial);
    if (mode == 1) return std::sqrt(dx * dx + dy * dy);
    if (mode == 5) {
        const double dz = Coordinate(model, b, 2, initial) - Coordinate(model, a, 2, initial);
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return -1.0;
}

}  // namespace

const char* ElementTypeName(int code) { return ElementRegistry::Word(code); }

int CyclicIndex(int a, int n)
{
    if (n < 1) return 0;
    while (a < 0) a += n;
    while (a >= n) a -= n;
    return a;
}

double PolygonArea(const std::vector<Vector2>& points)
{
    const std::size_t n = points.size();
    if (n < 3) return 0.0;
    double twice = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        twice += points[i].x * points[j].y - points[j].x * points[i].y;
    }
    return twice / 2.0;
}

double TriangleArea3D(double x1, double x2, double x3, double y1, double y2, double y3, double z1, double z2,
                      double z3)
{
    const double ux = x2 - x1, uy = y2 - y1, uz = z2 - z1;
    const double vx = x3 - x1, vy = y3 - y1, vz = z3 - z1;
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

int Element::SetStiffnessChecked()
{
    if (!m_pOwner) return 0;
    m_pOwner->BeginTripletShare(GetNumTriplets(), ElementTypeName(m_ElementType), m_ID);
    SetStiffness();
    return m_pOwner->EndTripletShare();
}

// --- Node list ---

int Element::GetCyclicNodeIndex(int i) const
{
    const int n = static_cast<int>(m_NodeIDs.size());
    if (i < 0) return i + n;
    if (i >= n) return i - n;
    return i;
}

int Element::GetNodeID(int i) const
{
    const int n = static_cast<int>(m_NodeIDs.size());
    if (n == 0) return 0;
    int k = GetCyclicNodeIndex(i);
    if (k < 0 || k >= n) k = CyclicIndex(k, n);   // beyond one wrap: stay inside the list
    return m_NodeIDs[static_cast<std::size_t>(k)];
}

int Element::FindNodeIndex(int nodeId) const
{
    for (std::size_t i = 0; i < m_NodeIDs.size(); ++i)
        if (m_NodeIDs[i] == nodeId) return static_cast<int>(i);
    return -1;
}

// --- Assembly ---

int Element::DofsPerNode() const
{
    return ComponentsOfDimension(m_pOwner ? m_pOwner->m_Dimension : -1);
}

int Element::EquationNumbers(std::vector<int>& eq) const
{
    const int d = DofsPerNode();
    eq.clear();
    if (d == 0) return 0;
    for (int id : m_NodeIDs) {
        const Node* node = m_pOwner->FindNode(id);
        // A node the model lacks, or one not numbered yet, gets -1: its entries go in as
        // zeros at (0, 0) so that the count stays what was announced.
        if (!node || node->GetNodeIndex() == Node::kUnsetIndex || node->GetNodeIndex() < 0) eq.push_back(-1);
        else eq.push_back(node->GetNodeIndex() * d);
    }
    return d;
}

namespace {

// Adds an element matrix, read through entry(r, c), into the step's triplets: the d x d block (a, b)
// goes to node a's rows and node b's columns. A node without an equation number adds zeros at
// (0, 0) so that the count of entries stays what was announced.
template <class Entry>
void ScatterMatrix(CMekonData* model, const std::vector<int>& eq, int d, Entry entry)
{
    const int n = static_cast<int>(eq.size());
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            for (int q = 0; q < d; ++q)
                for (int p = 0; p < d; ++p) {
                    const double v = entry(static_cast<std::size_t>(d * a + p), static_cast<std::size_t>(d * b + q));
                    if (eq[a] < 0 || eq[b] < 0) model->AddTriplet(0, 0, 0.0);
                    else model->AddTriplet(eq[a] + p, eq[b] + q, v);
                }
}

// ScatterMatrix of a matrix holding every entry, when the open share has room for all of
// them: AddTriplet would take each, so they are written in the same order straight into the
// arrays through pointers held for the whole block, and the cursor moves past them at the end.
// False (nothing written) when they do not all fit.
bool ScatterWholeMatrix(CMekonData* model, const std::vector<int>& eq, int d, const Element::Matrix& Ke)
{
    const int n = static_cast<int>(eq.size());
    const long long count = static_cast<long long>(n) * n * d * d;
    if (count > static_cast<long long>(model->m_TripletLimit) - model->m_TripletCursor) return false;
    const auto first = static_cast<std::size_t>(model->m_TripletCursor);
    int* __restrict rows = model->m_TripletRows.data() + first;
    int* __restrict cols = model->m_TripletCols.data() + first;
    double* __restrict values = model->m_TripletValues.data() + first;
    const int* node = eq.data();
    std::size_t k = 0;
    if (d == 2) {
        // The 2 x 2 block of nodes a and b in the order of ScatterMatrix: (x, x), (y, x), (x, y), (y, y).
        for (int a = 0; a < n; ++a) {
            const int ea = node[a];
            const double* x = Ke.RowData(static_cast<std::size_t>(2 * a));
            const double* y = Ke.RowData(static_cast<std::size_t>(2 * a + 1));
            for (int b = 0; b < n; ++b, k += 4) {
                const int eb = node[b];
                if (ea >= 0 && eb >= 0) {
                    rows[k] = ea, cols[k] = eb, values[k] = x[2 * b];
                    rows[k + 1] = ea + 1, cols[k + 1] = eb, values[k + 1] = y[2 * b];
                    rows[k + 2] = ea, cols[k + 2] = eb + 1, values[k + 2] = x[2 * b + 1];
                    rows[k + 3] = ea + 1, cols[k + 3] = eb + 1, values[k + 3] = y[2 * b + 1];
                } else {
                    for (std::size_t j = k; j < k + 4; ++j) rows[j] = 0, cols[j] = 0, values[j] = 0.0;
                }
            }
        }
        model->m_TripletCursor += static_cast<int>(count);
        return true;
    }
    for (int a = 0; a < n; ++a) {
        const int ea = node[a];
        for (int b = 0; b < n; ++b) {
            const int eb = node[b];
            const bool numbered = ea >= 0 && eb >= 0;
            for (int q = 0; q < d; ++q)
                for (int p = 0; p < d; ++p, ++k) {
                    const double v = Ke[static_cast<std::size_t>(d * a + p)][static_cast<std::size_t>(d * b + q)];
                    rows[k] = numbered ? ea + p : 0;
                    cols[k] = numbered ? eb + q : 0;
                    values[k] = numbered ? v : 0.0;
                }
        }
    }
    model->m_TripletCursor += static_cast<int>(count);
    return true;
}

// Adds an element vector into F; entry(k, v) gives entry k, or false where there is none. Nodes
// without an equation number and places beyond F are passed over.
template <class Entry>
void ScatterVector(const std::vector<int>& eq, int d, std::vector<double>& F, Entry entry)
{
    for (std::size_t a = 0; a < eq.size(); ++a)
        for (int p = 0; p < d; ++p) {
            double v = 0.0;
            if (!entry(d * a + static_cast<std::size_t>(p), v) || eq[a] < 0) continue;
            const auto at = static_cast<std::size_t>(eq[a] + p);
            if (at < F.size()) F[at] += v;
        }
}

}  // namespace

void Element::AddToGlobalTriplets(const Matrix& Ke)
{
    thread_local std::vector<int> eq;   // scratch reused across calls: no allocation per step
    const int d = EquationNumbers(eq);
    AddToGlobalTriplets(Ke, eq, d);
}

void Element::AddToGlobalTriplets(const Matrix& Ke, const std::vector<int>& eq, int d)
{
    if (d <= 0 || eq.empty()) return;
    const std::size_t size = eq.size() * static_cast<std::size_t>(d);
    const bool whole = Ke.Rows() >= size && Ke.Cols() >= size;
    if (whole && ScatterWholeMatrix(m_pOwner, eq, d, Ke)) return;
    ScatterMatrix(m_pOwner, eq, d, [&Ke](std::size_t r, std::size_t c) {
        return r < Ke.size() && c < Ke[r].size() ? Ke[r][c] : 0.0;
    });
}

void Element::AddMatrixToGlobalTriplets(const matrixT<double>& Ke)
{
    thread_local std::vector<int> eq;   // scratch reused across calls: no allocation per step
    const int d = EquationNumbers(eq);
    // Ke's own range check reports a matrix smaller than n d x n d.
    ScatterMatrix(m_pOwner, eq, d, [&](std::size_t r, std::size_t c) { return Ke(r, c); });
}

void Element::AddDiagonalToGlobalTriplets(double value)
{
    thread_local std::vector<int> eq;   // scratch reused across calls: no allocation per step
    const int d = EquationNumbers(eq);
    for (int e : eq)
        for (int p = 0; p < d; ++p) {
            if (e < 0) m_pOwner->AddTriplet(0, 0, 0.0);
            else m_pOwner->AddTriplet(e + p, e + p, value);
        }
}

void Element::AddVectorToGlobal(const matrixT<double>& Fe, std::vector<double>& F) const
{
    thread_local std::vector<int> eq;   // scratch reused across calls: no allocation per step
    const int d = EquationNumbers(eq);
    ScatterVector(eq, d, F, [&](std::size_t k, double& v) {
        v = Fe(k, 0);
        return true;
    });
}

void Element::AddVectorToGlobal(const std::vector<double>& Fe, std::vector<double>& F) const
{
    thread_local std::vector<int> eq;   // scratch reused across calls: no allocation per step
    const int d = EquationNumbers(eq);
    ScatterVector(eq, d, F, [&](std::size_t k, double& v) {
        if (k >= Fe.size()) return false;
        v = Fe[k];
        return true;
    });
}

void Element::SetElementTotalDisp(std::vector<double>& u) const
{
    u.clear();
    const int mode = m_pOwner ? m_pOwner->m_Dimension : -1;
    const int d = ComponentsOfDimension(mode);
    if (d == 0) {
        Log("error Element::SetElementTotalDisp not defined for current dimension");
        return;
    }
    for (int id : m_NodeIDs)
        for (int p = 0; p < d; ++p) u.push_back(Coordinate(m_pOwner, id, p, false) - Coordinate(m_pOwner, id, p, true));
}

int Element::IsMatrixFinite(const Matrix& Ke) const
{
    const std::size_t size = m_NodeIDs.size() * static_cast<std::size_t>(DofsPerNode());
    for (std::size_t i = 0; i < size && i < Ke.size(); ++i)
        for (std::size_t j = 0; j < size && j < Ke[i].size(); ++j)
            if (!std::isfinite(Ke[i][j])) return -1;
    return 1;
}

// --- Material and control parameters ---

namespace {

// The object a name-keyed table holds under `name` (nullptr for none): what find answers, the
// keys being unique. A model holds a handful of materials and controls, and every cell asks
// for its own at every step: in a small table a walk that compares the lengths first and the
// characters only of a key of the same length costs less than the descent's ordered string
// comparisons.
template <class Table>
auto FindByName(const Table& table, const std::string& name) -> decltype(table.begin()->second.get())
{
    constexpr std::size_t kWalked = 8;
    if (table.size() <= kWalked) {
        for (const auto& [key, value] : table)
            if (key.size() == name.size() && key == name) return value.get();
        return nullptr;
    }
    const auto it = table.find(name);
    return it == table.end() ? nullptr : it->second.get();
}

}  // namespace

SMaterial* Element::GetMaterial() const
{
    if (!m_pOwner) return nullptr;
    return FindByName(m_pOwner->m_Materials, m_MaterialName);
}

ElementControl* Element::GetControl() const
{
    if (m_pHeldControl) return m_pHeldControl;
    if (!m_pOwner) return nullptr;
    return FindByName(m_pOwner->m_ElementControls, m_ControlName);
}

namespace {

// The material as the class its type code names; nullptr when it is missing or of another class.
template <class T>
const T* MaterialAs(const SMaterial* material)
{
    return dynamic_cast<const T*>(material);
}

}  // namespace

double Element::CurrentStrain() const
{
    if (m_NodeIDs.size() < 2) return 0.0;
    const double l0 = GetInitialLength(m_NodeIDs[0], m_NodeIDs[1]);
    return (GetLength(m_NodeIDs[0], m_NodeIDs[1]) - l0) / l0;
}

double Element::GetElasticModulus() const
{
    const SMaterial* m = GetMaterial();
    switch (m_MaterialType) {
    case 0: if (auto* t = MaterialAs<TrussMaterial>(m)) return t->m_ElasticModulus; break;
    case 1: if (auto* v = MaterialAs<ViscoElastic>(m)) return v->m_ElasticModulus; break;
    case 2: if (auto* e = MaterialAs<Elastic>(m)) return e->m_ElasticModulus; break;
    case 4:
        if (auto* nl = MaterialAs<NLElastic>(m); nl && IsOfType<Truss>(*this)) return nl->GetModulus(CurrentStrain());
        break;
    default: break;
    }
    return 0.0;
}

double Element::GetViscosity() const
{
    const SMaterial* m = GetMaterial();
    switch (m_MaterialType) {
    case 0: if (auto* t = MaterialAs<TrussMaterial>(m)) return t->m_Viscosity; break;
    case 1: if (auto* v = MaterialAs<ViscoElastic>(m)) return v->m_Viscosity; break;
    case 3: if (auto* v = MaterialAs<Viscous>(m)) return v->m_Viscosity; break;
    case 6: if (auto* t = MaterialAs<Tissue>(m)) return t->GetViscosity(); break;
    default: break;
    }
    return 0.0;
}

double Element::GetMaxwellModulus() const
{
    const SMaterial* m = GetMaterial();
    if (m_MaterialType == 0) {
        if (auto* t = MaterialAs<TrussMaterial>(m)) return t->m_MaxwellModulus;
    } else if (m_MaterialType == 1) {
        if (auto* v = MaterialAs<ViscoElastic>(m)) return v->m_MaxwellModulus;
    }
    return 0.0;
}

double Element::GetMaxwellViscosity() const
{
    const SMaterial* m = GetMaterial();
    if (m_MaterialType == 0) {
        if (auto* t = MaterialAs<TrussMaterial>(m)) return t->m_MaxwellViscosity;
    } else if (m_MaterialType == 1) {
        if (auto* v = MaterialAs<ViscoElastic>(m)) return v->m_MaxwellViscosity;
    }
    return 0.0;
}

double Element::GetPoissonRatio() const
{
    const SMaterial* m = GetMaterial();
    switch (m_MaterialType) {
    case 0: if (auto* t = MaterialAs<TrussMaterial>(m)) return t->m_PoissonRatio; break;
    case 1: if (auto* v = MaterialAs<ViscoElastic>(m)) return v->m_PoissonRatio; break;
    case 2: if (auto* e = MaterialAs<Elastic>(m)) return e->m_PoissonRatio; break;
    case 3: if (auto* v = MaterialAs<Viscous>(m)) return v->m_PoissonRatio; break;
    case 4: if (auto* nl = MaterialAs<NLElastic>(m)) return nl->m_PoissonRatio; break;
    default: break;
    }
    return 0.0;
}

namespace {

const TrussMaterial* TrussMaterialOf(const Element& e)
{
    return e.m_MaterialType == 0 ? dynamic_cast<const TrussMaterial*>(e.GetMaterial()) : nullptr;
}

// A field of the element's truss material; zero (false) when the element has none.
template <class T>
T TrussField(const Element& e, T TrussMaterial::*field)
{
    const TrussMaterial* t = TrussMaterialOf(e);
    return t ? t->*field : T{};
}

}  // namespace

double Element::GetMinLengthFraction() const { return TrussField(*this, &TrussMaterial::m_MinLengthFraction); }

double Element::GetMinLengthStiffness() const { return TrussField(*this, &TrussMaterial::m_MinLengthStiffness); }

double Element::GetMaxLengthFraction() const { return TrussField(*this, &TrussMaterial::m_MaxLengthFraction); }

double Element::GetMaxLengthStiffness() const { return TrussField(*this, &TrussMaterial::m_MaxLengthStiffness); }

int Element::GetShrinkSteps() const { return TrussField(*this, &TrussMaterial::m_ShrinkSteps); }

double Element::GetShrinkTargetFraction() const { return TrussField(*this, &TrussMaterial::m_ShrinkTargetFraction); }

double Element::GetLengthTonus() const { return TrussField(*this, &TrussMaterial::m_LengthTonus); }

double Element::GetTonus() const
{
    const TrussMaterial* t = TrussMaterialOf(*this);
    if (!t) return 0.0;
    const ControlParameters& c = m_pOwner->m_Controls;
    return t->m_Tonus + t->m_TonusRate * c.m_StepSize * static_cast<double>(c.m_ActiveStep);
}

double Element::GetTableTonus() const
{
    const TrussMaterial* t = TrussMaterialOf(*this);
    return t ? t->GetTableTonus(m_Age) : 0.0;
}

bool Element::HasVolumeConstraint() const
{
    if (!ElementRegistry::TraitsOf(m_ElementType).controlVolume) return false;
    return HasVolumeConstraint(GetControl());
}

bool Element::HasVolumeConstraint(const ElementControl* control) const
{
    return ElementRegistry::TraitsOf(m_ElementType).controlVolume && control && control->m_VolumeConstraint;
}

double Element::GetVolumeConstraint() const
{
    const ElementControl* c = GetControl();
    if (!c || !ElementRegistry::TraitsOf(m_ElementType).controlVolume) return 0.0;
    return c->m_VolumeConstraintValue;
}

namespace {

const ECCell* CellControlOf(const Element& e) { return dynamic_cast<const ECCell*>(e.GetControl()); }

// A field of the element's cell control; zero (false) when its control is of another kind or missing.
template <class T>
T CellControlField(const Element& e, T ECCell::*field)
{
    const ECCell* c = CellControlOf(e);
    return c ? c->*field : T{};
}

}  // namespace

bool Element::GetModifyThickness() const { return CellControlField(*this, &ECCell::m_ModifyThickness); }

bool Element::HasRandom() const { return CellControlField(*this, &ECCell::m_Random); }

int Element::GetRandomMinSteps() const { return CellControlField(*this, &ECCell::m_RandomMinSteps); }

int Element::GetRandomMaxSteps() const { return CellControlField(*this, &ECCell::m_RandomMaxSteps); }

double Element::GetRandomAmplitude() const { return CellControlField(*this, &ECCell::m_RandomAmplitude); }

// --- Node coordinates ---

double Element::GetNodeX(int id) const { return Coordinate(m_pOwner, id, 0, false); }
double Element::GetNodeY(int id) const { return Coordinate(m_pOwner, id, 1, false); }
double Element::GetNodeZ(int id) const { return Coordinate(m_pOwner, id, 2, false); }

void Element::MoveNodeX(int id, double d)
{
    if (Node* n = m_pOwner ? m_pOwner->FindNode(id) : nullptr) n->m_Current[0] += d;
}

void Element::MoveNodeY(int id, double d)
{
    if (Node* n = m_pOwner ? m_pOwner->FindNode(id) : nullptr) n->m_Current[1] += d;
}

void Element::MoveNodeZ(int id, double d)
{
    if (Node* n = m_pOwner ? m_pOwner->FindNode(id) : nullptr) n->m_Current[2] += d;
}

double Element::GetDeltaX(int a, int b) const { return GetNodeX(b) - GetNodeX(a); }
double Element::GetDeltaY(int a, int b) const { return GetNodeY(b) - GetNodeY(a); }
double Element::GetDeltaZ(int a, int b) const { return GetNodeZ(b) - GetNodeZ(a); }

double Element::GetInitialDeltaX(int a, int b) const
{
    return Coordinate(m_pOwner, b, 0, true) - Coordinate(m_pOwner, a, 0, true);
}

double Element::GetInitialDeltaY(int a, int b) const
{
    return Coordinate(m_pOwner, b, 1, true) - Coordinate(m_pOwner, a, 1, true);
}

double Element::GetInitialDeltaZ(int a, int b) const
{
    return Coordinate(m_pOwner, b, 2, true) - Coordinate(m_pOwner, a, 2, true);
}

void Element::GetNodeXYLists(std::vector<double>& xs, std::vector<double>& ys) const
{
    xs.clear();
    ys.clear();
    for (int id : m_NodeIDs) {
        xs.push_back(GetNodeX(id));
        ys.push_back(GetNodeY(id));
    }
}

void Element::GetNodeXYZLists(std::vector<double>& xs, std::vector<double>& ys, std::vector<double>& zs) const
{
    GetNodeXYLists(xs, ys);
    zs.clear();
    for (int id : m_NodeIDs) zs.push_back(GetNodeZ(id));
}

// --- Lengths, areas, centroids ---

double Element::GetLength(int a, int b) const { return Distance(m_pOwner, a, b, false); }
double Element::GetInitialLength(int a, int b) const { return Distance(m_pOwner, a, b, true); }

double Element::GetPolygonArea() const
{
    const std::size_t n = m_NodeIDs.size();
    if (n < 3) return 0.0;
    double twice = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const int a = m_NodeIDs[i], b = m_NodeIDs[i + 1 == n ? 0 : i + 1];
        twice += GetNodeX(a) * GetNodeY(b) - GetNodeX(b) * GetNodeY(a);
    }
    return twice / 2.0;
}

double Element::GetPolygonAreaAsWritten() const
{
    const std::size_t n = m_NodeIDs.size();
    if (n < 3) return 0.0;
    double twice = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const int a = m_NodeIDs[i], b = m_NodeIDs[i + 1 == n ? 0 : i + 1];
        twice += Node::AsWritten(GetNodeX(a)) * Node::AsWritten(GetNodeY(b)) -
                 Node::AsWritten(GetNodeX(b)) * Node::AsWritten(GetNodeY(a));
    }
    return twice / 2.0;
}

Vector2 Element::GetNodeCentroid() const
{
    double x = 0.0, y = 0.0;
    for (int id : m_NodeIDs) {
        x += GetNodeX(id);
        y += GetNodeY(id);
    }
    const double n = static_cast<double>(m_NodeIDs.size());
    return {x / n, y / n};
}

Vector3 Element::GetNodeCentroidPoint3D() const
{
    double x = 0.0, y = 0.0, z = 0.0;
    for (int id : m_NodeIDs) {
        x += GetNodeX(id);
        y += GetNodeY(id);
        z += GetNodeZ(id);
    }
    const double n = static_cast<double>(m_NodeIDs.size());
    return {x / n, y / n, z / n};
}

int Element::GetNodeCentroidXY(double& x, double& y) const
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return -1;
    const Vector2 c = GetNodeCentroid();
    x = c.x;
    y = c.y;
    return 1;
}

int Element::GetNodeCentroidXYZ(double& x, double& y, double& z) const
{
    if (!m_pOwner || m_pOwner->m_Dimension != 5) return -1;
    const Vector3 c = GetNodeCentroidPoint3D();
    x = c.x;
    y = c.y;
    z = c.z;
    return 1;
}

int Element::GetNodeCentroid3D(Vector3& v) const
{
    if (!m_pOwner || m_pOwner->m_Dimension != 5) return -1;
    if (m_NodeIDs.empty()) {
        const double big = std::numeric_limits<double>::max();
        v = Vector3(big, big, big);
        return 1;
    }
    v = GetNodeCentroidPoint3D();
    return 1;
}

bool Element::IsCentroidInRange(double xMin, double xMax, double yMin, double yMax) const
{
    double cx = 0.0, cy = 0.0;
    if (GetNodeCentroidXY(cx, cy) != 1) return false;
    return xMin < cx && cx < xMax && yMin < cy && cy < yMax;
}

bool Element::IsCentroidInBox(const Vector2& centre, const Vector2 axes[2], const double extents[2]) const
{
    double cx = 0.0, cy = 0.0;
    if (GetNodeCentroidXY(cx, cy) != 1) return false;
    const Vector2 d(cx - centre.x, cy - centre.y);
    for (int i = 0; i < 2; ++i)
        if (std::fabs(axes[i].x * d.x + axes[i].y * d.y) > extents[i]) return false;
    return true;
}

int Element::GetOppositeNodeID(int nodeId) const
{
    const Vector2 c = GetNodeCentroid();
    auto direction = [&](int id) {
        Vector2 d(GetNodeX(id) - c.x, GetNodeY(id) - c.y);
        const double length = std::sqrt(d.x * d.x + d.y * d.y);
        if (length <= 1e-8) return Vector2(0.0, 0.0);
        return Vector2(d.x / length, d.y / length);
    };
    const Vector2 d0 = direction(nodeId);
    double bestAngle = 0.0;
    int best = -1;
    for (std::size_t i = 0; i < m_NodeIDs.size(); ++i) {
        const Vector2 di = direction(m_NodeIDs[i]);
        double dot = di.x * d0.x + di.y * d0.y;
        dot = dot > 1.0 ? 1.0 : (dot < -1.0 ? -1.0 : dot);
        const double angle = std::acos(dot);
        if (angle > bestAngle) {
            bestAngle = angle;
            best = static_cast<int>(i);
        }
    }
    return best < 0 ? nodeId : m_NodeIDs[static_cast<std::size_t>(best)];
}

// --- Per-step constraints ---

Element::~Element() = default;

namespace {

thread_local StepConditionBatch* t_Batch = nullptr;

// The id of an element's own area (volume) condition name: "Volume" or "Vol" followed by a
// non-negative id written as std::to_string writes it. False for any other name.
bool OwnConditionId(std::string_view name, int& id)
{
    std::string_view digits;
    if (name.starts_with("Volume")) digits = name.substr(6);
    else if (name.starts_with("Vol")) digits = name.substr(3);
    else return false;
    if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1)) return false;
    long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > std::numeric_limits<int>::max()) return false;
    id = static_cast<int>(value);
    return true;
}

// "Volume<id>" names order as their digit strings; this key orders non-negative ids the same
// way (digit + 1 per place, 0 past the end: a shorter string before its extensions).
std::int64_t NameOrderKey(int id)
{
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, id);
    (void)ec;
    std::int64_t key = 0;
    const char* d = digits;
    for (int place = 0; place < 10; ++place) key = key * 11 + (d < end ? *d++ - '0' + 1 : 0);
    return key;
}

// name = "Volume<id>", as "Volume" + std::to_string(id), written into the string's own storage.
void AssignOwnConditionName(std::string& name, int id)
{
    char text[32] = "Volume";
    const auto [end, ec] = std::to_chars(text + 6, text + sizeof text, id);
    (void)ec;
    name.assign(text, end);
}

}  // namespace

StepConditionBatch::StepConditionBatch(CMekonData& model) : m_Model(model), m_Outer(t_Batch) { t_Batch = this; }

StepConditionBatch::~StepConditionBatch()
{
    Flush();
    t_Batch = m_Outer;
}

void StepConditionBatch::Before(Element& element)
{
    m_Current = IsOfType<Cell2D>(element) && element.m_pOwner == &m_Model ? &element : nullptr;
    if (!m_Current) Flush();
}

void StepConditionBatch::Flush()
{
    if (m_Pending.empty()) return;
    auto& conditions = m_Model.m_BoundaryConditions;
    auto nameOf = [](const Pending& p) -> const std::string& {
        return p.node.empty() ? p.element->m_ConditionPlace.name : p.node.key();
    };
    auto put = [&](Pending& p, decltype(conditions.begin()) at) {
        // `at` is the first entry not before the name: the last step's one there goes, the
        // kept one goes in where it was.
        if (at != conditions.end() && at->first == nameOf(p)) at = conditions.erase(at);
        if (!p.node.empty()) conditions.insert(at, std::move(p.node));
        return at;
    };
    if (m_Pending.size() * 16 < conditions.size()) {
        // A few among many conditions: a descent each.
        for (Pending& p : m_Pending) put(p, conditions.lower_bound(nameOf(p)));
        m_Pending.clear();
        return;
    }
    // The cells' order by name; the same cells as the last time keep the last order.
    thread_local std::vector<int> lastIds;
    thread_local std::vector<std::uint32_t> order;
    const std::size_t n = m_Pending.size();
    bool same = lastIds.size() == n;
    for (std::size_t i = 0; same && i < n; ++i) same = lastIds[i] == m_Pending[i].id;
    if (!same) {
        lastIds.resize(n);
        std::vector<std::pair<std::int64_t, std::uint32_t>> keys(n);
        for (std::size_t i = 0; i < n; ++i) {
            lastIds[i] = m_Pending[i].id;
            keys[i] = {NameOrderKey(lastIds[i]), static_cast<std::uint32_t>(i)};
        }
        std::sort(keys.begin(), keys.end());
        order.resize(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = keys[i].second;
    }
    auto at = conditions.begin();
    constexpr std::size_t kAhead = 8;   // the kept entries lie apart in memory: ask for them early
    for (std::size_t k = 0; k < n; ++k) {
        if (k + kAhead < n)
            if (const Pending& next = m_Pending[order[k + kAhead]]; !next.node.empty()) {
                const char* key = reinterpret_cast<const char*>(&next.node.key());
                __builtin_prefetch(key);
                __builtin_prefetch(key - 32);   // the entry's links lie before its key
            }
        Pending& p = m_Pending[order[k]];
        const std::string& name = nameOf(p);
        while (at != conditions.end() && at->first < name) ++at;
        at = put(p, at);
    }
    m_Pending.clear();
}

void Element::DeleteConditionKeepingPlace(const std::string& name)
{
    m_ConditionPlace.valid = false;
    m_ConditionPlace.deferred = false;
    if (!m_pOwner) return;
    if (StepConditionBatch* batch = t_Batch; batch && batch->m_Current == this) {
        // Its own name, and a kept condition to put back: both wait for the batch.
        int own = 0;
        if (!m_SpareConstraint.empty() && name.starts_with("Volume") && OwnConditionId(name, own) && own == m_ID) {
            m_ConditionPlace.name = name;
            m_ConditionPlace.deferred = true;
            // Room for every element at the first one: the list grows once per step, not
            // by doublings.
            if (batch->m_Pending.empty()) batch->m_Pending.reserve(m_pOwner->m_Elements.size());
            batch->m_Pending.push_back({m_ID, this, {}});
            return;
        }
    }
    if (t_Batch) t_Batch->Flush();
    auto& conditions = m_pOwner->m_BoundaryConditions;
    auto at = conditions.lower_bound(name);
    if (at != conditions.end() && at->first == name) at = conditions.erase(at);
    m_ConditionPlace.at = at;
    m_ConditionPlace.name = name;
    m_ConditionPlace.valid = true;
}

// The kept condition emptied and named for this step, its map entry under the same name.
BCFunction* Element::RefillSpareConstraint(const std::string& name)
{
    auto* reused = static_cast<BCFunction*>(m_SpareConstraint.mapped().get());
    reused->Clear();
    reused->m_pOwner = m_pOwner;
    // Parked under the same name as the step before, as it is at almost every step: nothing
    // to copy then.
    if (reused->m_Name != name) reused->m_Name = name;
    reused->m_ElementConstraint = true;
    reused->m_ElementID = m_ID;
    if (m_SpareConstraint.key() != name) m_SpareConstraint.key() = name;
    return reused;
}

BCFunction* Element::RegisterConstraint(const std::string& name, bool elementFlag)
{
    if (!m_pOwner) return nullptr;
    if (m_ConditionPlace.deferred) {
        m_ConditionPlace.deferred = false;
        if (elementFlag && name == m_ConditionPlace.name && t_Batch && t_Batch->m_Current == this &&
            !t_Batch->m_Pending.empty() && t_Batch->m_Pending.back().element == this) {
            // The deletion waiting in the batch frees the name: the kept condition goes in there.
            BCFunction* reused = RefillSpareConstraint(name);
            t_Batch->m_Pending.back().node = std::move(static_cast<SpareConstraint::Handle&>(m_SpareConstraint));
            return reused;
        }
    }
    // Whatever waits goes in first: this registration sees the conditions as they would be.
    if (t_Batch) t_Batch->Flush();
    // The place kept for this name says it is free and where it goes, without a walk.
    const bool placed = elementFlag && m_ConditionPlace.valid && m_ConditionPlace.name == name;
    m_ConditionPlace.valid = false;
    if (elementFlag && !m_SpareConstraint.empty()) {
        auto& conditions = m_pOwner->m_BoundaryConditions;
        // One descent finds both whether the name is taken and where the entry goes.
        const auto at = placed ? m_ConditionPlace.at : conditions.lower_bound(name);
        if (!placed && at != conditions.end() && at->first == name) return nullptr;   // as below: the condition there stays
        BCFunction* reused = RefillSpareConstraint(name);
        conditions.insert(at, std::move(static_cast<SpareConstraint::Handle&>(m_SpareConstraint)));
        return reused;
    }
    auto condition = std::make_unique<BCFunction>();
    condition->m_pOwner = m_pOwner;
    condition->m_Name = name;
    if (elementFlag) {
        condition->m_ElementConstraint = true;
        condition->m_ElementID = m_ID;
    }
    if (placed) {
        BCFunction* made = condition.get();
        m_pOwner->m_BoundaryConditions.emplace_hint(m_ConditionPlace.at, name, std::move(condition));
        return made;
    }
    auto [it, inserted] = m_pOwner->m_BoundaryConditions.emplace(name, std::move(condition));
    // A condition of that name already in the model stays as it is; the new one is dropped.
    return inserted ? static_cast<BCFunction*>(it->second.get()) : nullptr;
}

namespace {

// Coefficients of the signed polygon area with respect to each node's x and y:
// dA/dx_i = (y_next - y_prev) / 2, dA/dy_i = (x_prev - x_next) / 2.
// Each node is looked up once (a missing node at the origin, as GetNodeX and GetNodeY give
// it); the neighbours wrap around the list as GetNodeID's do.
// A polygon listed clockwise has a negative signed area: its row is taken with the other sign
// (the caller turns the value with the returned -1), so that the row asks the same of the
// cell's size and its multiplier, the cell's pressure, has the sign of its mirror image's.
double AreaGradient(BCFunction& f, const Element& e)
{
    const std::size_t n = e.m_NodeIDs.size();
    // A cell's few nodes on the stack; a long list in the thread's scratch.
    constexpr std::size_t kOnStack = 32;
    double onStack[4 * kOnStack];
    thread_local std::vector<double> scratch;
    double* xs = onStack;
    if (n > kOnStack) {
        scratch.resize(4 * n);
        xs = scratch.data();
    }
    double* ys = xs + n;
    double* cx = ys + n;
    double* cy = cx + n;
    for (std::size_t i = 0; i < n; ++i) {
        const Node* node = e.m_pOwner ? FindById(e.m_pOwner->m_Nodes, e.m_NodeIDs[i]) : nullptr;
        xs[i] = node ? node->m_Current[0] : 0.0;
        ys[i] = node ? node->m_Current[1] : 0.0;
    }
    f.m_NodeIDs.insert(f.m_NodeIDs.end(), e.m_NodeIDs.begin(), e.m_NodeIDs.end());
    double twiceArea = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t next = i + 1 == n ? 0 : i + 1;
        twiceArea += xs[i] * ys[next] - xs[next] * ys[i];
    }
    const double sign = twiceArea < 0.0 ? -1.0 : 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t prev = i == 0 ? n - 1 : i - 1, next = i + 1 == n ? 0 : i + 1;
        cx[i] = sign * (ys[next] - ys[prev]) / 2.0;
        cy[i] = sign * (xs[prev] - xs[next]) / 2.0;
    }
    // Appended as a whole: the lists keep their storage from step to step.
    f.m_CoeffX.insert(f.m_CoeffX.end(), cx, cx + n);
    f.m_CoeffY.insert(f.m_CoeffY.end(), cy, cy + n);
    return sign;
}

// The model holds a condition of its own under the element's area condition name (the load
// warned): the element made none this step, so it removes none after it (by that name it
// would remove the model's), and its pressure has no row. The element's own condition of this
// step under the name (a second registration) keeps it.
void TakenName(Element& e)
{
    if (!e.m_pOwner) return;
    const auto& conditions = e.m_pOwner->m_BoundaryConditions;
    const auto it = conditions.find(e.m_VolumeConstraintName);
    const auto* own = it != conditions.end() ? ConditionAs<BCFunction>(it->second.get()) : nullptr;
    if (!own || !own->m_ElementConstraint || own->m_ElementID != e.m_ID) e.m_VolumeConstraintName.clear();
}

}  // namespace

void Element::CreateAreaConstraint(double value)
{
    AssignOwnConditionName(m_VolumeConstraintName, m_ID);
    BCFunction* f = RegisterConstraint(m_VolumeConstraintName, true);
    if (!f) return TakenName(*this);
    if (m_pOwner->m_Dimension != 1) return;
    f->m_Value = AreaGradient(*f, *this) * value;
}

namespace {

double ConstraintValue(const Element& e, double current, double target, double rate)
{
    if (rate < -0.00001 || rate > 0.00001) return e.m_pOwner->GetTimeStep() * target * rate;
    const double v = e.GetVolumeConstraint();
    return v <= 0.0 ? 0.0 : (target - current) / v;
}

}  // namespace

void Element::CreateVolumeConstraint(double current, double target, double rate)
{
    AssignOwnConditionName(m_VolumeConstraintName, m_ID);
    BCFunction* f = RegisterConstraint(m_VolumeConstraintName, true);
    if (!f) TakenName(*this);
    const int mode = m_pOwner ? m_pOwner->m_Dimension : -1;
    if (mode == 1) {
        if (!f) return;
        f->m_Value = AreaGradient(*f, *this) * ConstraintValue(*this, current, target, rate);
    } else if (mode == 5 && IsOfType<Tri>(*this) && m_NodeIDs.size() >= 3) {
        if (!f) return;
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) p[k][c] = Coordinate(m_pOwner, m_NodeIDs[static_cast<std::size_t>(k)], c, false);
        std::vector<double>* lists[3] = {&f->m_CoeffX, &f->m_CoeffY, &f->m_CoeffZ};
        for (int k = 0; k < 3; ++k) {
            f->m_NodeIDs.push_back(m_NodeIDs[static_cast<std::size_t>(k)]);
            for (int c = 0; c < 3; ++c) {
                p[k][c] += 1.0;
                const double area = TriangleArea3D(p[0][0], p[1][0], p[2][0], p[0][1], p[1][1], p[2][1], p[0][2],
                                                   p[1][2], p[2][2]);
                p[k][c] -= 1.0;
                lists[c]->push_back(area - current);
            }
        }
        const double v = GetVolumeConstraint();
        f->m_Value = v <= 0.0 ? 0.0 : (target - current) / v;
    } else {
        Log("error Element::CreateVolumeConstraint not defined for current dimension");
    }
}

void Element::CreateLocalVolumeConstraint(const std::vector<Vector2>& points, double current, double target,
                                          double rate)
{
    AssignOwnConditionName(m_VolumeConstraintName, m_ID);
    BCFunction* f = RegisterConstraint(m_VolumeConstraintName, true);
    if (!f) return TakenName(*this);
    const int n = static_cast<int>(m_NodeIDs.size());
    const int count = std::min(n, static_cast<int>(points.size()));
    for (int i = 0; i < count; ++i) {
        const int prev = CyclicIndex(i - 1, n), next = CyclicIndex(i + 1, n);
        if (prev >= count || next >= count) continue;   // fewer points than nodes
        const Vector2& a = points[static_cast<std::size_t>(prev)];
        const Vector2& b = points[static_cast<std::size_t>(next)];
        f->m_NodeIDs.push_back(m_NodeIDs[static_cast<std::size_t>(i)]);
        f->m_CoeffX.push_back((b.y - a.y) / 2.0);
        f->m_CoeffY.push_back((a.x - b.x) / 2.0);
    }
    f->m_Value = ConstraintValue(*this, current, target, rate);
}

std::string Element::CreateLengthConstraint(int nodeA, int nodeB, double value)
{
    const std::string name = korvo::Format("Length%d-%d", nodeA, nodeB);
    BCFunction* f = RegisterConstraint(name, false);
    // A condition of the model under that name stays the model's: the element made nothing
    // to remove after the step.
    if (!f && m_pOwner) return {};
    const int mode = m_pOwner ? m_pOwner->m_Dimension : -1;
    if (mode != 1 && mode != 5) {
        Log("error Element::CreateLengthConstraint not defined for current dimension");
        return name;
    }
    if (!f) return name;
    const double length = GetLength(nodeA, nodeB);
    const int axes = mode == 1 ? 2 : 3;
    std::vector<double>* lists[3] = {&f->m_CoeffX, &f->m_CoeffY, &f->m_CoeffZ};
    if (length > 0.0 && std::isfinite(length)) {
        // The derivative of the length, (own - other) / L per coordinate: the equation then asks
        // the length to change by `value` at any size of model. A difference over a whole unit
        // step is no derivative: on a truss shorter than about one unit it pointed the wrong way
        // (a truss shrinking from 0.05 to 0.04 grew to 0.064 in two steps).
        for (int node : {nodeA, nodeB}) {
            const int other = node == nodeA ? nodeB : nodeA;
            f->m_NodeIDs.push_back(node);
            for (int c = 0; c < axes; ++c)
                lists[c]->push_back((Coordinate(m_pOwner, node, c, false) - Coordinate(m_pOwner, other, c, false)) /
                                    length);
        }
        f->m_Value = value;
        return name;
    }
    // Two nodes at one place have no direction: the difference over a unit step stands in.
    for (int node : {nodeA, nodeB}) {
        f->m_NodeIDs.push_back(node);
        for (int c = 0; c < axes; ++c) {
            // Forward difference with a unit step on the live coordinates, moved back after.
            void (Element::*move)(int, double) = c == 0 ? &Element::MoveNodeX : c == 1 ? &Element::MoveNodeY : &Element::MoveNodeZ;
            (this->*move)(node, 1.0);
            const double moved = GetLength(nodeA, nodeB);
            (this->*move)(node, -1.0);
            lists[c]->push_back(moved - length);
        }
    }
    f->m_Value = value;
    return name;
}

void Element::ShrinkTowardsTarget(int& shrinkStep, bool& reportShort)
{
    const int n = GetShrinkSteps();
    if (n == 0 || !m_pOwner || m_NodeIDs.size() < 2) return;
    const int a = m_NodeIDs[0], b = m_NodeIDs[1];
    const double L = GetLength(a, b);
    const double L0 = GetInitialLength(a, b);
    if (!(GetMinLengthFraction() >= L / L0)) return;
    const double target = GetShrinkTargetFraction() * L0;
    if (!(target < L)) return;
    if (reportShort) {
        Log(std::string(ElementTypeName(m_ElementType)) + " " + korvo::Format(" %d", m_ID) +
            " below min length Making Short\n");
        reportShort = false;
    }
    const int remaining = n - shrinkStep > 1 ? n - shrinkStep : 1;
    m_ConstraintNames.push_back(CreateLengthConstraint(a, b, (target - L) / remaining));
    ++shrinkStep;
}

void Element::AddBarBodyForce(const std::vector<double>& force, double crossSection)
{
    const int d = DofsPerNode();
    if (d == 0 || m_NodeIDs.size() < 2) return;
    const double L = GetLength(m_NodeIDs[0], m_NodeIDs[1]);
    std::vector<double>& loads = m_pOwner->m_BodyForces;
    for (int id : {m_NodeIDs[0], m_NodeIDs[1]}) {
        const Node* node = m_pOwner->FindNode(id);
        if (!node || node->GetNodeIndex() < 0) continue;
        for (int p = 0; p < d && p < static_cast<int>(force.size()); ++p) {
            const auto at = static_cast<std::size_t>(node->GetNodeIndex()) * static_cast<std::size_t>(d) + static_cast<std::size_t>(p);
            if (at < loads.size()) loads[at] += crossSection * L * force[static_cast<std::size_t>(p)] / 2.0;
        }
    }
}

void Element::DeleteConstraints()
{
    if (!m_pOwner) return;
    // The step's area condition goes whatever the growth rate: a rate of exactly 1 also made
    // one, and left in the model it would be applied again, stale, in the next step. An element
    // without one has no name to look for (the look-up of an empty name walked the whole map).
    if (!m_VolumeConstraintName.empty()) {
        auto& conditions = m_pOwner->m_BoundaryConditions;
        auto it = conditions.find(m_VolumeConstraintName);
        if (it != conditions.end() && ConditionAs<BCFunction>(it->second.get())) {
            auto* f = ConditionAs<BCFunction>(it->second.get());
            if (m_SpareConstraint.empty() && f && f->m_ElementConstraint && f->m_ElementID == m_ID)
                m_SpareConstraint = conditions.extract(it);   // kept for the next step
            else
                conditions.erase(it);
        }
    }
    for (const std::string& name : m_ConstraintNames) m_pOwner->DeleteBoundaryCondition(name);
    m_ConstraintNames.clear();
}


void Element::DeleteStepConstraints(CMekonData& model)
{
    auto& conditions = model.m_BoundaryConditions;
    // Every element's own conditions leave in one walk over the map when each element's name is
    // its own ("Volume<id>" or "Vol<id>" of its own id): an entry's name then says which element
    // it belongs to, no two elements claim the same entry, and the elements' order no longer
    // matters. Anything else (an element of another model, a name left from another id) keeps
    // the element-by-element way. The length conditions go by name in the same pass over the
    // elements, before the area ones: an area condition's name starts with "Vol" and theirs
    // do not (checked), so neither kind can take the other's entry, whatever the order.
    std::size_t named = 0;
    bool ownNames = true;
    for (auto& [id, element] : model.m_Elements) {
        Element& e = *element;
        if (e.m_pOwner != &model) {
            ownNames = false;
            break;
        }
        if (!e.m_VolumeConstraintName.empty()) {
            int own = 0;
            if (!OwnConditionId(e.m_VolumeConstraintName, own) || own != e.m_ID) {
                ownNames = false;
                break;
            }
            ++named;
        }
        if (e.m_ConstraintNames.empty()) continue;
        for (const std::string& name : e.m_ConstraintNames)
            if (std::string_view(name).starts_with("Vol")) ownNames = false;
        if (!ownNames) break;
        for (const std::string& name : e.m_ConstraintNames) model.DeleteBoundaryCondition(name);
        e.m_ConstraintNames.clear();
    }
    // A few names among many conditions: a look-up each costs less than the walk.
    if (!ownNames || named * 16 < conditions.size()) {
        for (auto& [id, element] : model.m_Elements) element->DeleteConstraints();
        return;
    }
    for (auto it = conditions.begin(); it != conditions.end();) {
        int id = 0;
        Element* e = OwnConditionId(it->first, id) ? FindById(model.m_Elements, id) : nullptr;
        // The element's name is its own ("Volume" or "Vol" and its id, checked above): with the
        // same id, the same length means the same name.
        if (!e || e->m_VolumeConstraintName.size() != it->first.size() ||
            !ConditionAs<BCFunction>(it->second.get())) {
            ++it;
            continue;
        }
        // As DeleteConstraints: the element's own condition is kept for its next step.
        auto* f = korvo::DownCast<BCFunction>(it->second.get());
        if (e->m_SpareConstraint.empty() && f && f->m_ElementConstraint && f->m_ElementID == e->m_ID)
            e->m_SpareConstraint = conditions.extract(it++);
        else
            it = conditions.erase(it);
    }
}
