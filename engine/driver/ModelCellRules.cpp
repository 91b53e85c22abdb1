#include <algorithm>
#include <cmath>
#include <queue>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/boundary/BCCustom.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/boundary/Protrusion.h"
#include "engine/driver/Model.h"
#include "engine/driver/ProtrusionBuilder.h"
#include "engine/driver/StepCount.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/io/ControlParameters.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "foundation/EngineUtil.h"
#include "platform/CrtRandom.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"
#include "platform/Vector2.h"

// The cell rules of the run controls, applied once per solve pass by the topology changes
// (ProcessTopologyChanges) in a fixed order. A rule that marks cells runs before the cells'
// own behaviours, which carry the marks out; the rest act on the tissue as the behaviours
// left it.
//
// The population rules choose the cells of largest weight. Weights only ever drop to 0 once
// a cell is taken or rejected, so a heap gives the same picks as scanning for the largest
// weight (the first of equal ones) before every pick, without a scan per pick.

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// Largest positive weight first, the lowest index of equal weights first.
class LargestFirst {
public:
    explicit LargestFirst(const std::vector<double>& weights)
    {
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < weights.size(); ++i)
            if (weights[i] > 0.0) entries.push_back({weights[i], static_cast<int>(i)});
        m_Heap = Heap(Order(), std::move(entries));
    }
    // The index of the largest weight still in, taken out; -1 when none is left.
    int Take()
    {
        if (m_Heap.empty()) return -1;
        const int i = m_Heap.top().index;
        m_Heap.pop();
        return i;
    }
    // The largest weight still in (0 when none is left), left in.
    double Peek() const { return m_Heap.empty() ? 0.0 : m_Heap.top().weight; }

private:
    struct Entry {
        double weight;
        int index;
    };
    struct Order {
        bool operator()(const Entry& a, const Entry& b) const
        {
            return a.weight < b.weight || (a.weight == b.weight && a.index > b.index);
        }
    };
    using Heap = std::priority_queue<Entry, std::vector<Entry>, Order>;
    Heap m_Heap;
};

// The number of "Normal" cells the population rules work on: the population of the "Mitosis"
// record, counted in the tissue once, when it is still 0, and kept. Cells that leave the type
// later (boundary cells turned "Border2", migrating cells) do not shrink it.
double Population(CMekonData& model)
{
    double& p = model.m_Controls.m_Mitosis[0].m_Value2;
    if (!(p > 0.0)) p = static_cast<double>(model.CountCells(false, true, "Normal"));
    return p;
}

// --- Mitosis ---

constexpr double kBirthWeight = 1e10;   // cells of the initial model (birth time 0) first

double BirthTime(const Element& e)
{
    if (const auto* c = korvo::DownCast<const Cell2D>(&e)) return c->m_BirthTime;
    if (const auto* c = korvo::DownCast<const Cell>(&e)) return c->m_BirthTime;
    return 0.0;
}

double Area(const Element& e)
{
    if (const auto* c = korvo::DownCast<const Cell2D>(&e)) return c->m_Area;
    if (const auto* c = korvo::DownCast<const Cell>(&e)) return c->m_Area;
    return 0.0;
}

// "Largest": the cells of the earliest birth first, and among equal birth times the larger.
double LargestWeight(const Element& e) { return kBirthWeight / (BirthTime(e) + 1.0) + Area(e); }

int DivideState(const Element& e)
{
    if (const auto* c = korvo::DownCast<const Cell2D>(&e)) return c->m_MitosisPhase;
    if (const auto* c = korvo::DownCast<const Cell>(&e)) return c->m_DivisionState;
    return -1;
}

const std::string* CellTypeOf(const Element& e)
{
    if (const auto* c = korvo::DownCast<const Cell2D>(&e)) return &c->m_CellType;
    if (const auto* c = korvo::DownCast<const Cell>(&e)) return &c->m_CellType;
    return nullptr;
}

// The weight of a Cell2D by the rule's weight kind (0 Oldest, 1 Largest, 2 ExponentSided,
// 3 AspectRatio). A node-based Cell has no edge list nor ellipse of its own here: it is
// weighed as the largest, as the rules weigh it everywhere else.
double KindWeight(Element& e, int kind, double exponent)
{
    auto* cell = korvo::DownCast<Cell2D>(&e);
    if (!cell) return LargestWeight(e);
    switch (kind) {
    case 0: return cell->m_Age * EngineUtil().RandomUniform(0.95, 1.05);
    case 1: return LargestWeight(e);
    case 2: return std::exp(exponent * static_cast<double>(cell->m_Edges.size()));
    case 3: return cell->GetAspectRatio();
    default: return 0.0;
    }
}

// The candidates of one rule in id order with their weights.
struct Candidates {
    std::vector<Element*> cells;
    std::vector<double> weights;
    void Add(Element* e, double w)
    {
        cells.push_back(e);
        weights.push_back(w);
    }
};

// Draws of the weighted choice of "Mitosis": u uniform in [0, total] over the running sums of
// the weights as first built; the first candidate whose running sum exceeds u, the last when
// none does. The source gives only 32768 values of u, so a candidate of a small weight may be
// out of reach of every draw: once the draws keep missing, the reachable candidates are worked
// out (all 32768 values of u), and the picking ends when none of them is still in.
class WeightedDraws {
public:
    explicit WeightedDraws(const std::vector<double>& weights) : m_Sums(weights.size())
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < weights.size(); ++i) m_Sums[i] = sum += weights[i];
        m_Total = sum;
    }
    int Draw() const { return IndexOf(EngineUtil().RandomUniform(0.0, m_Total)); }
    // Whether any candidate that a draw can reach still has a positive weight. The reachable
    // ones are worked out at the first call; from then on Dropped keeps their count.
    bool AnyReachable(const std::vector<double>& weights)
    {
        if (m_Reachable.empty()) {
            m_Reachable.assign(m_Sums.size(), false);
            for (int k = 0; k <= korvo::kCrtRandMax; ++k)
                m_Reachable[static_cast<std::size_t>(
                    IndexOf(static_cast<double>(k) * m_Total / static_cast<double>(korvo::kCrtRandMax)))] = true;
            m_Left = 0;
            for (std::size_t i = 0; i < weights.size(); ++i)
                if (m_Reachable[i] && weights[i] > 0.0) ++m_Left;
        }
        return m_Left > 0;
    }
    // Candidate i's weight has just dropped from positive to 0.
    void Dropped(int i)
    {
        if (!m_Reachable.empty() && m_Reachable[static_cast<std::size_t>(i)]) --m_Left;
    }

private:
    int IndexOf(double u) const
    {
        const auto it = std::upper_bound(m_Sums.begin(), m_Sums.end(), u);
        return it == m_Sums.end() ? static_cast<int>(m_Sums.size()) - 1 : static_cast<int>(it - m_Sums.begin());
    }
    std::vector<double> m_Sums;
    double m_Total = 0.0;
    std::vector<bool> m_Reachable;
    long m_Left = 0;   // reachable candidates of positive weight, once m_Reachable is known
};

// The real cells next to a cell (across periodic sides too).
void AddNeighbours(const Element& e, std::unordered_set<int>& out)
{
    if (const auto* c = korvo::DownCast<const Cell2D>(&e))
        for (int id : c->GetNeighbourIDs(true)) out.insert(id);
    else if (const auto* c = korvo::DownCast<const Cell>(&e))
        for (int id : c->m_Neighbours)
            if (id != Cell::kMedium) out.insert(id);
}

class MitosisRuleRun {
public:
    MitosisRuleRun(Model& driver, int rule)
        : m_Driver(driver), m_Model(*driver.GetModel()), m_Controls(m_Model.m_Controls),
          m_Rule(m_Controls.m_Mitosis[rule]), m_Index(rule)
    {
    }

    int Apply()
    {
        if (m_Index == 0) m_Model.m_DivisionHistogram.assign(16, 0.0);
        if (m_Rule.m_Rate > 0.0) {
            const int k = Growth();
            FollowRegion();
            if (k > 0) {
                Candidates c = BuildCandidates();
                const std::vector<int> chosen = m_Index == 0 ? PickWithExclusion(c, k) : PickLargest(c, k);
                if (m_Index == 0) m_Model.RecordDivisionSides(chosen, m_Model.m_DivisionHistogram);
            }
        }
        if (m_Rule.m_HighAspectRatio) DivideHighAspectRatio();
        return 1;
    }

private:
    // Steps 3 and 4: the first count, the growth of the population in this pass and the
    // number of cells to choose now.
    int Growth()
    {
        MitosisRule& r = m_Rule;
        if (r.m_Value2 <= 0.0) {
            const int n = m_Model.CountCells(false, true, "Normal");
            r.m_Value2 = n;
            r.m_Value3 = n;
            if (OutputVariables* out = m_Model.m_pOutputVariables.get()) {
                r.m_Value4 = out->GetTotalEdgeLength();
                r.m_Value5 = out->GetTotalCellArea(true, "Normal");
            }
        }
        const double dt = m_Model.m_CurrentStep;
        const int kind = m_Index == 0 ? m_Controls.m_MitosisRateMode : 0;
        double growth = 0.0;
        if (kind == 2) growth = r.m_Rate * dt;
        else if (kind == 1) growth = r.m_Value2 * r.m_Rate * dt;
        else growth = m_Model.CalculateTauRatio() * r.m_Value2 * r.m_Rate * dt;
        // A ratio that cannot be formed adds nothing; a typed rate as large as 1e308 (whose
        // growth may even overflow) adds what the pass can divide at most, so that the kept
        // population stays a number the saved controls can hold and read back.
        r.m_Value2 += DueAmount(growth);
        // A shrinking population counts its divisions down as well (k below 0, none chosen);
        // the divisions so far stay within the int range, pass after pass.
        return TakeDue(r.m_Value2, r.m_Value3);
    }

    // Step 5: the region's left side follows a cell or a condition.
    void FollowRegion()
    {
        static const char* const kRuleNames[3] = {"Mitosis", "Mitosis2", "Mitosis3"};
        MitosisRule& r = m_Rule;
        if (r.m_RegionLeftAtCell) {
            if (const Element* cell = m_Model.FindElement(r.m_RegionLeftAtCellID))
                r.m_RegionValues[0] = cell->GetNodeCentroid().x;
            else
                Log(korvo::Format("WARNING: RegionLeftAtCell Cell in %s Control No Longer Exists\n\tLeft Region "
                                  "Location No Longer updating...\n",
                                  kRuleNames[m_Index]));
        }
        if (r.m_RegionLeftAtCustom) {
            const auto it = m_Model.m_BoundaryConditions.find(r.m_RegionLeftAtCustomName);
            const auto* custom = it == m_Model.m_BoundaryConditions.end()
                                     ? nullptr
                                     : dynamic_cast<const BCCustom*>(it->second.get());
            // The condition's moving front: the right side of its region.
            if (custom)
                r.m_RegionValues[0] = custom->m_RegionRight;
            else
                Log("WARNING: RegionLeftAtCustom BC in Mitosis Control No Longer Exists\n\tLeft Region Location No "
                    "Longer updating...\n");
        }
    }

    bool TypeExcludes(const Element& e) const
    {
        if (!m_Rule.m_CellTypeOn) return false;
        const std::string* type = CellTypeOf(e);
        return !type || *type != m_Rule.m_CellType;
    }

    int WeightKind() const { return m_Index == 0 ? m_Controls.m_MitosisDivisionOrder : m_Rule.m_DivisionOrder; }
    double Exponent() const
    {
        return m_Index == 0 ? m_Controls.m_MitosisDivisionExponent : m_Rule.m_DivisionExponent;
    }

    // Step 6. Only Cell and Cell2D elements are candidates: nothing else can divide.
    Candidates BuildCandidates()
    {
        Candidates c;
        const MitosisRule& r = m_Rule;
        const bool box = m_Controls.m_BoxRegion[m_Index];
        Vector2 centre, axes[2];
        double extents[2] = {0.0, 0.0};
        if (box) {
            // Centre, the two unit axes, the two half extents.
            const double* v = m_Controls.m_BoxRegionValues[m_Index];
            centre = Vector2(v[0], v[1]);
            axes[0] = Vector2(v[2], v[3]);
            axes[1] = Vector2(v[4], v[5]);
            extents[0] = v[6];
            extents[1] = v[7];
        }
        for (auto& [id, element] : m_Model.m_Elements) {
            Element* e = element.get();
            auto* cell2d = korvo::DownCast<Cell2D>(e);
            const bool nodeCell = korvo::DownCast<Cell>(e) != nullptr;
            if (!cell2d && !nodeCell) continue;
            if (r.m_Region) {
                const double* g = r.m_RegionValues;
                double w = 0.0;
                if (e->IsCentroidInRange(g[0], g[1], g[2], g[3]) && !TypeExcludes(*e)) {
                    if (m_Index == 0 || (m_Index == 1 && cell2d)) w = KindWeight(*e, WeightKind(), Exponent());
                    else w = LargestWeight(*e);
                    if (m_Index == 2 && cell2d) cell2d->m_RegionMark = 3;
                }
                c.Add(e, w);
            } else if (box) {
                c.Add(e, e->IsCentroidInBox(centre, axes, extents) ? LargestWeight(*e) : 0.0);
            } else if (nodeCell) {
                // Only "Mitosis" divides node-based cells outside a region or a box.
                if (m_Index == 0) c.Add(e, DivideState(*e) == -1 ? LargestWeight(*e) : 0.0);
            } else {
                double w = 0.0;
                if (!TypeExcludes(*e)) {
                    if (m_Index == 0) w = DivideState(*e) == -1 ? KindWeight(*e, WeightKind(), Exponent()) : 0.0;
                    else if (m_Index == 1) w = KindWeight(*e, WeightKind(), Exponent());
                    else w = DivideState(*e) == -1 ? LargestWeight(*e) : 0.0;
                }
                c.Add(e, w);
            }
        }
        return c;
    }

    void Mark(Element& e)
    {
        const int state = m_Rule.m_Value6 > 0 ? 0 : 1;
        if (auto* c = korvo::DownCast<Cell2D>(&e)) c->m_MitosisPhase = state;
        else if (auto* n = korvo::DownCast<Cell>(&e)) n->m_DivisionState = state;
        if (state == 1) m_Driver.m_Renumber = true;
    }

    // "Mitosis": random by weight (ExponentSided) or the largest weight; a pick next to a cell
    // chosen in this pass is rejected, so no two chosen cells are adjacent.
    std::vector<int> PickWithExclusion(Candidates& c, int k)
    {
        std::vector<int> chosen;
        std::vector<double>& w = c.weights;
        double total = 0.0;
        for (double x : w) total += x;
        if (total == 0.0) return chosen;
        std::unordered_set<int> blocked;
        WeightedDraws* draws = nullptr;
        auto consider = [&](int i) {
            Element& e = *c.cells[static_cast<std::size_t>(i)];
            // A pick whose weight is 0 (taken, rejected or never a candidate) is not marked.
            if (w[static_cast<std::size_t>(i)] <= 0.0) return;
            w[static_cast<std::size_t>(i)] = 0.0;
            if (draws) draws->Dropped(i);
            if (blocked.count(e.m_ID)) return;
            Mark(e);
            chosen.push_back(e.m_ID);
            AddNeighbours(e, blocked);
        };
        if (WeightKind() == 2) {
            WeightedDraws weighted(w);
            draws = &weighted;
            int misses = 0;
            while (static_cast<int>(chosen.size()) < k) {
                const int i = weighted.Draw();
                if (w[static_cast<std::size_t>(i)] > 0.0) {
                    misses = 0;
                    consider(i);
                    continue;
                }
                if (++misses % 64 == 0 && !weighted.AnyReachable(w)) break;
            }
        } else {
            LargestFirst order(w);
            while (static_cast<int>(chosen.size()) < k) {
                const int i = order.Take();
                if (i < 0) break;
                consider(i);
            }
        }
        return chosen;
    }

    // "Mitosis2" and "Mitosis3": at most k picks of the largest weight, no exclusion.
    std::vector<int> PickLargest(Candidates& c, int k)
    {
        std::vector<int> chosen;
        LargestFirst order(c.weights);
        for (int pick = 0; pick < k; ++pick) {
            const int i = order.Take();
            if (i < 0) break;
            Element& e = *c.cells[static_cast<std::size_t>(i)];
            c.weights[static_cast<std::size_t>(i)] = 0.0;
            Mark(e);
            chosen.push_back(e.m_ID);
        }
        return chosen;
    }

    // Step 9: "Mitosis" marks the first cell at or above the limit, the others every one.
    void DivideHighAspectRatio()
    {
        for (auto& [id, element] : m_Model.m_Elements) {
            auto* cell = korvo::DownCast<Cell2D>(element.get());
            if (!cell || TypeExcludes(*cell) || cell->m_MitosisPhase != -1) continue;
            if (cell->GetAspectRatio() >= m_Rule.m_AspectRatio) {
                cell->m_MitosisPhase = 1;
                m_Driver.m_Renumber = true;
                if (m_Index == 0) return;
            }
        }
    }

    Model& m_Driver;
    CMekonData& m_Model;
    ControlParameters& m_Controls;
    MitosisRule& m_Rule;
    int m_Index;
};

// Weighs every Cell2D of the model in the model's order, then hands up to `k` of them to
// `pick`, the heaviest first; a weight of 1e-8 or less ends the picking, as every later
// one would be no larger.
template <class Weight, class Pick>
void PickHeaviestCells(CMekonData& model, int k, Weight weight, Pick pick)
{
    std::vector<Cell2D*> cells;
    std::vector<double> weights;
    for (auto& [id, element] : model.m_Elements) {
        auto* cell = korvo::DownCast<Cell2D>(element.get());
        if (!cell) continue;
        const double w = weight(*cell);
        cells.push_back(cell);
        weights.push_back(w);
    }
    LargestFirst order(weights);
    const int picks = std::min<int>(k, static_cast<int>(cells.size()));
    for (int n = 0; n < picks; ++n) {
        if (order.Peek() <= 1e-8) break;
        pick(*cells[static_cast<std::size_t>(order.Take())]);
    }
}

}  // namespace

std::string Model::CellRulesRefusal() const
{
    if (!m_pModel) return "";
    const ControlParameters& c = m_pModel->m_Controls;
    if (c.m_Detach) {
        // The trusses of a detaching strip are made during the run with these materials; a
        // truss whose material the model lacks would carry no force, unnoticed.
        std::string lacking;
        for (const char* name : {"TRTop", "TRBot", "TRSide", "TRInt"})
            if (!m_pModel->m_Materials.count(name)) lacking += std::string(lacking.empty() ? "" : ", ") + "\"" + name + "\"";
        if (!lacking.empty())
            return "\"VarnDetach\" makes its trusses of the materials \"TRTop\", \"TRBot\", \"TRSide\" and \"TRInt\": "
                   "the model has no material " +
                   lacking + ".\n";
    }
    return "";
}

int Model::ApplyCellRulesBeforeBehaviour()
{
    ApplyMitosis();
    ApplyMitosis2();
    ApplyMitosis3();
    ApplyContraction();
    return 0;
}

int Model::ApplyCellRulesAfterBehaviour()
{
    // In this order: lamellipodia of two-dimensional cells, the protrusion rules (removal of
    // the expired ones, then new ones), corner detachment, migration. The lamellipodia between
    // three-dimensional cells come later, once the boundary faces have exchanged.
    CreateLamellipodia();
    if (ApplyProtrusionRules() == -1) return -1;
    // A Rivet detachment adds a node: the equations are numbered again.
    if (m_pModel->m_Controls.m_Detach && m_pModel->CheckCornerDetachment() > 0) m_Renumber = true;
    MigrateCells();
    return 0;
}

int Model::ApplyMitosis() { return MitosisRuleRun(*this, 0).Apply(); }

int Model::ApplyMitosis2() { return MitosisRuleRun(*this, 1).Apply(); }

int Model::ApplyMitosis3() { return MitosisRuleRun(*this, 2).Apply(); }

int Model::ApplyContraction()
{
    CMekonData& model = *m_pModel;
    ControlParameters& c = model.m_Controls;
    const double rate = c.m_Contraction[0];
    if (!(rate > 0.0)) return 1;
    const double e = DueAmount(rate * Population(model) * model.m_CurrentStep);
    const int k = WholeDue(e + c.m_ContractionF + 0.5);
    c.m_ContractionF += e - k;
    if (k <= 0) return 1;

    const EngineUtil util;
    // The file's order of the values: rate, amplitude mean, amplitude spread, duration mean,
    // duration spread (kept as A, B, D, C, E).
    const double amplitude = c.m_Contraction[1], amplitudeSpread = c.m_Contraction[3];
    const double duration = c.m_Contraction[2], durationSpread = c.m_Contraction[4];
    PickHeaviestCells(
        model, k,
        [&](Cell2D& cell) {
            if (!(c.m_ContractionTypesOn && !util.ContainsName(c.m_ContractionTypes, cell.m_CellType)) &&
                !cell.m_Contracting)
                return 1e10 / (cell.m_PulseStart + 1.0) + util.RandomUniform(0.0, 10.0);
            return 0.0;
        },
        [&](Cell2D& cell) {
            cell.m_Contracting = true;
            cell.m_PulseActive = true;
            cell.m_PulseStart = c.m_ActiveTime;
            cell.m_PulseAmplitude = amplitude + util.RandomUniform(-amplitudeSpread, amplitudeSpread);
            cell.m_PulseDuration = duration + util.RandomUniform(-durationSpread, durationSpread);
            Log(korvo::Format("Cell %d Contracting\n", cell.m_ID));
        });
    return 1;
}

int Model::MigrateCells()
{
    CMekonData& model = *m_pModel;
    const ControlParameters& c = model.m_Controls;
    if (!c.m_Migration) return 1;
    const double target = c.m_MigrationValue * Population(model);
    std::vector<int> migrating;
    const int m = model.GetCell2DIDsOfType("Migrate", migrating);
    const double wanted = target - m;
    if (!(wanted >= 1.0)) return 1;
    const int k = wanted >= 2147483647.0 ? 2147483647 : static_cast<int>(wanted);

    const Vector2 centre = model.GetNodeBoxCenter();
    const double R = model.m_pOutputVariables ? model.m_pOutputVariables->GetAverageCellRadius() : 20.0;
    const EngineUtil util;
    PickHeaviestCells(
        model, k,
        [&](Cell2D& cell) {
            if (cell.m_CellType != "Migrate" && !cell.HasBoundaryNode() &&
                std::fabs(cell.GetNodeCentroid().x - centre.x) > 2.0 * R)
                return util.RandomUniform(1.0, 10.0);
            return 0.0;
        },
        [](Cell2D& cell) {
            cell.m_CellType = "Migrate";
            cell.SetColor(175, 200, 126);
        });
    return 1;
}

int Model::ApplyProtrusionRules()
{
    CMekonData& model = *m_pModel;
    const ProtrusionBuilder builder;
    builder.RemoveExpiredProtrusions(model);
    std::string reason;
    if (builder.CreateProtrusions(model, model.m_Controls.m_Protrusions, reason) == -1) {
        // The run stops here; what it wrote so far stays.
        m_StopReason = reason + "\n";
        return -1;
    }
    return 1;
}

int Model::RebuildCellProtrusionLists()
{
    CMekonData& model = *m_pModel;
    int added = 0;
    for (const auto& [id, protrusion] : model.m_Protrusions) {
        // The pull at the second end of an "Edge" site is a copy the rule keeps out of the
        // cell's list (both its nodes that end): listed, each such site would count twice
        // against the cell's limit after a run goes on from a snapshot, and the picks and the
        // draws would leave the whole run's.
        if (protrusion->m_Kind == Protrusion::kEdge && protrusion->m_Node1 == protrusion->m_Node2) continue;
        auto* cell = korvo::DownCast<Cell2D>(model.FindElement(protrusion->m_CellID));
        if (!cell || cell->FindProtrusionIndex(id) >= 0) continue;
        cell->m_ProtrusionIDs.push_back(id);
        ++added;
    }
    return added;
}
