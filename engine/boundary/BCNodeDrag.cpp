/*
 * Drags a selected set of nodes along one axis with a force proportional to their velocity, by
 * adding coefficient / step length to the diagonal of the system for each node. CheckAfterStep
 * selects the nodes into m_Nodes; GetNumTriplets builds that list on first use and announces one
 * matrix entry per node, and Apply must then run on the same list to add just as many. After the
 * solution, NodeForce turns the step's displacement increments back into forces, and
 * AddToTractionGrid spreads these over a regular grid. It does so along the wound boundary edges
 * for the two wound edge modes and by interpolation over a triangulation of the nodes for the
 * others.
 */
#include "engine/boundary/BCNodeDrag.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/boundary/Protrusion.h"
#include "engine/elements/ElementControl.h"
#include "engine/elements/Cell2D.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/ProtrusionSettings.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"
#include "platform/Vector2.h"
#include "platform/geometry/Delaunay2.h"
#include "platform/geometry/DelaunayInterp2.h"

namespace {

// Read stores a word's position in this table as the mode, so the order must match the mode
// constants. Write spells the same words out by itself, and the two spellings must agree for a
// record to read back.
const char* const kModeWords[] = {"All", "Medium", "NotInsideWound", "WoundEdge", "WoundEdgeTR1", "Cell"};

// `text` without the white space around it.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && modelfile::IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && modelfile::IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The whole of `text` as a number.
bool WholeNumber(std::string_view text, double& value)
{
    // Comparing the parsed length with the whole length turns away a text such as "12abc", which
    // starts with a number but is not one.
    text = Trimmed(text);
    return !text.empty() && ParseDoublePrefix(text, value) == text.size();
}

// The curve's value at t: between the last point before t (the first point when none is) and
// the point after it, linear and without extrapolation.
double CurveValue(const std::map<double, double>& curve, double t)
{
    if (curve.empty()) return 0.0;
    // With the points (0, 1) and (10, 3), t = 5 lies between them and gives 2. The comparison is
    // strict, so t = 10 still uses the interval that ends there and gives 3. Beyond the last point
    // both ends are that same point.
    auto lower = curve.begin();
    for (auto it = curve.begin(); it != curve.end() && it->first < t; ++it) lower = it;
    auto upper = std::next(lower);
    if (upper == curve.end()) upper = lower;
    return EngineUtil().LinearInterpolate(t, lower->first, upper->first, lower->second, upper->second, false);
}

}  // namespace

BCNodeDrag::BCNodeDrag() { m_Type = kNodeDrag; }

bool BCNodeDrag::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    // The direction letter, then the coefficient (a number or "TimeStiffness"). Any character
    // other than X, Y or Z leaves the direction unset, as does a record that goes straight on
    // to its coefficient (written so for an unset direction by writers that write no letter):
    // such a drag acts on the x row and adds nothing to the traction output, which is said.
    std::string first;
    if (!in.ReadWord(first, "the direction of a node drag (X, Y or Z)")) return false;
    const int line = in.LineNumber();
    double number = 0.0;
    std::string word;
    // The whole word is tested as a number before its first character is taken as a direction.
    // "2.5" is thus a coefficient without a direction, while "X2.5" fails the test and is split
    // below into direction X and coefficient "2.5".
    if (first == "TimeStiffness" || WholeNumber(first, number)) {
        m_Direction = -1;
        word = first;
        Warn(korvo::Format("%s: line %d: no direction (X, Y or Z) comes before its coefficient; it is read as "
                           "unset: the drag acts on the x degree of freedom and adds nothing to the traction output",
                           in.FileName().c_str(), line));
    } else {
        const char letter = first[0];
        m_Direction = letter == 'X' ? 0 : letter == 'Y' ? 1 : letter == 'Z' ? 2 : -1;
        if (m_Direction < 0)
            Warn(korvo::Format("%s: line %d: its direction '%c' is not X, Y or Z; it is read as unset: the drag "
                               "acts on the x degree of freedom and adds nothing to the traction output",
                               in.FileName().c_str(), line, letter));
        if (first.size() > 1) word = first.substr(1);
        else if (!in.ReadWord(word, "the drag coefficient or TimeStiffness")) return false;
    }
    int recordLine = 0;   // the line of the coefficient and the mode
    const std::string record = ReadRecordText(in, recordLine);
    std::string_view rest = record;
    // An empty curve is what makes GetStiffness and Write use the fixed coefficient, so points
    // from an earlier read must not stay.
    m_TimeStiffness.clear();
    // Numbers are read as atof reads them: by their leading number, 0 when there is none; what
    // that passes over is said, naming the file, the line and the word, and the model loads.
    const auto readNumber = [&](std::string_view text, const char* what) {
        text = Trimmed(text);
        // An empty text has no word to name in the message, so it is reported here as missing.
        if (text.empty()) {
            MessageLog::Instance()->Write(korvo::Format("WARNING %s: line %d: %s is missing: it is read as 0\n",
                                                        in.FileName().c_str(), recordLine, what));
            return 0.0;
        }
        return controlrecord::WordNumber(in, recordLine, text, what);
    };
    if (word == "TimeStiffness") {
        std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            Warn(korvo::Format("%s: line %d: its TimeStiffness curve has no closing ']': the whole line is read as "
                               "the curve, and every node is dragged",
                               in.FileName().c_str(), recordLine));
            close = rest.size();
        }
        const std::string_view points = rest.substr(0, close);
        for (std::size_t at = points.find('('); at != std::string_view::npos; at = points.find('(', at + 1)) {
            // A missing comma or closing parenthesis becomes the end of the text, which keeps the
            // substrings below in range. The point "(5" gives time 5 and a missing value, read as
            // 0.
            const std::size_t comma = std::min(points.find(',', at), points.size());
            const std::size_t end = std::min(points.find(')', comma), points.size());
            const double time = readNumber(points.substr(at + 1, comma - at - 1), "the time of a TimeStiffness point");
            const double value = comma < points.size()
                                     ? readNumber(points.substr(comma + 1, end - comma - 1), "the value of a TimeStiffness point")
                                     : readNumber({}, "the value of a TimeStiffness point");
            m_TimeStiffness.emplace(time, value);   // inserted: a time given twice keeps its first value
            // The search goes on after the closing parenthesis. Without one it is set to the last
            // character, so at + 1 is the end of the text and the loop stops.
            at = end < points.size() ? end : points.size() - 1;
        }
        // When the bracket is missing, close is already the size of the rest, and substr would
        // throw for a start beyond it. The limit leaves an empty rest instead, so no mode word is
        // found and the mode stays "All".
        rest = rest.substr(std::min(close + 1, rest.size()));
    } else {
        m_Stiffness = readNumber(word, "the drag coefficient");
    }

    LineScanner mode(rest, in, recordLine);
    std::string_view modeWord;
    m_Mode = kAll;
    if (mode.NextWord(modeWord)) {
        // Marks the word as not found yet, so that an unknown word can be told from "All" and
        // reported.
        m_Mode = -1;
        for (int k = 0; k < static_cast<int>(std::size(kModeWords)); ++k)
            if (modeWord == kModeWords[k]) m_Mode = k;
        if (m_Mode < 0) {
            // An unknown word drags every node, as "All" does; it is not silent about it.
            Warn("the node selection '" + std::string(modeWord) + "' is not known; every node is dragged");
            m_Mode = kAll;
        }
        if (m_Mode == kCell) {
            // An id that is no number names cell 0, one beyond the ids none: the run says it finds
            // no such cell and drags no node.
            std::string_view cell;
            mode.NextWord(cell);
            const double id = readNumber(cell, "the cell id of the Cell selection");
            // The limit is 2 to the power 31. Converting a double outside the range of int is
            // undefined, so such an id, or one that is not a number, becomes -1. A fraction is
            // dropped: 7.9 names cell 7.
            m_CellID = std::fabs(id) < 2147483648.0 ? static_cast<int>(id) : -1;
        }
        std::string_view extra;
        // These options may follow any mode and come in any order; other words are passed over.
        while (mode.NextWord(extra)) {
            if (extra == "WidthFactor") {
                std::string_view factor;
                mode.NextWord(factor);
                m_WidthFactor = readNumber(factor, "the width factor");
            } else if (extra == "UseAreaFactor") {
                m_UseAreaFactor = true;
            }
        }
    }
    in.NextWord(token);
    return !in.Failed();
}

void BCNodeDrag::Write(std::ostream& out)
{
    out << m_Name << '\t' << TypeWord(m_Type) << '\t';
    // An unset direction is written as "?", which reads back as unset: writing no letter would
    // make the reader take the coefficient's first character for the direction.
    out << (m_Direction >= 0 && m_Direction <= 2 ? "XYZ"[m_Direction] : '?') << '\t';
    // A curve takes precedence over the fixed coefficient, as it does in GetStiffness, and the
    // fixed one is then not written.
    if (!m_TimeStiffness.empty()) {
        out << "TimeStiffness [";
        WriteBracketedPoints(out, m_TimeStiffness);
        out << "]\t";
    } else {
        out << m_Stiffness << '\t';
    }
    switch (m_Mode) {
    case kMedium: out << "Medium"; break;
    case kNotInsideWound: out << "NotInsideWound"; break;
    case kWoundEdge: out << "WoundEdge  WidthFactor  " << m_WidthFactor; break;
    case kWoundEdgeTR1: out << "WoundEdgeTR1  WidthFactor  " << m_WidthFactor; break;
    case kCell: out << "Cell " << m_CellID; break;
    default: out << "All"; break;
    }
    if (m_UseAreaFactor) out << "\tUseAreaFactor";
    out << '\n';
}

double BCNodeDrag::GetTimeStiffness(double time) const { return CurveValue(m_TimeStiffness, time); }

// The curve, when there is one, replaces the fixed coefficient. Without an owner there is no
// current time to look it up at, so the fixed coefficient is returned.
double BCNodeDrag::GetStiffness() const
{
    if (m_TimeStiffness.empty() || !m_pOwner) return m_Stiffness;
    return GetTimeStiffness(m_pOwner->m_Controls.m_ActiveTime);
}

// Selects the nodes anew from the present state of the model, so the list follows changes in wound
// contact, boundary and cell membership. It also serves as the first build, called from
// GetNumTriplets. Without an owner the list is empty but still counts as built.
int BCNodeDrag::CheckAfterStep()
{
    m_Nodes.clear();
    m_NodesBuilt = true;
    if (!m_pOwner) return 1;
    CMekonData& model = *m_pOwner;
    if (m_Mode == kCell) {
        Cell2D* cell = dynamic_cast<Cell2D*>(model.FindElement(m_CellID));
        if (!cell) {
            if (!m_Reported) Warn(korvo::Format("its cell %d is not a Cell2D of the model; it drags no node", m_CellID));
            // Keeps a missing cell from being reported at every call. The flag is cleared once the
            // cell is found, so losing it again later is reported again.
            m_Reported = true;
            return 1;
        }
        m_Reported = false;
        for (const auto& [id, node] : model.m_Nodes)
            if (cell->HasNode(id)) m_Nodes.push_back(id);
        return 1;
    }
    for (const auto& [id, node] : model.m_Nodes) {
        // "All" reaches the default case and keeps this value, so it takes every node.
        bool take = true;
        switch (m_Mode) {
        case kMedium: take = node->IsBoundaryNode(); break;
        case kNotInsideWound: take = !node->IsSurroundedByWound(); break;
        // A node is on the wound edge when it touches the wound without being surrounded by it.
        // The next mode narrows the same set to nodes that also have a TR1 truss.
        case kWoundEdge: take = node->TouchesWound() && !node->IsSurroundedByWound(); break;
        case kWoundEdgeTR1: take = node->TouchesWound() && !node->IsSurroundedByWound() && node->HasTR1Truss(); break;
        default: break;
        }
        if (take) m_Nodes.push_back(id);
    }
    return 1;
}

// Asked by both GetNumTriplets and Apply, so that the announced count is 0 exactly when Apply adds
// nothing for this reason. Direction Z, which is 2, is missing in a model with 2 degrees of
// freedom per node. An unset direction is not missing, since it acts on the x row. The warning is
// given once.
bool BCNodeDrag::DirectionMissing()
{
    if (!m_pOwner || m_Direction < 0 || m_Direction < m_pOwner->m_DofsPerNode) return false;
    // The row of that axis would be the next node's x (or an unknown past the system's end).
    if (!m_MissingWarned)
        Warn(korvo::Format("its direction %c is not an axis of this model's nodes (%d degree%s of freedom each), so "
                           "it drags nothing",
                           "XYZ"[m_Direction], m_pOwner->m_DofsPerNode, m_pOwner->m_DofsPerNode == 1 ? "" : "s"));
    m_MissingWarned = true;
    return true;
}

int BCNodeDrag::GetNumTriplets()
{
    // Built here only the first time. After that the list stays as CheckAfterStep last left it,
    // even if nodes have gone since, which is why Apply looks each one up again.
    if (!m_NodesBuilt) CheckAfterStep();
    if (DirectionMissing()) return 0;
    return static_cast<int>(m_Nodes.size());
}

void BCNodeDrag::Apply()
{
    if (!m_pOwner) return;
    CMekonData& model = *m_pOwner;
    const double dt = model.GetTimeStep();
    const double coefficient = GetStiffness();
    if (DirectionMissing()) return;
    // An unset direction, -1, acts on the x row.
    const int axis = m_Direction > 0 ? m_Direction : 0;
    for (int id : m_Nodes) {
        const int base = FirstDof(id);
        const Node* node = model.FindNode(id);
        // Written as !(dt > 0.0) so that a step length that is not a number is caught along with
        // zero and negative ones before the division below.
        if (base < 0 || !node || !(dt > 0.0)) {
            // Keeps the announced count without touching an unknown that is not there.
            model.AddTriplet(0, 0, 0.0);
            continue;
        }
        // With the area factor the coefficient counts per unit of the node's tributary area;
        // without it, per node.
        const double area = m_UseAreaFactor ? node->GetTributaryArea(m_Mode == kNotInsideWound) : 1.0;
        const int row = base + axis;
        // The drag force is coefficient x area x increment / dt and the increment is the unknown,
        // so the factor in front of it goes on the diagonal. A coefficient of 2, an area of 3 and
        // a step of 0.5 add 12.
        model.AddTriplet(row, row, coefficient * area / dt);
    }
}

// Recovers a node's force from the solved step: a coefficient of 2, an increment of 0.1 and a step
// of 0.5 give 0.4. It needs an owner and a direction that is set, both of which AddToTractionGrid
// checks before calling it.
double BCNodeDrag::NodeForce(int id, double coefficient, double dt) const
{
    const int base = FirstDof(id);
    const std::vector<double>& du = m_pOwner->m_StepDisplacements;
    const std::size_t at = static_cast<std::size_t>(base) + static_cast<std::size_t>(m_Direction);
    // The base needs a test of its own: with base -1 and direction 1 the unsigned sum wraps round
    // to 0, which is a valid index. A node without a degree of freedom, or one beyond the solved
    // increments, has force 0.
    if (base < 0 || m_Direction >= m_pOwner->m_DofsPerNode || at >= du.size() || !(dt > 0.0)) return 0.0;
    return coefficient * du[at] / dt;
}

// Collects the grid points near one edge whose mask value is not 0, looking only inside the two
// index ranges, whose ends are included. The list is emptied first, so the caller can reuse it
// from edge to edge; a missing edge or end node gives 0 points.
int BCNodeDrag::CollectEdgePixels(const matrixT<double>& gridX, const matrixT<double>& gridY,
                                  const matrixT<int>& woundMask, int edgeId, const int (&xRange)[2],
                                  const int (&yRange)[2], std::vector<PixelLoc>& pixels) const
{
    pixels.clear();
    if (!m_pOwner) return 0;
    const CMekonData& model = *m_pOwner;
    auto it = model.m_Edges.find(edgeId);
    if (it == model.m_Edges.end() || !it->second) return 0;
    const Node* a = model.FindNode(static_cast<int>(it->second->m_Node1));
    const Node* b = model.FindNode(static_cast<int>(it->second->m_Node2));
    if (!a || !b) return 0;
    const double dx = model.m_Controls.m_TractionBox[4], dy = model.m_Controls.m_TractionBox[5];
    // Half the diagonal of one grid cell times the width factor: spacings of 3 and 4 with a factor
    // of 1 give 2.5. A point exactly at this distance is left out.
    const double limit = m_WidthFactor * 0.5 * std::sqrt(dx * dx + dy * dy);
    // Both grids hold one coordinate per row, so the rows of gridY are matched with the columns of
    // the mask.
    const int nx = static_cast<int>(std::min(gridX.Rows(), woundMask.Rows()));
    const int ny = static_cast<int>(std::min(gridY.Rows(), woundMask.Cols()));
    for (int i = std::max(xRange[0], 0); i <= xRange[1] && i < nx; ++i)
        for (int j = std::max(yRange[0], 0); j <= yRange[1] && j < ny; ++j) {
            const Vector2 p(gridX(static_cast<std::size_t>(i), 0), gridY(static_cast<std::size_t>(j), 0));
            if (DistanceToSegment(p, a->GetXY(), b->GetXY()) < limit &&
                woundMask(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) != 0)
                pixels.push_back({i, j});
        }
    return static_cast<int>(pixels.size());
}

// Adds to the grid of its own direction without clearing it, so the contributions of several drags
// sum up. A drag along Z or without a direction contributes nothing. The result is 1 on every
// path, including those that add nothing.
int BCNodeDrag::AddToTractionGrid(matrixT<double>& tracX, matrixT<double>& tracY, const matrixT<int>& woundMask,
                                  const matrixT<double>& gridX, const matrixT<double>& gridY) const
{
    if (!m_pOwner || (m_Direction != 0 && m_Direction != 1)) return 1;
    const CMekonData& model = *m_pOwner;
    matrixT<double>& trac = m_Direction == 0 ? tracX : tracY;
    const double c = GetStiffness();
    const double dt = model.GetTimeStep();
    const double* box = model.m_Controls.m_TractionBox;   // x-min, x-max, y-min, y-max, dx, dy
    // The smallest extents, so that an index below them is valid in every matrix used by the
    // interpolation at the end.
    const std::size_t nx = std::min({trac.Rows(), woundMask.Rows(), gridX.Rows()});
    const std::size_t ny = std::min({trac.Cols(), woundMask.Cols(), gridY.Rows()});
    if (nx == 0 || ny == 0) return 1;

    if (m_Mode == kWoundEdge || m_Mode == kWoundEdgeTR1) {
        std::vector<int> edges;
        model.GetWoundBoundaryEdges(edges);
        std::vector<PixelLoc> pixels;
        std::vector<double> weights;
        const EngineUtil util;
        for (int edgeId : edges) {
            auto it = model.m_Edges.find(edgeId);
            if (it == model.m_Edges.end() || !it->second) continue;
            const CSEdge& edge = *it->second;
            if (m_Mode == kWoundEdgeTR1) {
                const auto* edge2D = dynamic_cast<const CSEdge2DA*>(&edge);
                if (edge2D && edge2D->m_AssocTrussID != CSEdge2DA::kUnset) {
                    const Element* truss = model.FindElement(static_cast<int>(edge2D->m_AssocTrussID));
                    if (!truss || truss->m_MaterialName != "TR1") continue;
                }
            }
            const int n1 = static_cast<int>(edge.m_Node1), n2 = static_cast<int>(edge.m_Node2);
            const Node* a = model.FindNode(n1);
            const Node* b = model.FindNode(n2);
            if (!a || !b) continue;
            const Vector2 p1 = a->GetXY(), p2 = b->GetXY();
            // Perpendicular to the edge: from (0, 0) to (4, 0) it is (0, 4), or (0, 1) at unit
            // length. With a width factor of 2 the corners below are then (4, -2), (0, -2), (4, 2)
            // and (0, 2).
            Vector2 normal(p1.y - p2.y, -(p1.x - p2.x));
            const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y);
            // Ends that nearly coincide have no usable normal. A zero vector avoids the division
            // and puts the corners on the ends themselves.
            normal = length > 1e-8 ? Vector2(normal.x / length, normal.y / length) : Vector2(0.0, 0.0);
            const Vector2 o(normal.x * m_WidthFactor, normal.y * m_WidthFactor);
            const Vector2 corners[4] = {Vector2(p2.x - o.x, p2.y - o.y), Vector2(p1.x - o.x, p1.y - o.y),
                                        Vector2(p2.x + o.x, p2.y + o.y), Vector2(p1.x + o.x, p1.y + o.y)};
            int xRange[2], yRange[2];
            // The rectangle only narrows the index ranges to search; CollectEdgePixels then tests
            // each point by its distance from the edge.
            FindGridRange(gridX, gridY, corners, xRange[0], xRange[1], yRange[0], yRange[1]);
            if (CollectEdgePixels(gridX, gridY, woundMask, edgeId, xRange, yRange, pixels) == 0) continue;

            // Each end gives half its force to this edge, so a node shared by two boundary edges
            // hands out its force once in total.
            const double f1 = NodeForce(n1, c, dt) * 0.5, f2 = NodeForce(n2, c, dt) * 0.5;
            // The ends in ascending order of the coordinate: interpolating from start to end
            // would give every grid point of an edge that runs downwards one of the two forces.
            const double q1 = m_Direction == 0 ? p1.x : p1.y, q2 = m_Direction == 0 ? p2.x : p2.y;
            weights.clear();
            double sum = 0.0;
            for (const PixelLoc& px : pixels) {
                const double g = m_Direction == 0 ? gridX(static_cast<std::size_t>(px.x), 0)
                                                  : gridY(static_cast<std::size_t>(px.y), 0);
                // The forces are swapped together with the coordinates, so each stays with its own
                // end.
                const double w = q1 <= q2 ? util.LinearInterpolate(g, q1, q2, f1, f2, false)
                                          : util.LinearInterpolate(g, q2, q1, f2, f1, false);
                weights.push_back(w);
                sum += std::fabs(w);
            }
            // With no force at either end all weights are 0, and scaling by the sum would divide
            // by it.
            if (!(sum > 0.0)) continue;
            // Scales the weights so that their magnitudes add up to those of the two half forces,
            // however many points the edge covers. Half forces of 1 and 3 with weights 1, 2 and 3
            // have a total of 4 and a sum of 6, so the points receive 0.67, 1.33 and 2.
            const double total = std::fabs(f1) + std::fabs(f2);
            for (std::size_t k = 0; k < pixels.size(); ++k)
                trac(static_cast<std::size_t>(pixels[k].x), static_cast<std::size_t>(pixels[k].y)) +=
                    weights[k] * total / sum;
        }
        return 1;
    }

    // Fewer than three nodes span no triangle. The check is repeated on the positions below,
    // because nodes that are no longer found are skipped.
    if (m_Nodes.size() < 3) return 1;
    std::vector<Vector2> positions;
    std::vector<double> forces;
    positions.reserve(m_Nodes.size());
    forces.reserve(m_Nodes.size());
    for (int id : m_Nodes) {
        const Node* node = model.FindNode(id);
        // Skipped for both lists at once: the interpolation matches forces to positions by index,
        // so they must stay parallel.
        if (!node) continue;
        positions.push_back(node->GetXY());
        forces.push_back(NodeForce(id, c, dt));
    }
    if (positions.size() < 3) return 1;
    const Delaunay2 triangulation(static_cast<int>(positions.size()), positions.data(), 0.0001);
    if (!triangulation.IsValid()) return 1;
    const IntpLinearNonuniform2 interpolation(triangulation, forces.data());
    const double dx = box[4], dy = box[5];
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            // Only this mode looks at the mask here; the others fill every grid point that the
            // interpolation can evaluate.
            if (m_Mode == kNotInsideWound && woundMask(i, j) == 0) continue;
            double value = 0.0;
            // The point's position comes from the box: with an x-min of 10 and a spacing of 0.5, i
            // = 4 lies at x = 12. Points outside the triangulation have no value and stay as they
            // are.
            if (!interpolation.Evaluate(Vector2(box[0] + static_cast<double>(i) * dx, box[2] + static_cast<double>(j) * dy),
                                        value))
                continue;
            // Weighted by the area of one grid cell: an interpolated value of 3 with spacings of
            // 0.5 adds 0.75.
            trac(i, j) += value * dx * dy;
        }
    return 1;
}
