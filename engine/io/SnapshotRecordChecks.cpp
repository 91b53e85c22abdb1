#include "engine/io/SnapshotRecordChecks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/boundary/BCFrictionForce.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

// A count of steps one more step must not overflow.
constexpr int kMostCount = INT_MAX - 1;

// The diagonal of the box around the model's nodes; 0 without nodes.
double Extent(const CMekonData& model)
{
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    for (const auto& [id, node] : model.m_Nodes) {
        for (int k = 0; k < 3; ++k) {
            const double v = node->m_Current[k];
            if (!std::isfinite(v)) continue;
            lo[k] = any ? std::min(lo[k], v) : v;
            hi[k] = any ? std::max(hi[k], v) : v;
        }
        any = true;
    }
    return any ? std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) : 0.0;
}

// A cell id an exchange memory may hold: none (-1), the outside (kNoCell and above; for a
// node-based Cell also its medium, `medium`) or a cell.
bool NamesACellOrNone(const CMekonData& model, int id, int medium = -1)
{
    return id == -1 || id == medium || id >= CSEdge::kNoCell || model.FindElement(id) != nullptr;
}

class Checker {
public:
    Checker(CMekonData& model, ModelFileInput& in) : m_model(model), m_in(in)
    {
        // Longer than any length of the tissue: a thousand times its extent (a tissue grows, but
        // not a thousandfold between two snapshots); without nodes, no bound but finiteness.
        const double extent = Extent(model);
        m_longest = extent > 0.0 ? 1000.0 * extent : HUGE_VAL;
    }

    bool Refuse(int line, const std::string& what)
    {
        m_in.FailAt(line, what);
        return false;
    }
    void Warn(int line, const std::string& what)
    {
        MessageLog::Instance()->Write("WARNING " + m_in.FileName() + ": line " + std::to_string(line) + ": " + what + "\n");
    }

    // "" when `length` is 0 (none) or a length the tissue can have.
    std::string LengthFault(const char* key, double length) const
    {
        if (length == 0.0 || (std::isfinite(length) && length > 0.0 && length <= m_longest)) return {};
        return korvo::Format("%s %.17g is no length: 0 for none, else a positive length of at most %.6g (a thousand "
                             "times the model's extent)",
                             key, length, m_longest);
    }
    // False (refused) for a hold step below -1; one past the ActiveStep is taken at it, said.
    bool HoldStep(int line, const std::string& what, const char* key, int& step)
    {
        if (step < -1)
            return Refuse(line, korvo::Format("%s: %s %d is below -1 (-1: no hold; else the step the hold began)",
                                              what.c_str(), key, step));
        const int active = m_model.m_Controls.m_ActiveStep;
        if (step > active) {
            Warn(line, korvo::Format("%s: %s %d is past the model's ActiveStep %d; the hold is taken to begin at "
                                     "step %d",
                                     what.c_str(), key, step, active, active));
            step = active;
        }
        return true;
    }
    bool Count(int line, const std::string& what, const char* key, int count)
    {
        if (count >= 0 && count <= kMostCount) return true;
        return Refuse(line, korvo::Format("%s: %s %d is no count (0 to %d)", what.c_str(), key, count, kMostCount));
    }
    bool Phase(int line, const std::string& what, int phase, int steps)
    {
        if (phase < -1 || phase > 3)
            return Refuse(line, korvo::Format("%s: MitosisPhase %d is no phase (-1 none, 0 shrink, 1 divide, 2 regrow, "
                                              "3 grow)",
                                              what.c_str(), phase));
        if (steps < 0 || steps > kMostCount)
            return Refuse(line, korvo::Format("%s: the MitosisPhase step count %d is no count (0 to %d)", what.c_str(),
                                              steps, kMostCount));
        return true;
    }
    bool BirthTime(int line, const std::string& what, double& time)
    {
        const double now = m_model.m_Controls.m_ActiveTime;
        // The time a snapshot is written at keeps 15 digits: a cell born in its last step may
        // read as born a rounding later.
        const double slack = 1e-9 * std::max(1.0, std::fabs(now));
        // 0 is a cell of the start, whatever the model's time.
        if (time != 0.0 && time > now + slack) {
            Warn(line, korvo::Format("%s: BirthTime %.17g is past the model's time %.17g; the cell is taken to be born "
                                     "now",
                                     what.c_str(), time, now));
            time = now;
        }
        return true;
    }
    // Cell ids of an exchange memory naming no cell are dropped, said.
    void CellsBefore(int line, const std::string& what, const char* key, int (&cells)[2], int medium = -1)
    {
        for (const int id : cells) {
            if (NamesACellOrNone(m_model, id, medium)) continue;
            Warn(line, korvo::Format("%s: %s names cell %d, which the model does not have; the memory of the "
                                     "exchange is dropped",
                                     what.c_str(), key, id));
            cells[0] = cells[1] = -1;
            return;
        }
    }
    double Longest() const { return m_longest; }

private:
    CMekonData& m_model;
    ModelFileInput& m_in;
    double m_longest = HUGE_VAL;
};

int LineOf(const std::unordered_map<int, int>& lines, int id)
{
    const auto it = lines.find(id);
    return it != lines.end() ? it->second : 0;
}

bool CheckEdges(CMekonData& model, Checker& check, const std::unordered_map<int, int>& edgeLines)
{
    for (auto& [id, base] : model.m_Edges) {
        auto* edge = dynamic_cast<CSEdge2DA*>(base.get());
        if (!edge) continue;
        const int line = LineOf(edgeLines, id);
        const std::string what = "edge " + std::to_string(id);
        if (!check.HoldStep(line, what, "HeldSinceStep", edge->m_HeldSinceStep)) return false;
        if (std::string fault = check.LengthFault("LengthAfterExchange", edge->m_LengthAfterExchange); !fault.empty())
            return check.Refuse(line, what + ": " + fault);
        check.CellsBefore(line, what, "CellsBeforeExchange", edge->m_CellsBeforeExchange);
        if (!check.Count(line, what, "ExchangesInRun", edge->m_ExchangesInRun) ||
            !check.Count(line, what, "FlipBacksInRun", edge->m_FlipBacksInRun))
            return false;
        for (const auto& [key, length] : {std::pair{"LamellipodStartLength", edge->m_LamellipodStartLength},
                                          std::pair{"DivisionStartLength", edge->m_DivisionStartLength}})
            if (std::string fault = check.LengthFault(key, length); !fault.empty())
                return check.Refuse(line, what + ": " + fault);
    }
    return true;
}

bool CheckCell(Checker& check, Cell& cell, int line)
{
    const std::string what = "Cell " + std::to_string(cell.m_ID);
    if (!check.Phase(line, what, cell.m_DivisionState, cell.m_DivisionCounter)) return false;
    if (!check.Count(line, what, "RandomSteps", cell.m_RandomCountdown)) return false;
    check.BirthTime(line, what, cell.m_BirthTime);
    for (auto it = cell.m_EdgeExchanges.begin(); it != cell.m_EdgeExchanges.end();) {
        Cell::EdgeExchange& e = it->second;
        const int at = e.line > 0 ? e.line : line;
        const std::string side =
            what + korvo::Format(": the EdgeExchanges line of nodes %d and %d", it->first.first, it->first.second);
        if (!check.Count(at, side, "Exchanges", e.exchanges)) return false;
        if (std::string fault = check.LengthFault("Length", e.length); !fault.empty()) return check.Refuse(at, side + ": " + fault);
        if (!check.HoldStep(at, side, "HeldSince", e.heldSince)) return false;
        check.CellsBefore(at, side, "CellsBefore", e.cellsBefore, Cell::kMedium);
        // A line of nodes that are no side of the cell (any more) is kept as it is: a run keeps
        // the memory of a side its cell has since given up, and a run going on from its
        // snapshot must keep it as the whole run does.
        ++it;
    }
    return true;
}

bool CheckElements(CMekonData& model, Checker& check, const std::unordered_map<int, int>& elementLines)
{
    for (auto& [id, element] : model.m_Elements) {
        const int line = LineOf(elementLines, id);
        if (auto* cell = dynamic_cast<Cell2D*>(element.get())) {
            const std::string what = "Cell2D " + std::to_string(id);
            if (!check.Phase(line, what, cell->m_MitosisPhase, cell->m_MitosisPhaseSteps)) return false;
            check.BirthTime(line, what, cell->m_BirthTime);
        } else if (auto* node = dynamic_cast<Cell*>(element.get())) {
            if (!CheckCell(check, *node, line)) return false;
        }
    }
    return true;
}

bool CheckFriction(CMekonData& model, Checker& check)
{
    for (const auto& [name, condition] : model.m_BoundaryConditions) {
        const auto* friction = dynamic_cast<const BCFrictionForce*>(condition.get());
        if (!friction || !friction->m_HasReadIncrements) continue;
        for (const Vector3& d : friction->m_ReadIncrements)
            for (int axis = 0; axis < 3; ++axis)
                if (!(std::fabs(d[axis]) <= check.Longest()))
                    return check.Refuse(friction->m_ReadIncrementsLine,
                                        korvo::Format("friction condition %s: the LastIncrements component %.17g is "
                                                      "larger than any step of a node (at most %.6g, a thousand times "
                                                      "the model's extent)",
                                                      name.c_str(), d[axis], check.Longest()));
    }
    return true;
}

}  // namespace

namespace {

// The step table holds one row a step from step 0 (a contact violation's output adds rows within
// a step): no more of them give one time than steps up to the model's own. A count past that
// names no row of the table and would pass the largest int as the run counts on.
bool CheckControls(const CMekonData& model, Checker& check)
{
    const ControlParameters& c = model.m_Controls;
    if (c.m_StepTableRowsAtTime <= 1 || c.m_ActiveStep < 0 || c.m_OutputOnViolation) return true;
    const long long most = static_cast<long long>(c.m_ActiveStep) + 1;
    if (c.m_StepTableRowsAtTime <= most) return true;
    return check.Refuse(c.m_StepTableRowsAtTimeLine,
                        korvo::Format("StepTableRowsAtTime %d is more rows of one time than the step table holds at "
                                      "ActiveStep %d (one row a step from step 0: at most %lld)",
                                      c.m_StepTableRowsAtTime, c.m_ActiveStep, most));
}

}  // namespace

bool CheckSnapshotRecords(CMekonData& model, ModelFileInput& in, const std::unordered_map<int, int>& edgeLines,
                          const std::unordered_map<int, int>& elementLines)
{
    Checker check(model, in);
    return CheckControls(model, check) && CheckEdges(model, check, edgeLines) &&
           CheckElements(model, check, elementLines) && CheckFriction(model, check);
}
