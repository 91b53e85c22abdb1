// Random, directional and regional properties of the edges and cells of a tissue, set
// before a run: tonus and viscosity factors drawn at random, tonus scaled by direction, cell
// types drawn by weights, node jitter, thickness, vertical edge lengths, basal and apical
// marks and the radial division factor of cross-sections.

#include <cmath>
#include <string>

#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Quad.h"
#include "engine/elements/Tri.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "foundation/NormalDeviate.h"
#include "platform/Format.h"

namespace {

// The factors of RandomizeEdgeTonus and RandomizeCellViscosity: normal draws of mean m and
// deviation s, or log-normal draws whose own mean and deviation are m and s
// (sigma^2 = ln(s^2 / m^2 + 1), mu = ln m - sigma^2 / 2). Both streams start from one seed,
// its 32 bits with a zero upper half: a negative seed such as -3 seeds as 4294967293, not as
// its 64-bit sign extension.
class FactorDraws {
public:
    FactorDraws(int seed, double m, double s, bool logNormal)
        : m_Normal(m, s, static_cast<std::uint32_t>(seed)), m_Unit(0.0, 1.0, static_cast<std::uint32_t>(seed)),
          m_LogNormal(logNormal), m_Mean(m)
    {
        const double variance = std::log(s * s / (m * m) + 1.0);
        m_Mu = std::log(m) - variance / 2.0;
        m_Sigma = std::sqrt(variance);
    }

    double Next()
    {
        if (!m_LogNormal) return m_Normal.Next();
        const double z = m_Unit.Next();
        // Without spread the factor is the mean itself; exp(ln m) may miss it by a rounding.
        return m_Sigma == 0.0 ? m_Mean : std::exp(z * m_Sigma + m_Mu);
    }

private:
    NormalDeviate m_Normal, m_Unit;
    bool m_LogNormal;
    double m_Mean, m_Mu = 0.0, m_Sigma = 0.0;
};

// The new values of one operation on one log line.
class FactorLog {
public:
    void Add(double value) { m_Text += korvo::Format("%2f ", value); }
    ~FactorLog()
    {
        if (!m_Text.empty()) MessageLog::Instance()->Write(m_Text + "\n");
    }

private:
    std::string m_Text;
};

}  // namespace

void CMekonData::RandomizeEdgeTonus(int seed, double m, double s, bool logNormal)
{
    FactorDraws draws(seed, m, s, logNormal);
    FactorLog log;
    for (auto& [id, edge] : m_Edges) {
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e) continue;   // only the edges of 2D cells carry a tonus factor
        e->m_TonusAdjustFactor *= draws.Next();
        log.Add(e->m_TonusAdjustFactor);
    }
}

int CMekonData::RandomizeCellViscosity(int seed, double m, double s, bool logNormal)
{
    FactorDraws draws(seed, m, s, logNormal);
    FactorLog log;
    int drawn = 0;
    for (auto& [id, element] : m_Elements) {
        // Flat cells only: a Cell2DXYZ of a sheet in space writes no viscosity factor, so a
        // factor drawn for it would act in the run and be gone from the saved model.
        auto* cell = AsType<Cell2D>(element.get());
        if (!cell) continue;
        cell->m_ViscosityAdjustFactor *= draws.Next();
        log.Add(cell->m_ViscosityAdjustFactor);
        ++drawn;
    }
    return drawn;
}

void CMekonData::ScaleTonusNearDirection(double factor, double thetaDegrees, double maxAngle)
{
    const double theta = thetaDegrees * 3.14159265359 / 180.0;
    const Vector2 direction(std::cos(theta), std::sin(theta));
    // An edge drawn at exactly the largest angle belongs to the set, but its angle comes back
    // from the rounded direction and the arc cosine a few 1e-12 degrees over or under it, so
    // that edges at +10 and -10 degrees of a direction fell on different sides (and changed
    // sides between 90 and -90 degrees, one line). A billionth of a degree covers the rounding
    // and no angle a user types. A tolerance that is no number takes no edge.
    constexpr double kRoundingDegrees = 1e-9;
    FactorLog log;
    for (auto& [id, edge] : m_Edges) {
        auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
        if (!e) continue;
        // An edge of a sheet in space is judged in the sheet's plane: its shadow on x-y took the
        // edges of a tilted sheet at other angles than the same sheet level (an edge along the
        // direction, tilted 60 degrees about the diagonal, came out at 18 degrees).
        const auto* inSheet = dynamic_cast<const CSEdge2DXYZ*>(e);
        const double angle = inSheet ? inSheet->GetAngleToDirectionInSheet(direction) : e->GetAngleToDirection(direction);
        if (!(angle <= maxAngle + kRoundingDegrees)) continue;
        e->m_TonusAdjustFactor *= factor;
        log.Add(e->m_TonusAdjustFactor);
    }
}

int CMekonData::AssignRandomCellTypes(const double weights[3], const std::string names[3], const int colors[3][3])
{
    const EngineUtil util;
    const std::vector<double> w(weights, weights + 3);
    for (auto& [id, element] : m_Elements) {
        auto* cell = dynamic_cast<Cell2D*>(element.get());
        if (!cell) continue;
        int k = util.RandomWeightedIndex(w);
        // A draw on the very top of the range (one in 32768) falls to the last type whatever
        // its weight: a type the user gave no share would then turn up. The top belongs to
        // the last type that has a weight.
        if (!(w[static_cast<std::size_t>(k)] > 0.0))
            for (int j = 2; j >= 0; --j)
                if (w[static_cast<std::size_t>(j)] > 0.0) {
                    k = j;
                    break;
                }
        cell->SetColor(colors[k][0], colors[k][1], colors[k][2]);
        cell->m_CellType = names[k];
    }
    return 1;
}

void CMekonData::JitterNodes(double a)
{
    const EngineUtil util;
    util.RandomUniform(0.0, 1.0, true);   // seeds the source from the clock; the draw is not used
    for (auto& [id, node] : m_Nodes) {
        node->m_Current[0] += util.RandomUniform(-a, a);
        node->m_Current[1] += util.RandomUniform(-a, a);
    }
}

int CMekonData::SetElementThickness(double t)
{
    int set = 0;
    for (auto& [id, element] : m_Elements) {
        // Cell2DXYZ is a Cell2D; the node-based Cell is a class of its own.
        if (auto* cell2d = dynamic_cast<Cell2D*>(element.get())) cell2d->m_Thickness = t;
        else if (auto* cell = dynamic_cast<Cell*>(element.get())) cell->m_Thickness = t;
        else if (auto* quad = dynamic_cast<Quad*>(element.get())) quad->m_Thickness = t;
        else if (auto* tri = dynamic_cast<Tri*>(element.get())) tri->m_Thickness = t;
        else continue;
        ++set;
    }
    return set;
}

void CMekonData::SetVerticalEdgeLengths(double L, double maxAngle)
{
    for (auto& [id, edge] : m_Edges)
        if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get()); e && e->IsNearVertical(maxAngle)) e->SetLengthAboutMidpoint(L);
}

int CMekonData::MarkEdgesTowardsCell(int c)
{
    for (auto& [id, element] : m_Elements)
        if (auto* cell = dynamic_cast<Cell2D*>(element.get())) cell->MarkApicalBasalEdges(c);
    return 1;
}

int CMekonData::ApplyRadialDivisionFactor()
{
    for (auto& [id, element] : m_Elements)
        if (auto* cell = dynamic_cast<Cell2D*>(element.get())) cell->UpdateMeanSideLength();
    double reference = 99999999.0;
    for (const auto& [id, edge] : m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) {
            const double v = e->GetRadialValue();
            if (v > 0.0 && v < reference) reference = v;
        }
    for (auto& [id, edge] : m_Edges)
        if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get())) {
            const double v = e->GetRadialValue();
            if (v > 0.0) e->m_Special1Divisor = v / reference;
        }
    return 1;
}
