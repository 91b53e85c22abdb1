// What a run's tissue is left with: cells that turned over or whose outline crosses itself and,
// in a periodic tissue, edges that reach across half the box. Neither stops a run, but a run that ends with them has not
// produced a tissue, and says so in its last lines.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/geometry/SegmentCrossing.h"

namespace {

// The flat two-dimensional cells of an XY model; nullptr for any other element.
const Cell2D* FlatCell(const CMekonData& model, const Element* element)
{
    if (model.m_Dimension != 1 || !element || !IsOfType<Cell2D>(element)) return nullptr;
    return dynamic_cast<const Cell2D*>(element);
}

constexpr std::size_t kNamed = 5;   // ids named in the message, the rest counted

// Whether two sides of the polygon that share no corner cross each other. A cell pulled through
// itself keeps its area (its area condition holds it), so only its outline shows the damage.
// Sides that merely touch are not counted: rounding puts corners on sides in sound tissues.
bool OutlineCrossesItself(const std::vector<double>& xs, const std::vector<double>& ys)
{
    const std::size_t n = std::min(xs.size(), ys.size());
    if (n < 4) return false;
    const auto at = [&](std::size_t k) { return Vector2(xs[k], ys[k]); };
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t i2 = (i + 1) % n;
        for (std::size_t j = i + 2; j < n; ++j) {
            const std::size_t j2 = (j + 1) % n;
            if (j2 == i) continue;   // the side before i shares its corner
            if (korvo::SegmentsCross(at(i), at(i2), at(j), at(j2))) return true;
        }
    }
    return false;
}

}  // namespace

void Model::NoteInvertedCells(int step)
{
    const CMekonData& model = *m_pModel;
    if (m_TissueSense == 0) {
        // The cells of a tissue all run the same way round (counter-clockwise in the generated
        // ones, where that gives a positive area): the sense of the whole tissue at the start
        // is the one a cell turns away from when it inverts.
        double total = 0.0;
        for (const auto& [id, element] : model.m_Elements)
            if (const Cell2D* cell = FlatCell(model, element.get())) total += cell->GetPolygonArea();
        if (total == 0.0) return;
        m_TissueSense = total > 0.0 ? 1 : -1;
    }
    for (const auto& [id, element] : model.m_Elements) {
        const Cell2D* cell = FlatCell(model, element.get());
        if (!cell) continue;
        const bool inverted = !(cell->GetPolygonArea() * m_TissueSense > 0.0);
        if (inverted)
            m_InvertedSince.emplace(id, step);
        else
            m_InvertedSince.erase(id);
    }
    // Cells that are gone (merged, removed) are no longer inverted.
    for (auto it = m_InvertedSince.begin(); it != m_InvertedSince.end();)
        it = model.m_Elements.count(it->first) ? std::next(it) : m_InvertedSince.erase(it);
}

std::string Model::DescribeTissueDamage() const
{
    const CMekonData& model = *m_pModel;
    std::vector<std::string> parts;
    if (!m_InvertedSince.empty()) {
        const std::size_t n = m_InvertedSince.size();
        // The first to turn are named first: where the damage began.
        std::vector<std::pair<int, int>> byStep;
        for (const auto& [id, step] : m_InvertedSince) byStep.emplace_back(step, id);
        std::sort(byStep.begin(), byStep.end());
        std::string cells;
        std::size_t named = 0;
        for (const auto& [step, id] : byStep) {
            if (named == kNamed) break;
            cells += korvo::Format("%s%d (since step %d)", named ? ", " : "", id, step);
            ++named;
        }
        if (n > named) cells += korvo::Format(" and %zu more", n - named);
        parts.push_back(korvo::Format("%zu cell%s turned inside out (%s area): %s", n, n == 1 ? "" : "s",
                                      m_TissueSense > 0 ? "a negative" : "a positive", cells.c_str()));
    }
    {
        // Cells whose outline runs through itself (and that have not turned over as a whole).
        std::vector<int> crossed;
        std::vector<double> xs, ys;
        for (const auto& [id, element] : model.m_Elements) {
            const Cell2D* cell = FlatCell(model, element.get());
            if (!cell || m_InvertedSince.count(id)) continue;
            cell->GetNodeXYLists(xs, ys);
            if (OutlineCrossesItself(xs, ys)) crossed.push_back(id);
        }
        if (!crossed.empty()) {
            std::string cells;
            for (std::size_t k = 0; k < crossed.size() && k < kNamed; ++k)
                cells += korvo::Format("%s%d", k ? ", " : "", crossed[k]);
            if (crossed.size() > kNamed) cells += korvo::Format(" and %zu more", crossed.size() - kNamed);
            parts.push_back(korvo::Format("%zu cell%s whose edges cross each other: %s", crossed.size(),
                                          crossed.size() == 1 ? "" : "s", cells.c_str()));
        }
    }
    double width = 0.0, height = 0.0;
    model.GetPeriodicBoxSize(width, height);
    if (model.m_Dimension == 1 && (width > 0.0 || height > 0.0)) {
        // An edge reaching over half the box along a periodic axis joins a node to the image of
        // its neighbour one period away, not to the neighbour: it runs through the tissue.
        std::vector<std::string> edges;
        std::size_t n = 0;
        for (const auto& [id, base] : model.m_Edges) {
            const auto* edge = dynamic_cast<const CSEdge2DA*>(base.get());
            if (!edge) continue;
            const Node* a = model.FindNode(static_cast<int>(edge->m_Node1));
            const Node* b = model.FindNode(static_cast<int>(edge->m_Node2));
            if (!a || !b) continue;
            const double dx = std::fabs(a->m_Current[0] - b->m_Current[0]);
            const double dy = std::fabs(a->m_Current[1] - b->m_Current[1]);
            if (!((width > 0.0 && dx > width / 2.0) || (height > 0.0 && dy > height / 2.0))) continue;
            if (++n <= kNamed) edges.push_back(korvo::Format("%d (%g long)", id, std::hypot(dx, dy)));
        }
        if (n > 0) {
            std::string list;
            for (const std::string& e : edges) list += (list.empty() ? "" : ", ") + e;
            if (n > edges.size()) list += korvo::Format(" and %zu more", n - edges.size());
            const std::string box = width > 0.0 && height > 0.0 ? korvo::Format("%g x %g", width, height)
                                    : width > 0.0                  ? korvo::Format("%g wide", width)
                                                                   : korvo::Format("%g high", height);
            parts.push_back(korvo::Format("%zu edge%s reach%s over half the periodic box (%s): %s", n,
                                          n == 1 ? "" : "s", n == 1 ? "es" : "", box.c_str(), list.c_str()));
        }
    }
    if (parts.empty()) return "";
    std::string text = "The tissue the run ended with is damaged: " + parts[0];
    for (std::size_t k = 1; k < parts.size(); ++k) text += "; " + parts[k];
    return text + ".";
}

void Model::ReportTissueAtEnd()
{
    m_EndDamage = DescribeTissueDamage();
    if (!m_EndDamage.empty()) MessageLog::Instance()->Write("WARNING " + m_EndDamage + "\n");
}
