/*
 * Supplies integration points and keeps entries that are not finite out of the global system. A
 * bad stiffness block is replaced by zeros and a bad force vector is left out; the element is
 * reported to the model, and the step runs on to its end before it is refused.
 */
#include "engine/elements/Isoparametric.h"

#include <cmath>
#include <cstddef>

#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

namespace {

// Only the first `count` entries of both arrays belong to the rule.
struct Rule {
    int count;
    double points[5];
    double weights[5];
};

// Indexed by the number of points, so the empty rule has to stay first. The weights of each other
// rule add up to 2, the length of the interval from -1 to 1, but for rounding.
const Rule kRules[] = {
    {0, {}, {}},
    {1, {0.0}, {2.0}},
    {2, {0.5773502692, -0.5773502692}, {1.0, 1.0}},
    {3, {0.7745966692, -0.7745966692, 0.0}, {0.5555555556, 0.5555555556, 0.8888888889}},
    {4, {0.8611363116, -0.8611363116, 0.3399810436, -0.3399810436},
     {0.3478548451, 0.3478548451, 0.6521451549, 0.6521451549}},
    {5, {0.9061798459, -0.9061798459, 0.5384693101, -0.5384693101, 0.0},
     {0.2369268851, 0.2369268851, 0.4786286705, 0.4786286705, 0.5688888889}},
};

}  // namespace

void AppendGaussRule(unsigned n, std::vector<double>& points, std::vector<double>& weights)
{
    // More than 5 points append nothing, just as 0 does.
    if (n >= sizeof(kRules) / sizeof(kRules[0])) return;
    const Rule& rule = kRules[n];
    for (int i = 0; i < rule.count; ++i) {
        points.push_back(rule.points[i]);
        weights.push_back(rule.weights[i]);
    }
}

void ResizeMatrix(ElementMatrix& M, int rows, int cols)
{
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    const auto r = static_cast<std::size_t>(rows), c = static_cast<std::size_t>(cols);
    // Only the first row's length is compared, which takes M to be rectangular.
    if (M.size() == r && (r == 0 || M[0].size() == c)) return;
    M.assign(r, c, 0.0);
}

void AssembleFiniteOrZeros(Element& element, const char* typeName, const ElementMatrix& K, ElementMatrix& zero,
                           bool& invalid)
{
    if (element.IsMatrixFinite(K) == 1) {
        element.AddToGlobalTriplets(K);
        return;
    }
    if (!invalid) {
        MessageLog::Instance()->Write(
            korvo::Format("ERROR %s %d has invalid stiffness Matrix (an entry is not finite: a collapsed "
                          "shape, a zero step size or an unusable material); the step cannot be solved\n",
                          typeName, element.m_ID));
        element.m_pOwner->RefuseElementMatrix(element.m_ID);
    }
    invalid = true;
    // K is taken to be square. A `zero` that has the right size already is not cleared, so the
    // caller must not store anything else in it.
    ResizeMatrix(zero, static_cast<int>(K.size()), static_cast<int>(K.size()));
    element.AddToGlobalTriplets(zero);
}

void AddFiniteElasticForces(const Element& element, const char* typeName, const std::vector<double>& F)
{
    // The entire vector is checked before anything is added, so one bad entry cannot leave part of
    // the forces in the global vector.
    for (double f : F)
        if (!std::isfinite(f)) {
            MessageLog::Instance()->Write(korvo::Format(
                "ERROR %s %d has a collapsed shape; its elastic forces are left out\n", typeName, element.m_ID));
            // The driver stops the run at the end of the step, naming it.
            if (element.m_pOwner) element.m_pOwner->RefuseElementMatrix(element.m_ID);
            return;
        }
    element.AddVectorToGlobal(F, element.m_pOwner->m_ElasticForces);
}
