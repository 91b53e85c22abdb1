// The linear system of one solve pass: counting, sizing, assembling the elements, edges and
// conditions into triplets, the right-hand side, and the sparse solve.
//
// Unknowns: the position increments of every node degree of freedom (node equation index k
// owns k d + c, d degrees of freedom per node, c = 0 x, 1 y, 2 z), then one Lagrange
// multiplier per constraint equation (row nE + j). Every matrix entry goes through the model's
// checked triplet shares, so an element or condition that adds other than it announced is
// named and the pass is refused before anything is solved.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <unistd.h>


#include "engine/boundary/ConditionTypes.h"
#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/boundary/Protrusion.h"
#include "engine/driver/Model.h"
#include "engine/driver/MaxwellHistory.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/Truss.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements3d/Tetra.h"
#include "engine/io/OutputVariables.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/FindById.h"
#include "engine/model/MessageLog.h"
#include "engine/model/ModelLoadNotes.h"
#include "engine/model/Node.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/CSEdge.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/boundary/BCVolume.h"
#include "engine/boundary/BCPressure.h"
#include "engine/model/TunedPaths.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"
#include "platform/ReplaceFile.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// Indices of the "ScreenOutput" switches read here.
constexpr int kScreenFull = 0;
constexpr int kScreenForces = 1;   // "dF"
constexpr int kScreenIncrements = 2;   // "du"

double At(const std::vector<double>& v, std::size_t i) { return i < v.size() ? v[i] : 0.0; }

// The model file's name up to the last '.' of its file name (the whole name without one),
// then the suffix. A '.' in a folder name does not count.
std::string PerNodeFileName(const std::string& modelFile, const char* suffix)
{
    const std::size_t slash = modelFile.find_last_of("/\\");
    const std::size_t dot = modelFile.rfind('.');
    const bool inName = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (inName ? modelFile.substr(0, dot) : modelFile) + suffix;
}

// One line "node id,value x,value y" per node equation index of an XY model, from a vector
// of node rows; written beside the model through a temporary file that replaces the old table
// only once complete. Models of another number of degrees of freedom per node leave no file
// (an old one is deleted). A name that cannot be written (a folder, a pipe, a read-only file, a
// full disk) is logged and counted as a lost output, as the step table's is.
void WriteNodePairFile(const CMekonData& model, const char* suffix, const std::vector<double>& values)
{
    const std::string name = PerNodeFileName(model.m_FileName, suffix);
    const auto fail = [&](const std::string& why) {
        Log("ERROR " + name + ": " + why + "\n");
        NoteOutputFailure(name + ": " + why);
    };
    const korvo::FileReplacement replacement = korvo::PrepareFileReplacement(name);
    if (!replacement) return fail(replacement.error);
    std::error_code ec;
    if (model.m_DofsPerNode != 2) {
        if (::unlink(replacement.file.c_str()) != 0 && errno != ENOENT)
            fail(std::string("the table of an earlier run cannot be removed: ") + std::strerror(errno));
        return;
    }
    if (!replacement.hold)
        return fail(std::string("the file cannot be created: ") +
                    std::strerror(replacement.createError != 0 ? replacement.createError : EIO));
    std::string table;
    for (int k = 0; k < model.m_TotalDofs / 2; ++k) {
        const auto it = model.m_NodeIndexTable.find(k);
        const int id = it != model.m_NodeIndexTable.end() ? it->second : -1;
        const auto at = static_cast<std::size_t>(2 * k);
        table += korvo::Format("%d,%.9f,%.9f\n", id, At(values, at), At(values, at + 1));
    }
    if (const korvo::WriteFileResult written = korvo::WriteTemporaryFile(replacement, name, table); !written)
        return fail("the table could not be written: " + written.Cause());
    if (!korvo::FinishFileReplacement(replacement, ec)) fail("the table could not be put in place: " + ec.message());
}

}  // namespace

namespace {

// The passes below walk thousands of cells and edges whose nodes, edges and cells lie all over
// the model's memory, and after a factorisation none of them is in the caches: while one
// element or edge is worked on, the memory is asked for the next one's (hints only; nothing
// read or written changes).

// The next element of a pass, when it is a Cell2D: the cell itself, its edges (with `edges`)
// and its nodes.
void PrefetchCell(const Element* next, bool edges)
{
    if (!korvo::Tuned(korvo::TunedPath::CellPrefetch)) return;
    if (const auto* cell = korvo::DownCast<const Cell2D>(next)) {
        cell->PrefetchFields();
        if (edges) cell->PrefetchEdges();
        cell->PrefetchNodes();
    }
}

}  // namespace

// A foam face is measured by the fan of triangles from its centre node to its sides, and the
// face tension pulls on the fan's area. Within the face's own plane that area does not change
// as the centre node moves, so nothing there holds the node near its corners: a face that is
// not quite flat slides it to where the fan's area is least, against one side of the face (a
// third of a mean edge from the corners' mean within ten steps on a 30-cell foam), and the
// fan's triangles there fold over each other or through the faces beside as soon as the
// corners move or an exchange gives the face another corner. Before each step the centre node
// goes back to its corners' mean within the face's plane, keeping how far it stands off that
// plane (what the tension, the planarity and the volume conditions act on). A centre node that
// a condition holds or ties to others keeps its place.

void Model::RecentreFoamFaces(CMekonData& model)
{
    if (model.m_Dimension != 5) return;
    std::set<int> held;
    bool anyFace = false;
    for (const auto& [id, base] : model.m_Faces)
        if (korvo::DownCast<CSFace3DA>(base.get())) {
            anyFace = true;
            break;
        }
    if (!anyFace) return;
    {
        std::vector<int> named;
        for (const auto& [name, condition] : model.m_BoundaryConditions)
            if (!dynamic_cast<const BCVolume*>(condition.get()) && !dynamic_cast<const BCPressure*>(condition.get()))
                condition->AddNamedNodes(named);
        held.insert(named.begin(), named.end());
    }
    std::vector<int> corners;
    for (auto& [id, base] : model.m_Faces) {
        const auto* face = korvo::DownCast<CSFace3DA>(base.get());
        if (!face || held.count(face->m_CentrenodeID)) continue;
        const bool ofCell = [&] {
            for (int c : {face->m_Cell1, face->m_Cell2})
                if (c >= 0 && c < CSEdge::kNoCell && IsOfType<Cell3D>(model.FindElement(c))) return true;
            return false;
        }();
        if (!ofCell) continue;
        Node* centre = model.FindNode(face->m_CentrenodeID);
        if (!centre) continue;
        corners.clear();
        face->GetNodeIDs(corners);
        if (corners.size() < 3) continue;
        Vector3 mean;
        std::size_t found = 0;
        for (int n : corners)
            if (const Node* corner = model.FindNode(n)) {
                mean += corner->GetXYZ();
                ++found;
            }
        if (found != corners.size()) continue;
        mean = mean / static_cast<double>(found);
        Vector3 normal = face->GetNormal();
        const double big = std::numeric_limits<double>::max();
        if (!(normal.Length() > 0.0) || normal.x == big || !std::isfinite(normal.x)) continue;
        normal.Normalize();
        const Vector3 place = mean + normal * (centre->GetXYZ() - mean).Dot(normal);
        centre->SetXYZ(place.x, place.y, place.z);
    }
}

int Model::UpdateElementGeometry()
{
    RecentreFoamFaces(*m_pModel);
    // The cells' area conditions of the step go into the model's conditions together. After
    // any element but a plain cell the next entry is found anew, as a range-for does: an
    // element that adds or removes others during its pass leaves the walk as it was.
    StepConditionBatch batch(*m_pModel);
    auto& elements = m_pModel->m_Elements;
    for (auto it = elements.begin(), end = elements.end(); it != end;) {
        Element* element = it->second.get();
        const auto next = std::next(it);
        if (next != end) PrefetchCell(next->second.get(), true);
        batch.Before(*element);
        // A plain cell's pass adds and removes no element: the entry found for the hint is the
        // next one.
        const bool plainCell = IsOfType<Cell2D>(*element);
        element->UpdateGeometry();
        it = plainCell ? next : std::next(it);
    }
    batch.Flush();
    return 1;
}

int Model::CountTriplets()
{
    CMekonData& model = *m_pModel;
    long long total = 0;
    for (auto& [id, element] : model.m_Elements) total += element->GetNumTriplets();
    for (auto& [name, bc] : model.m_BoundaryConditions) total += bc->GetNumTriplets();
    total += model.CountPermeabilityTriplets();
    model.m_StiffnessEntries = static_cast<int>(total);
    return model.m_StiffnessEntries;
}

int Model::CountConstraintEquations()
{
    CMekonData& model = *m_pModel;
    int total = 0;
    for (auto& [name, bc] : model.m_BoundaryConditions) total += bc->GetNumEquations();
    model.m_ConstraintEquations = total;
    return total;
}

int Model::AllocateSystem()
{
    CMekonData& model = *m_pModel;
    const int nT = model.m_StiffnessEntries;
    const int nC = model.m_ConstraintEquations;
    if (model.m_TripletCapacity < nT) {
        const int capacity = static_cast<int>(nT * 1.2);
        model.BeginTriplets(capacity);
        Log(korvo::Format("Allocating Memory for 'Kval, Krow, Kcol, Ai, Ax', size = %d\n", capacity));
    }
    const int n = model.m_TotalDofs + nC;
    if (model.m_EquationCapacity < n) {
        const int capacity = static_cast<int>(n * 1.2);
        model.m_EquationCapacity = capacity;
        model.m_RightHandSide.assign(static_cast<std::size_t>(capacity), 0.0);
        model.m_Solution.assign(static_cast<std::size_t>(capacity), 0.0);
        Log(korvo::Format("Allocating Memory for 'rhs, x', size = %d\n", capacity));
        Log(korvo::Format("Allocating Memory for 'Ap', size = %d\n", capacity + 1));
    }
    if (model.m_MultiplierCapacity < nC) {
        const int capacity = static_cast<int>(nC * 1.5);
        model.m_MultiplierCapacity = capacity;
        model.m_Multipliers.assign(static_cast<std::size_t>(capacity), 0.0);
        Log(korvo::Format("Allocating Memory for 'lambdas', size = %d\n", capacity));
    }
    return 1;
}

int Model::ZeroStepVectors()
{
    CMekonData& model = *m_pModel;
    const auto nE = static_cast<std::size_t>(model.m_TotalDofs);
    CMekonData::ZeroVector(model.m_BodyForces, nE);
    CMekonData::ZeroVector(model.m_TonusForces, nE);
    if (model.m_FirstStep) {
        CMekonData::ZeroVector(model.m_StepDisplacements, nE);
        CMekonData::ZeroVector(model.m_MaxwellForces, nE);
    }
    return 1;
}

int Model::AssembleStiffness()
{
    CMekonData& model = *m_pModel;
    // Every entry before the cursor is written; the solve zeroes what lies after it (ZeroTripletsAfterCursor).
    model.BeginTriplets(model.m_TripletCapacity);
    int mismatched = 0;
    // The cells' polygon drags go to the solve as block runs (SolveUmfPack hands them over).
    model.m_CollectBlockRuns = true;
    for (auto it = model.m_Elements.begin(), end = model.m_Elements.end(); it != end;) {
        Element* element = it->second.get();
        const auto next = std::next(it);
        if (next != end) PrefetchCell(next->second.get(), false);
        // A plain cell finds its control once for its count and its entries; its pass adds and
        // removes no element (its temporary triangles, quadrilateral and trusses stay outside the
        // model), so the entry found for the hint is the next one.
        const bool plainCell = IsOfType<Cell2D>(*element);
        const int excess = plainCell ? static_cast<Cell2D*>(element)->SetStiffnessCheckedOnce() : element->SetStiffnessChecked();
        if (excess != 0) ++mismatched;
        it = plainCell ? next : std::next(it);
    }
    model.m_CollectBlockRuns = false;
    model.UpdateCellPolarization();
    model.UpdateCellPolarization3D();
    // The edges' tonus: what many edges share (cells, controls, tables) is found once in the
    // pass, and the next edge's nodes and cells are asked for while one is worked on.
    EdgeTonusPass(model).Run();
    // Every protrusion of the model pulls into the applied loads: it acts until the cell rules
    // remove it (after the step in which its lifetime has run out).
    for (auto& [id, protrusion] : model.m_Protrusions) protrusion->ApplyForce();
    if (mismatched > 0)
        return Stopped(korvo::Format("The step's matrix is refused: %d element(s) added a number of matrix entries "
                                     "other than they announced (named above).\n",
                                     mismatched));
    return 1;
}

namespace {

// U from the nodes' current positions, `Count` values per node (the number of the node's
// equation times Count onwards); values beyond U are left out.
template <int Count>
void CopyPositions(const IdMap<Node>& nodes, std::vector<double>& U)
{
    double* u = U.data();
    const std::size_t n = U.size();
    for (const auto& [id, node] : nodes) {
        const int k = node->GetNodeIndex();
        if (k == Node::kUnsetIndex || k < 0) continue;
        const std::size_t at = static_cast<std::size_t>(k) * Count;
        for (int c = 0; c < Count; ++c)
            if (at + static_cast<std::size_t>(c) < n) u[at + static_cast<std::size_t>(c)] = node->m_Current[c];
    }
}

}  // namespace

int Model::SetUFromNodeMap()
{
    CMekonData& model = *m_pModel;
    std::vector<double>& U = model.m_Coordinates;
    CMekonData::ZeroVector(U, static_cast<std::size_t>(model.m_TotalDofs));
    // The model's dimension gives the values per node, the same for every node.
    switch (model.m_Dimension) {
    case 0: CopyPositions<1>(model.m_Nodes, U); break;
    case 1: CopyPositions<2>(model.m_Nodes, U); break;
    case 5: CopyPositions<3>(model.m_Nodes, U); break;
    default:
        for (auto& [id, node] : model.m_Nodes) {
            const int k = node->GetNodeIndex();
            if (k == Node::kUnsetIndex || k < 0) continue;
            Log("error Model::SetUFromNodeMap not defined for current dimension");
        }
        break;
    }
    return 1;
}

int Model::ApplyBoundaryConditions()
{
    CMekonData& model = *m_pModel;
    model.m_EquationCursor = 0;
    if (OutputVariables* out = model.m_pOutputVariables.get()) out->ClearRegisters();
    model.m_AutoIDNodes.clear();
    // The constraint rows of the right-hand side hold exactly what the conditions write.
    const auto nE = static_cast<std::size_t>(model.m_TotalDofs);
    for (std::size_t r = nE; r < model.m_RightHandSide.size(); ++r) model.m_RightHandSide[r] = 0.0;

    int mismatched = 0;
    for (auto& [name, bc] : model.m_BoundaryConditions) {
        // The function conditions (one per constrained cell) without the virtual calls, their
        // element looked up once for the count and the equation.
        BCFunction* function = typeid(*bc) == typeid(BCFunction) ? static_cast<BCFunction*>(bc.get()) : nullptr;
        const int equations = function ? function->BCFunction::GetNumEquations() : bc->GetNumEquations();
        const int before = model.m_EquationCursor;
        // The type's word as the table keeps it (measured once, when the type registered).
        const ConditionType* kind = ConditionTypes::ByCode(bc->m_Type);
        const std::string_view typeWord = kind ? kind->word : std::string_view("?");
        const char* type = typeWord.data();
        Element* element = nullptr;
        model.BeginTripletShare(function ? function->CountForApply(element) : bc->GetNumTriplets(), typeWord, -1,
                                bc->m_Name);
        if (function) function->ApplyCounted(element);
        else bc->Apply();
        if (model.EndTripletShare() != 0) ++mismatched;
        const int added = model.m_EquationCursor - before;
        if (added != equations) {
            Log(korvo::Format("ERROR: %s %s announced %d constraint equations but added %d\n", type, name.c_str(),
                              equations, added));
            ++mismatched;
        }
    }
    // The permeability terms are what the count left after the elements and conditions (each
    // of which kept its word, or the pass stops below): counting them again would walk every
    // edge and cell once more.
    model.BeginTripletShare(model.m_StiffnessEntries - model.TripletCount(), "Permeability", -1, "terms");
    model.AddPermeabilityTriplets();
    if (model.EndTripletShare() != 0) ++mismatched;

    bool countsDiffer = false;
    if (model.m_EquationCursor != model.m_ConstraintEquations) {
        Log("ERROR: numConstraints does not match iConstraint\n");
        countsDiffer = true;
    }
    if (model.TripletCount() != model.m_StiffnessEntries) {
        Log("ERROR: numTriplets does not match iTriplet\n");
        countsDiffer = true;
    }
    // A system whose rows or entries do not match their counts would solve for something
    // other than the model: the pass stops here.
    if (mismatched > 0 || countsDiffer)
        return Stopped("The step's system is refused: its matrix entries or constraint equations do not match "
                       "their counts (see the ERROR lines above).\n");
    return 1;
}

namespace {

// Whether a node of the model's elastic elements (all but Cell2D cells, whose forces come from
// their edges) stands away from its initial place, in any of the model's components.
bool StartsStrained(const CMekonData& model)
{
    const int d = std::clamp(model.m_DofsPerNode, 1, 3);
    for (const auto& [id, element] : model.m_Elements) {
        if (IsOfType<Cell2D>(*element)) continue;
        for (int nodeId : element->m_NodeIDs) {
            const Node* node = model.FindNode(nodeId);
            if (!node) continue;
            for (int p = 0; p < d; ++p)
                if (node->m_Current[p] != node->m_Initial[p]) return true;
        }
    }
    return false;
}

}  // namespace

int Model::AssembleRightHandSide()
{
    CMekonData& model = *m_pModel;
    const auto nE = static_cast<std::size_t>(model.m_TotalDofs);
    std::vector<double>& rhs = model.m_RightHandSide;
    if (rhs.size() < nE) return Stopped("The right-hand side of the step is smaller than its node equations.\n");
    if (model.m_FirstStep) {
        // A run that goes on from a saved state (a stopped or restart model, its step counter
        // above 0) starts where the elastic elements are strained: their forces belong in its
        // first right-hand side as they did in the run that saved it (without them the tissue
        // jumped as if unstrained). So does a model that starts strained, a node away from its
        // initial place (a truss written longer than its initial length): its elements pull
        // from the first step, not one step late. A model at its initial state has none to add.
        const bool resumed = model.m_Controls.m_ActiveStep > 0;
        const bool continued = resumed || StartsStrained(model);
        if (continued) {
            CMekonData::ZeroVector(model.m_ElasticForces, nE);
            for (auto& [id, element] : model.m_Elements)
                if (!IsOfType<Cell2D>(*element)) element->SetElasticForce();
            // So do the forces of the Maxwell branches its file keeps, added element by element
            // as the step before added them.
            CMekonData::ZeroVector(model.m_MaxwellForces, nE);
            int branches = 0, kept = 0;
            for (auto& [id, element] : model.m_Elements) {
                if (IsOfType<Cell2D>(*element)) continue;
                const std::vector<double>* history = MaxwellHistory(*element);
                if (!history) continue;
                if (element->GetMaxwellModulus() != 0.0 && element->GetMaxwellViscosity() != 0.0) ++branches;
                if (history->empty()) continue;
                ++kept;
                element->AddVectorToGlobal(*history, model.m_MaxwellForces);
            }
            // A file of an earlier version keeps no history: the branches start again at zero.
            if (resumed && branches > 0 && kept == 0)
                Log(korvo::Format("WARNING The model's file keeps no Maxwell force history for its %d visco-elastic "
                                  "element%s (a file written before the histories were kept): their Maxwell branches "
                                  "start again at zero, and the run can go elsewhere than the run that saved it.\n",
                                  branches, branches == 1 ? "" : "s"));
        }
        for (std::size_t i = 0; i < nE; ++i)
            rhs[i] = At(model.m_TonusForces, i) + At(model.m_BodyForces, i) -
                     (continued ? At(model.m_ElasticForces, i) : 0.0) - (continued ? At(model.m_MaxwellForces, i) : 0.0);
        const bool* screen = model.m_Controls.m_ScreenOutput;
        if (screen[kScreenFull] || screen[kScreenForces]) WriteNodePairFile(model, "_dF.csv", rhs);
    } else {
        const std::vector<double>* parts[] = {&model.m_TonusForces, &model.m_BodyForces, &model.m_ElasticForces,
                                              &model.m_MaxwellForces};
        std::size_t full = nE;   // rows every force vector holds
        for (const std::vector<double>* v : parts) full = std::min(full, v->size());
        const double* t = model.m_TonusForces.data();
        const double* b = model.m_BodyForces.data();
        const double* e = model.m_ElasticForces.data();
        const double* m = model.m_MaxwellForces.data();
        double* r = rhs.data();
        // Two rows at a time, each lane ((t + b) - e) - m as the rows one by one.
        std::size_t i = 0;
        for (; i + 2 <= full; i += 2) {
            const __m128d sum = _mm_add_pd(_mm_loadu_pd(t + i), _mm_loadu_pd(b + i));
            _mm_storeu_pd(r + i, _mm_sub_pd(_mm_sub_pd(sum, _mm_loadu_pd(e + i)), _mm_loadu_pd(m + i)));
        }
        for (; i < nE; ++i)
            rhs[i] = At(model.m_TonusForces, i) + At(model.m_BodyForces, i) - At(model.m_ElasticForces, i) -
                     At(model.m_MaxwellForces, i);
    }
    return 1;
}

int Model::SolveStep()
{
    CMekonData& model = *m_pModel;
    int result = 1;
    if (model.m_Controls.m_Solver == 4)
        result = SolveUmfPack();
    else if (model.m_Controls.m_Solver == 5)
        result = BypassSolve();
    // Other solver names are refused before the run starts.
    if (!result) return 0;
    const bool* screen = model.m_Controls.m_ScreenOutput;
    if (screen[kScreenFull] || screen[kScreenIncrements]) WriteNodePairFile(model, "_du.csv", model.m_StepDisplacements);
    return 1;
}

int Model::SolveUmfPack()
{
    CMekonData& model = *m_pModel;
    const int nE = model.m_TotalDofs;
    const int nC = model.m_ConstraintEquations;
    const int n = nE + nC;
    const int nz = model.m_StiffnessEntries;
    if (nz > model.m_TripletCapacity || n > static_cast<int>(model.m_RightHandSide.size()) ||
        n > static_cast<int>(model.m_Solution.size()))
        return Stop("The step's system was not sized before the solve.\n");
    // A system without one entry has nothing to solve for: the model holds no element that
    // takes part in the mechanics, which a solver would only report as a size it cannot take.
    if (nz == 0 && n > 0)
        return Stop(korvo::Format("The step's system has no stiffness at all (%d equations, no matrix entries): no "
                                  "element or condition of the model adds any (CellPE2D cells, cell groups and super "
                                  "cells take no part in the mechanics; a material whose constants are all 0 adds "
                                  "none).\n",
                                  n));
    model.ZeroTripletsAfterCursor();
    double residual = 0.0;
    // The cells' drags as block runs: written into the arrays only when the pattern is new.
    if (!m_StepSystem.SolveTriplets(n, nz, model.m_TripletRows.data(), model.m_TripletCols.data(),
                                    model.m_TripletValues.data(), model.m_RightHandSide.data(), model.m_Solution.data(),
                                    residual, model.BlockRuns()))
        return Stop(m_StepSystem.Error() + (m_StepSystem.FailedAsSingular() ? DescribeSingularity() : std::string()));
    model.m_ResidualLimit = residual;
    if (residual > 0.1) Log(korvo::Format("maxnorm of residual = %f\n", residual));
    CMekonData::ResizeVector(model.m_StepDisplacements, static_cast<std::size_t>(nE));
    for (int i = 0; i < nE; ++i)
        model.m_StepDisplacements[static_cast<std::size_t>(i)] = model.m_Solution[static_cast<std::size_t>(i)];
    if (model.m_Multipliers.size() < static_cast<std::size_t>(nC)) model.m_Multipliers.resize(static_cast<std::size_t>(nC), 0.0);
    for (int j = 0; j < nC; ++j)
        model.m_Multipliers[static_cast<std::size_t>(j)] = model.m_Solution[static_cast<std::size_t>(nE + j)];
    return 1;
}

namespace {

// Trusses that have shortened to a twentieth of their initial length or less. A truss under a
// tonus with no elastic or Maxwell modulus to resist it shortens without end, and once its two
// nodes all but meet, the elements at them no longer hold them apart: the step is then
// singular because of the model's own numbers, not because of its conditions.
std::string DescribeVanishedTrusses(const CMekonData& model)
{
    std::string listed;
    int count = 0;
    bool unresisted = false;
    for (const auto& [id, element] : model.m_Elements) {
        const auto* truss = dynamic_cast<const Truss*>(element.get());
        if (!truss || truss->m_NodeIDs.size() < 2) continue;
        const Node* a = model.FindNode(truss->m_NodeIDs[0]);
        const Node* b = model.FindNode(truss->m_NodeIDs[1]);
        if (!a || !b) continue;
        auto length = [](const double* p, const double* q) { return std::hypot(p[0] - q[0], p[1] - q[1]); };
        const double now = length(a->m_Current, b->m_Current), initial = length(a->m_Initial, b->m_Initial);
        if (!(initial > 0.0) || now > initial / 20.0) continue;
        const auto found = model.m_Materials.find(truss->m_MaterialName);
        const auto* material =
            found == model.m_Materials.end() ? nullptr : dynamic_cast<const TrussMaterial*>(found->second.get());
        const bool free = material && material->m_Tonus > 0.0 && material->m_ElasticModulus == 0.0 &&
                          material->m_MaxwellModulus == 0.0;
        unresisted = unresisted || free;
        if (++count > 5) continue;
        listed += korvo::Format("%s %d (\"%s\", nodes %d and %d: %.3g of its initial %.3g%s)", count > 1 ? "," : "", id,
                                truss->m_MaterialName.c_str(), a->m_ID, b->m_ID, now, initial,
                                free ? korvo::Format(", a tonus of %g and no elastic or Maxwell modulus", material->m_Tonus).c_str()
                                     : "");
    }
    if (count == 0) return std::string();
    std::string text = korvo::Format("Trusses shortened to nothing:%s%s.", listed.c_str(),
                                     count > 5 ? korvo::Format(" and %d more", count - 5).c_str() : "");
    text += unresisted ? " A tonus that no modulus resists shortens a truss until its nodes meet and the elements at "
                         "them hold nothing apart: the model's own numbers, not its conditions, make the step singular "
                         "(an elastic or Maxwell modulus on that material keeps the truss).\n"
                       : " Elements whose nodes meet hold nothing apart.\n";
    return text;
}

// The parts of the model that no element joins to each other: its nodes grouped by the
// elements (and periodic images) that tie them. For each node listed, the part it lies in when
// that is smaller than the model's largest part, with the cells of that part: a piece cut off from
// the rest (a cell pinched off by a neighbour exchange whose edge had the outside past both
// ends, a tissue generated in pieces) has nothing holding it unless a condition of its own does,
// and the zero pivots of its nodes say only that.
std::string DescribeLooseParts(const CMekonData& model, const std::vector<int>& nodes)
{
    std::map<int, int> parent;
    std::function<int(int)> root = [&](int n) {
        auto it = parent.find(n);
        if (it == parent.end()) return parent[n] = n;
        if (it->second == n) return n;
        return it->second = root(it->second);
    };
    auto join = [&](int a, int b) { parent[root(a)] = root(b); };
    for (const auto& [id, node] : model.m_Nodes) {
        root(id);
        for (int buddy : node->m_PeriodicBuddies)
            if (model.FindNode(buddy)) join(id, buddy);
    }
    for (const auto& [id, element] : model.m_Elements)
        for (std::size_t k = 1; k < element->m_NodeIDs.size(); ++k)
            join(element->m_NodeIDs[0], element->m_NodeIDs[k]);
    std::map<int, int> partSizes;   // root -> nodes
    for (const auto& [id, node] : model.m_Nodes) ++partSizes[root(id)];
    if (partSizes.size() < 2) return std::string();
    // The largest part is the model itself (a tissue tied to a rigid circle by the strings of a
    // condition is a part apart from the circle's centre): only the smaller parts are loose.
    int largest = 0;
    for (const auto& [part, size] : partSizes) largest = std::max(largest, size);
    int allCells = 0;
    for (const auto& [id, element] : model.m_Elements)
        if (dynamic_cast<const Cell2D*>(element.get()) && !element->m_NodeIDs.empty()) ++allCells;
    std::string text;
    std::set<int> told;
    for (int node : nodes) {
        if (!model.FindNode(node)) continue;
        const int part = root(node);
        if (partSizes[part] >= largest || !told.insert(part).second || told.size() > 3) continue;
        std::vector<int> cells;
        for (const auto& [id, element] : model.m_Elements)
            if (dynamic_cast<const Cell2D*>(element.get()) && !element->m_NodeIDs.empty() &&
                root(element->m_NodeIDs[0]) == part)
                cells.push_back(id);
        std::string list;
        for (std::size_t k = 0; k < cells.size() && k < 5; ++k) list += korvo::Format("%s%d", k ? ", " : "", cells[k]);
        if (cells.size() > 5) list += korvo::Format(" and %zu more", cells.size() - 5);
        text += korvo::Format("Node %d lies in a part of the model that no element joins to the rest (the model is in "
                              "%zu parts): %d node%s",
                              node, partSizes.size(), partSizes[part], partSizes[part] == 1 ? "" : "s");
        if (!cells.empty())
            text += korvo::Format(" and cell%s %s (%zu of the %d cells)", cells.size() == 1 ? "" : "s", list.c_str(),
                                  cells.size(), allCells);
        text += ". Nothing holds such a part unless a condition of its own does: a cell parted from the tissue by a "
                "pinch-off (a neighbour exchange of an edge between two cells with the outside past both its ends) "
                "floats free.\n";
    }
    return text;
}

}  // namespace

// What the model holds that can make its step singular: the kinds of its conditions with their
// constraint equations, and the equations at which the factorisation met zero pivots.
std::string Model::DescribeSingularity() const
{
    const CMekonData& model = *m_pModel;
    struct Kind {
        int conditions = 0, equations = 0, cellConstraints = 0;
    };
    std::map<std::string, Kind> kinds;
    for (const auto& [name, bc] : model.m_BoundaryConditions) {
        Kind& k = kinds[BoundaryCondition::TypeWord(bc->m_Type)];
        ++k.conditions;
        k.equations += bc->GetNumEquations();
        if (const auto* f = dynamic_cast<const BCFunction*>(bc.get()); f && f->m_ElementConstraint) ++k.cellConstraints;
    }
    std::string text = "The model's conditions:";
    if (kinds.empty()) text += " none";
    for (const auto& [word, k] : kinds) {
        text += korvo::Format(" %s %d (%d constraint equation%s", word.c_str(), k.conditions, k.equations,
                              k.equations == 1 ? "" : "s");
        if (k.cellConstraints > 0)
            text += korvo::Format(", %d of them the elements' own area, volume or length constraints", k.cellConstraints);
        text += ");";
    }
    if (text.back() == ';') text.back() = '.';
    else text += '.';
    text += "\n";
    if (const std::vector<std::string> zero = ZeroViscosityMaterials(model); !zero.empty()) {
        text += "Materials of zero viscosity (their elements add nothing to the system):";
        for (std::size_t k = 0; k < zero.size(); ++k) text += (k ? ", \"" : " \"") + zero[k] + "\"";
        text += ".\n";
    }
    int tetras = 0;
    for (const auto& [id, element] : model.m_Elements)
        if (const auto* tetra = dynamic_cast<const Tetra*>(element.get()); tetra && !tetra->m_SubElement) ++tetras;
    if (tetras > 0)
        text += korvo::Format("The model's %d Tetra element%s carry no stiffness.\n", tetras, tetras == 1 ? "" : "s");
    text += DescribeVanishedTrusses(model);
    const std::vector<int>& pivots = m_StepSystem.NullPivotEquations();
    if (!pivots.empty()) {
        const int nE = model.m_TotalDofs;
        const int dofs = std::max(1, model.m_DofsPerNode);
        text += "Zero pivots at:";
        const std::size_t shown = std::min<std::size_t>(pivots.size(), 10);
        int constraintRows = 0;
        for (int e : pivots) constraintRows += e >= nE;
        for (std::size_t i = 0; i < shown; ++i) {
            const int e = pivots[i];
            if (e < nE) {
                const auto it = model.m_NodeIndexTable.find(e / dofs);
                const int id = it != model.m_NodeIndexTable.end() ? it->second : -1;
                text += korvo::Format(" node %d (%c)", id, "xyz"[std::min(e % dofs, 2)]);
            } else {
                // The conditions number their rows in the order of the condition map.
                int row = nE;
                std::string owner = "?";
                for (const auto& [name, bc] : model.m_BoundaryConditions) {
                    const int count = bc->GetNumEquations();
                    if (e < row + count) {
                        owner = name;
                        break;
                    }
                    row += count;
                }
                text += korvo::Format(" constraint row %d (condition %s)", e - nE, owner.c_str());
            }
            text += i + 1 < shown ? "," : "";
        }
        if (pivots.size() > shown) text += korvo::Format(" and %d more", static_cast<int>(pivots.size() - shown));
        text += ".";
        if (constraintRows > 0)
            text += " Zero pivots on constraint rows point to redundant constraints.";
        text += "\n";
        std::vector<int> pivotNodes;
        for (int e : pivots) {
            if (e >= nE) continue;
            const auto it = model.m_NodeIndexTable.find(e / dofs);
            if (it != model.m_NodeIndexTable.end()) pivotNodes.push_back(it->second);
        }
        text += DescribeLooseParts(model, pivotNodes);
    }
    return text;
}

int Model::BypassSolve()
{
    CMekonData& model = *m_pModel;
    CMekonData::ZeroVector(model.m_StepDisplacements, static_cast<std::size_t>(model.m_TotalDofs));
    const auto nC = static_cast<std::size_t>(model.m_ConstraintEquations);
    for (std::size_t j = 0; j < nC && j < model.m_Multipliers.size(); ++j) model.m_Multipliers[j] = 0.0;
    return 1;
}

int Model::ReassembleSystem()
{
    CMekonData& model = *m_pModel;
    model.m_CurrentStep = model.GetTimeStep();
    if (!SetUFromNodeMap()) return 0;
    UpdateElementGeometry();
    CountTriplets();
    CountConstraintEquations();
    AllocateSystem();
    return ZeroStepVectors() && AssembleStiffness() && ApplyBoundaryConditions() && AssembleRightHandSide() ? 1 : 0;
}
