/*
 * Generates a rectangular patch of Voronoi cells from seeded forming points and writes it into a
 * model as elements, nodes, controls and boundary conditions. Generate() drives it all: points are
 * placed at random or on a hexagonal lattice, then reflected across straight sides or tiled for a
 * periodic patch. A walk around each interior point then collects its cell's vertices, and the
 * cells become elements that share nodes. The stages communicate through m_FormingPoints,
 * m_InteriorCount and m_Cells, and they rely on one numbering: interior points come first, and
 * point i gives cell i and element i + 1. A failure or a Cancel returns -1 with the reason in
 * m_LastError, and by then the model may already be partly filled.
 */
#include "meshgen/CVoronoi2D.h"

#include "platform/Progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <random>

#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = 180.0 / kPi;

double Dist(double ax, double ay, double bx, double by) { return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by)); }

// The ids of `ids` ordered by `values`, ascending or descending, equal values keeping their order.
std::vector<int> SortIds(std::vector<std::pair<int, double>> items, bool descending)
{
    std::stable_sort(items.begin(), items.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.second > b.second : a.second < b.second;
    });
    std::vector<int> out;
    for (const auto& item : items) out.push_back(item.first);
    return out;
}

// Ties each end of a side edge to the end of its image edge that lies one period away along
// both x and y, when no other image ties them yet.
void LinkDiagonalImages(CMekonData& model, const CSEdge2DA& edge, double width, double height)
{
    const CSEdge* image = model.FindEdge(edge.m_Periodic);
    if (!image) return;
    // The tolerance is a millionth of the mean side: 0.001 for a patch of 1000 by 1000.
    const double t = (width + height) / 2.0 * 1e-6;
    for (unsigned mine : {edge.m_Node1, edge.m_Node2})
        for (unsigned theirs : {image->m_Node1, image->m_Node2}) {
            Node* a = model.FindNode(static_cast<int>(mine));
            Node* b = model.FindNode(static_cast<int>(theirs));
            if (!a || !b || a == b) continue;
            const Vector2 d = a->GetXY() - b->GetXY();
            // Both differences must be a whole period, whatever their sign. Written as a negated
            // "less than", the test also turns away coordinates that are NaN.
            if (!(std::fabs(std::fabs(d.x) - width) < t && std::fabs(std::fabs(d.y) - height) < t)) continue;
            // A tie known to either node is enough to skip the pair, so coming back to it from the
            // image edge adds nothing twice.
            if (a->IsPeriodicImageOf(b->m_ID) || b->IsPeriodicImageOf(a->m_ID)) continue;
            a->AddPeriodicBuddy(b->m_ID);
            b->AddPeriodicBuddy(a->m_ID);
        }
}

// The edge of `cell` that is `edge`'s image one period away: its midpoint is `edge`'s shifted
// by a whole period along x, along y or along both, and by nothing across. Matching one
// coordinate alone (as the cell's own partner search does) takes, in a lattice, the first of
// two edges whose midpoints share an x, and the pair then does not point back; -1 when none.
int PeriodicImageEdge(const CMekonData& model, const Cell2D& cell, const CSEdge2DA& edge, double width,
                      double height)
{
    const double t = (width + height) / 2.0 * 1e-6;
    auto onPeriod = [t](double d, double period) {
        // Accepts no shift or one period in either direction: for a period of 1000, differences of
        // -1000, 0 and 1000 pass and 500 does not.
        return std::fabs(d) < t || std::fabs(std::fabs(d) - period) < t;
    };
    const Vector2 m0 = edge.GetMidPoint(false);
    for (int id : cell.m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
        if (!e || e == &edge) continue;
        const Vector2 d = m0 - e->GetMidPoint(false);
        // The last term rules out a shift of nothing on both axes, which would be an edge lying in
        // the same place rather than an image.
        if (onPeriod(d.x, width) && onPeriod(d.y, height) && !(std::fabs(d.x) < t && std::fabs(d.y) < t)) return id;
    }
    return -1;
}

}  // namespace

// Direction from p to a in degrees, counter-clockwise from the positive x axis, in the half-open
// range from 0 up to but not including 360. Coinciding points have no direction and give 0.
double DirectionAngle(double px, double py, double ax, double ay)
{
    const double dx = ax - px, dy = ay - py;
    if (dx == 0.0 && dy == 0.0) return 0.0;
    double a = std::atan2(dy, dx) * kDeg;
    if (a < 0.0) a += 360.0;
    // Adding 360 to a tiny negative angle such as -1e-15 rounds to exactly 360, which has to
    // become 0 to stay in range.
    if (a >= 360.0) a -= 360.0;
    return a;
}

// Turn from a to b seen from p, above 0 and up to 360. With a at 350 degrees and b at 10 the
// difference is -340, which becomes 20. Two points in the same direction give 360 and not 0, and
// CollectCandidates uses this to keep the current neighbour from passing its test for angles below
// 180.
double CounterClockwiseAngle(double px, double py, double ax, double ay, double bx, double by)
{
    double a = std::fmod(DirectionAngle(px, py, bx, by) - DirectionAngle(px, py, ax, ay), 360.0);
    if (a < 0.0) a += 360.0;
    return a == 0.0 ? 360.0 : a;
}

// Angle from a to b seen from p, in degrees between -180 and 180, positive counter-clockwise. The
// cross product gives the sine and the sign of the dot product tells whether the angle is beyond a
// right angle.
double SignedAngle(double px, double py, double ax, double ay, double bx, double by)
{
    const double ux = ax - px, uy = ay - py, vx = bx - px, vy = by - py;
    double s = (ux * vy - uy * vx) / (std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy));
    // Rounding can carry the ratio slightly past 1 or -1, where asin would return NaN.
    s = std::clamp(s, -1.0, 1.0);
    double r;
    // asin covers only -90 to 90 degrees, so an obtuse angle is folded back: for arms (1, 0) and
    // (-1, 1) the sine is 0.707 and the dot product is -1, giving 180 - 45 = 135.
    if (ux * vx + uy * vy >= 0.0) r = std::asin(s);
    else r = s >= 0.0 ? kPi - std::asin(s) : -kPi - std::asin(s);
    return r * kDeg;
}

// Works on its own copy of the parameters, which Generate() changes as it runs. The model may be
// null for an object that only draws random numbers, as in NextSeed(); Generate() refuses to run
// without one.
CVoronoi2D::CVoronoi2D(Voronoi2DParameters parameters, CMekonData* model, bool log)
    : m_pModel(model), m_Parameters(parameters), m_LogOn(log)
{
}

CVoronoi2D::~CVoronoi2D()
{
    if (m_Log.is_open()) m_Log.close();
}

// A linear congruential generator that relies on unsigned wrap-around and returns bits 16 to 30 of
// its state, so 0 to 32767. From state 1 the next state is 2745024 and the result 41. Changing a
// constant, or the number or order of the calls, changes the tissue that a given seed produces.
int CVoronoi2D::NextRandom()
{
    m_RandomState = m_RandomState * 214013u + 2531011u;
    return static_cast<int>((m_RandomState >> 16) & 0x7fff);
}

// Gathers the points of the nine squares around (x, y), which include every point within one
// square's size of it. Callers still have to measure the distance, as the squares reach further
// than that.
void CVoronoi2D::Grid::Around(double x, double y, std::vector<int>& out) const
{
    out.clear();
    const std::int64_t cx = Cell(x), cy = Cell(y);
    for (std::int64_t gx = cx - 1; gx <= cx + 1; ++gx)
        for (std::int64_t gy = cy - 1; gy <= cy + 1; ++gy)
            if (const auto it = squares.find(Key(gx, gy)); it != squares.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    // Ascending indices make a search through the grid visit points in the same order as a scan of
    // the full list, so ties between equal distances fall the same way.
    std::sort(out.begin(), out.end());
}

// Maps one draw from 0 to 32767 onto 0 to 10000 in whole numbers, for example 16384 to 5000. The
// largest product, 327670000, still fits an int. The result depends on the given seed alone, since
// a separate generator is used.
int CVoronoi2D::NextSeed(int seed)
{
    CVoronoi2D draw(Voronoi2DParameters(), nullptr, false);
    draw.SeedRandom(static_cast<unsigned>(seed));
    return draw.NextRandom() * 10000 / 32767;
}

void CVoronoi2D::OpenLog()
{
    if (!m_LogOn || m_Log.is_open()) return;
    const std::string name = "Voronoi" + std::to_string(m_Parameters.Seed) + ".vor";
    const std::filesystem::path path = m_LogFolder.empty() ? std::filesystem::path(name) : std::filesystem::path(m_LogFolder) / name;
    // Truncating replaces the log of an earlier run with the same seed. A file that cannot be
    // opened is not reported; Log() then drops its text.
    m_Log.open(path, std::ios::out | std::ios::trunc);
}

void CVoronoi2D::Log(const std::string& text)
{
    if (m_LogOn && m_Log.is_open()) m_Log << text;
}

// Keeps the message without its trailing line breaks for the user, logs it as given and closes the
// log. It returns false, so a bool function can return it directly, while Generate() uses the
// comma operator to return -1 after it.
bool CVoronoi2D::Fail(const std::string& text)
{
    m_LastError = text;
    while (!m_LastError.empty() && m_LastError.back() == '\n') m_LastError.pop_back();
    Log(text);
    if (m_Log.is_open()) m_Log.close();
    return false;
}

// Returns the first problem found, naming the field, or "" when there is none. Each range test
// comes with an isfinite test, because NaN compares false with everything and would slip through
// the comparisons alone.
std::string CVoronoi2D::CheckParameters(const Voronoi2DParameters& p)
{
    auto number = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    const std::string most = number(kMaxCoordinate);
    // The forming points sit at whole-number coordinates off the axes: a side under 2 holds none.
    for (const auto& [label, v] : {std::pair{"Length", p.Length}, std::pair{"Width", p.Width}})
        if (!std::isfinite(v) || v < 2.0 || v > kMaxCoordinate)
            return std::string(label) + " must be a number from 2 to " + most + " (it is " + number(v) + ")";
    for (const auto& [label, v] : {std::pair{"X-Offset", p.XOffset}, std::pair{"Y-Offset", p.YOffset}})
        if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate)
            return std::string(label) + " must be a number from -" + most + " to " + most + " (it is " + number(v) + ")";
    if (!std::isfinite(p.Spacing) || p.Spacing <= 0.0 || p.Spacing > kMaxCoordinate)
        return "Minimum spacing between forming points must be a number above 0 and at most " + most + " (it is " +
               number(p.Spacing) + ")";
    // The band is rows times spacing, so 3 rows at a spacing of 20 make 60. The spacing has been
    // checked above, which keeps the product meaningful.
    if (!std::isfinite(p.ReflectBandWidth) || p.ReflectBandWidth < 0.0 || p.ReflectBandWidth * p.Spacing > kMaxCoordinate)
        return "Number of rows to reflect when straight patch edge required must be 0 or more, and with the spacing "
               "give a band of at most " + most + " (it is " + number(p.ReflectBandWidth) + ")";
    if (p.NumberOfCells < 1)
        return "Number of Cells To Generate must be at least 1 (it is " + std::to_string(p.NumberOfCells) + ")";
    // A side is lengthened when it is below the minimum: a minimum of 0 or less lengthens none.
    if (!std::isfinite(p.MinSideLength))
        return "Minimum space between corner points must be a number (it is " + number(p.MinSideLength) + ")";
    if (p.SearchRange < 1) return "Search Range must be at least 1 (it is " + std::to_string(p.SearchRange) + ")";
    // Max Tries 0 still places the first point (nothing is near it) and then stops.
    if (p.MaxTries < 0) return "Max Tries must be 0 or more (it is " + std::to_string(p.MaxTries) + ")";
    // The jitter is drawn from [-v, v]: a negative v is a jitter of its size too.
    if (p.HexMesh && (!std::isfinite(p.HexRandomVariation) || std::fabs(p.HexRandomVariation) > kMaxCoordinate))
        return "Random Variation on Hex Forming Point Locs must be a number from -" + most + " to " + most + " (it is " +
               number(p.HexRandomVariation) + ")";
    return "";
}

// Returns 1 on success and -1 on failure or Cancel. The parameters are checked before the model is
// touched.
int CVoronoi2D::Generate()
{
    m_LastError.clear();
    m_Shortfall.clear();
    if (const std::string why = CheckParameters(m_Parameters); !why.empty()) {
        m_LastError = "Error: " + why;
        return -1;
    }
    m_StepSeconds.clear();
    auto clock = std::chrono::steady_clock::now();
    // Each call records the time since the previous one and restarts the clock, so the entries
    // follow one another without overlap.
    auto lap = [this, &clock](const char* step) {
        const auto now = std::chrono::steady_clock::now();
        m_StepSeconds.emplace_back(step, std::chrono::duration<double>(now - clock).count());
        clock = now;
    };
    m_Cancelled = false;
    // Asks for a Cancel before moving the progress on to the next stage, and records it in
    // m_Cancelled. Without a progress object nothing can be cancelled.
    auto cancelled = [this](const char* next) {
        if (!m_Progress) return false;
        if (m_Progress->Cancelled()) return m_Cancelled = true;
        m_Progress->Step();
        m_Progress->SetText(next);
        return false;
    };
    if (m_Progress) {
        m_Progress->SetRange(0, 4, 1);
        m_Progress->SetText("Placing the forming points...");
    }
    const std::string seed = std::to_string(m_Parameters.Seed);
    if (!m_pModel) {
        m_LastError = "Error: no model to generate into";
        return -1;
    }
    m_pModel->m_Dimension = 1;
    m_pModel->m_DofsPerNode = 2;
    m_pModel->m_InitialConfiguration = true;
    m_pModel->m_Version = 2.0;
    m_pModel->m_HistoryRow = false;
    m_Parameters.Enabled = true;
    // The lattice is made only in the periodic branch below, so a hexagonal mesh switches that
    // branch on whatever the caller set.
    if (m_Parameters.HexMesh) m_Parameters.Periodic = true;

    if (!m_Parameters.Periodic) {
        if (!GenerateFormingPoints()) {
            // The generator returns false both for a Cancel and for running out of tries, so the
            // flag has to be looked at first. The comma operator runs Fail() and then returns -1.
            if (m_Cancelled) return Fail("Generation cancelled"), -1;
            Fail("Error: Number of forming points too great for mesh with seed " + seed +
                 "\nForming Point Generation failed.\n");
            // The points placed are kept (FormingPoints()); the user learns how far it got.
            const int asked = m_Parameters.NumberOfCells;
            // Added after Fail(), so this longer explanation reaches the user but not the log,
            // which is closed by now.
            m_LastError += "\n" + std::to_string(m_InteriorCount) + " of the " + std::to_string(asked) +
                           (asked == 1 ? " cell" : " cells") + " asked for " + (m_InteriorCount == 1 ? "was" : "were") +
                           " placed before a point found no place at the spacing given within Max Tries (" +
                           std::to_string(m_Parameters.MaxTries) +
                           "); ask for fewer cells, a smaller spacing, a larger patch or more tries.";
            return -1;
        }
        // Sorting has to come first: the reflection takes the first m_InteriorCount entries to be
        // the interior points, and it also gives every point its final index.
        SortFormingPoints();
        ReflectFormingPoints();
    } else {
        std::vector<Point> base, tiled;
        // The random generator returns false only for a Cancel, and reports too few points through
        // m_Shortfall instead. The hexagonal one returns false when its lattice does not fit, with
        // the reason already in m_LastError.
        if (m_Parameters.HexMesh ? !GenerateHexPeriodicPoints(base) : !GenerateRandomPeriodicPoints(base)) {
            if (m_Cancelled) return Fail("Generation cancelled"), -1;
            return Fail("Error: " + m_LastError + "\nForming Point Generation failed.\n"), -1;
        }
        // Tiling fills m_PointMap, which the next call reads to tell the original points from
        // their copies.
        TilePeriodicPoints(base, tiled);
        SetPeriodicFormingPoints(tiled);
    }
    lap("points");
    if (cancelled("Walking the cells...")) return Fail("Generation cancelled"), -1;

    // A tissue that cannot be made from the fewer points of a shortfall says so too: asking
    // for more cells would not help there.
    auto failMaking = [this](const std::string& text) {
        Fail(text);
        // Fail() overwrites m_LastError, so the shortfall can only be appended after it. It is
        // then cleared, since the message now carries it.
        if (!m_Shortfall.empty()) m_LastError += "\nThe forming points: " + m_Shortfall + ".";
        m_Shortfall.clear();
        return -1;
    };
    // The result is not needed: the walk returns false only for a Cancel, and that sets
    // m_Cancelled, which is tested below.
    GenerateCells();
    lap("cells");
    if (m_Cancelled || cancelled("Checking the cells...")) return m_Cancelled = true, Fail("Generation cancelled"), -1;
    // A walk that did not close would leave a cell without neighbours, which no element can
    // be made of; the whole tissue is refused rather than written with a hole in it.
    for (const VoronoiCell& cell : m_Cells)
        if (cell.abandoned) {
            char at[96];
            std::snprintf(at, sizeof at, "(%g, %g)", cell.x, cell.y);
            return failMaking("Error: Cell Generation Failed with Seed " + seed + "\nThe cell of the forming point at " + at +
                              " " + cell.why + ": " + std::to_string(m_InteriorCount) +
                              (m_InteriorCount == 1 ? " cell is" : " cells are") +
                              " too few to close every cell of this patch; ask for more cells, a smaller patch, or a "
                              "larger Search Range.\n");
        }
    // This check only writes to the log, so a mismatch between neighbours does not stop the
    // generation here.
    CheckCellIntegrity();
    lap("check");
    if (cancelled("Writing the model...")) return Fail("Generation cancelled"), -1;
    if (!TranscribeCells())
        return failMaking("Error: Cell transcription or side lengthening failed with Seed " + seed + "\n");
    lap("transcribe");

    // Computed after the transcription because lengthening short sides moves nodes.
    m_pModel->CalculateBoundingBox();
    // The name has to match the m_ControlName that TranscribeCells() gives each element.
    m_pModel->AddElementControl(3, "ECCell1");
    if (auto* control = dynamic_cast<ECCell*>(m_pModel->m_ElementControls["ECCell1"].get())) {
        control->m_PlaneState = 1;
        control->m_PlaneValue = 0.0;
        control->m_MinLength = 5.0;
        control->m_NewLength = 5.1;
        control->m_VolumeConstraint = true;
        control->m_VolumeConstraintValue = -1.0;
        // The run turns "Normal" cells on the tissue's border (and, periodic, next to its
        // seams) "Border2" and later "Border": they keep the rows of "Normal", so the border
        // pulls as the cells did.
        control->m_CellTypeNames = {"Normal", "Wound", "Medium"};
        const double v = m_DefaultPairValue;
        // Three cell types make six unordered pairs when a type is also paired with itself (3 x 4
        // / 2), one value for each.
        control->m_EdgeProperties = {v, v, v, 0.0, v, 0.0};
        AddBorderCellTypes(*control);
    }
    // Type 3 and the name "VI1" are what TranscribeCells() wrote into each element, so the two
    // places have to change together.
    m_pModel->AddMaterial(3, "VI1", 1.0, 0.0);
    *m_pModel->m_pVoronoi2D = m_Parameters;
    // 2000 steps with output every 200 make ten outputs over a run of 200 time units.
    ControlParameters& c = m_pModel->m_Controls;
    c.m_StepSize = 0.1;
    c.m_NumberSteps = 2000;
    c.m_OutputEvery = 200;
    c.m_OutputEveryData = 200;
    c.m_BlowUp = true;
    c.m_BlowUpLimit = 1000.0;
    // Output types and their arguments are parallel lists: each type pushed needs an entry in the
    // other, even an empty one.
    c.m_OutputTypes.push_back(32);
    c.m_OutputArguments.emplace_back();
    if (m_Parameters.Periodic) AddPeriodicBoundaryConditions();
    else AddStraightBoundaryConditions();
    if (m_Log.is_open()) m_Log.close();
    // For a patch with straight sides this is where the cells are converted. The periodic path has
    // already done so in TranscribeCells(), because its edge pairing needs the converted cells.
    m_pModel->ConvertCellsToCell2D();
    lap("setup");
    return 1;
}

// --- Forming points ---

bool CVoronoi2D::DrawCancelled(long long draws)
{
    // The user's Cancel is looked at every few thousand draws: a crowded patch can try long.
    if (!m_Progress || (draws & 4095) != 0 || !m_Progress->Cancelled()) return false;
    // Lets Generate() tell a Cancel from a failed placement, as the point generators return false
    // for both.
    m_Cancelled = true;
    return true;
}

// Draws points one at a time and rejects those too close to an earlier one, until enough lie
// inside the patch. Returns false on a Cancel or when the tries run out; the points placed so far
// stay in m_FormingPoints.
bool CVoronoi2D::GenerateFormingPoints()
{
    const Voronoi2DParameters& p = m_Parameters;
    SeedRandom(static_cast<unsigned>(p.Seed));
    OpenLog();
    // Sides that are not straight get a band of extra points beyond them, so that the cells at the
    // border have neighbours to close against. With an offset of 0, a length of 1000 and a band of
    // 60, a straight left and a loose right side give x from 0 to 1060. Straight sides get their
    // outer points from ReflectFormingPoints() instead.
    m_Band = p.Spacing * p.ReflectBandWidth;
    m_XMin = p.XOffset - (p.LeftStraight ? 0.0 : m_Band);
    m_XMax = p.XOffset + p.Length + (p.RightStraight ? 0.0 : m_Band);
    m_YMin = p.YOffset - (p.BottomStraight ? 0.0 : m_Band);
    m_YMax = p.YOffset + p.Width + (p.TopStraight ? 0.0 : m_Band);
    m_FormingPoints.clear();
    m_InteriorCount = 0;
    // Dividing by 32768, one more than the largest draw, keeps the fraction below 1.
    const double scale = 1.0 / 32768.0;
    // A point that is too close lies nearer than Spacing + 1 (the distance is truncated), so
    // within the squares around the candidate.
    const bool grid = m_UseGrid && p.Spacing >= 1.0;
    Grid near;
    near.size = p.Spacing + 1.0;
    std::vector<int> around;
    long long draws = 0;
    while (m_InteriorCount < p.NumberOfCells) {
        int tries = 0;
        while (tries <= p.MaxTries) {
            if (DrawCancelled(++draws)) return false;
            // The two draws are separate statements so that x always takes the first one; inside a
            // single expression the order of the calls could differ between compilers.
            const int r1 = NextRandom();
            const int r2 = NextRandom();
            const double x = std::trunc(m_XMin + r1 * scale * (m_XMax - m_XMin));
            const double y = std::trunc(m_YMin + r2 * scale * (m_YMax - m_YMin));
            // A point on an axis is drawn again; the draw counts as a try, so a patch whose
            // whole-number points all lie on the axes ends as one too small.
            bool accepted = x != 0.0 && y != 0.0;
            // Distances are cut to whole numbers before the comparison. At a spacing of 20.5 a
            // distance of 20.9 counts as 20 and is rejected, while at a whole spacing such as 20
            // the cut makes no difference.
            if (accepted && grid) {
                near.Around(x, y, around);
                for (int k : around)
                    if (std::trunc(Dist(x, y, m_FormingPoints[k].x, m_FormingPoints[k].y)) < p.Spacing) {
                        accepted = false;
                        break;
                    }
            } else if (accepted) {
                for (const FormingPoint& f : m_FormingPoints)
                    if (std::trunc(Dist(x, y, f.x, f.y)) < p.Spacing) {
                        accepted = false;
                        break;
                    }
            }
            if (accepted) {
                FormingPoint f;
                f.x = x;
                f.y = y;
                f.index = 0;
                // Only points inside the patch count towards the cells asked for. Points in the
                // outer band take up room and draws but make no cell.
                if (p.IsInsidePatch(static_cast<int>(x), static_cast<int>(y))) {
                    f.kind = kInterior;
                    ++m_InteriorCount;
                } else {
                    f.kind = kExterior;
                }
                if (grid) near.Add(x, y, static_cast<int>(m_FormingPoints.size()));
                m_FormingPoints.push_back(f);
                break;
            }
            ++tries;
        }
        // The loop ends here through too many rejections or through a point accepted when the
        // tries already stood at the limit, and both stop the run. With Max Tries 0 the first
        // point is placed at try 0, and 0 >= 0 ends it.
        if (tries >= p.MaxTries) return false;
    }
    return true;
}

// For example, exterior x = 5, interior 3, exterior 4 and interior 1 become interior 1 and 3, then
// exterior 5 and 4.
bool CVoronoi2D::SortFormingPoints()
{
    // Ascending x, equal x keeping their order; then the interior points first in that
    // order and the exterior points behind them in reverse order. This is the order that
    // two bubble passes give (the first swapping on a strictly smaller x, the second
    // whenever the left point is exterior, which carries the first exterior point of the
    // unsorted part to its end on every sweep), reached in n log n.
    std::vector<FormingPoint>& v = m_FormingPoints;
    std::stable_sort(v.begin(), v.end(), [](const FormingPoint& a, const FormingPoint& b) { return a.x < b.x; });
    const auto exterior = std::stable_partition(v.begin(), v.end(), [](const FormingPoint& f) { return f.kind != kExterior; });
    std::reverse(exterior, v.end());
    return true;
}

// The line halfway between a point and its mirror image is the side itself, so mirroring the
// points near a straight side makes the cells there end exactly on it. Only points within the band
// of a side are mirrored.
bool CVoronoi2D::ReflectFormingPoints()
{
    const Voronoi2DParameters& p = m_Parameters;
    const bool T = p.TopStraight, B = p.BottomStraight, L = p.LeftStraight, R = p.RightStraight;
    auto add = [this](double x, double y) {
        FormingPoint f;
        f.x = x;
        f.y = y;
        f.kind = kExterior;
        m_FormingPoints.push_back(f);
    };
    for (int k = 0; k < m_InteriorCount; ++k) {
        // Copied out rather than referenced, because add() appends to the same vector and may move
        // its storage.
        const double x = m_FormingPoints[k].x, y = m_FormingPoints[k].y;
        const bool nt = y > m_YMax - m_Band, nb = y < m_YMin + m_Band, nl = x < m_XMin + m_Band, nr = x > m_XMax - m_Band;
        // Mirror coordinates: with m_XMax at 1000, a point at x = 990 has its image at 1010.
        const double xl = 2 * m_XMin - x, xr = 2 * m_XMax - x, yt = 2 * m_YMax - y, yb = 2 * m_YMin - y;
        if (T && nt) add(x, yt);
        if (B && nb) add(x, yb);
        if (L && nl) add(xl, y);
        if (R && nr) add(xr, y);
        // A point near two straight sides also needs the image across their common corner, or the
        // corner cell would not be bounded properly.
        if (T && L && nt && nl) add(xl, yt);
        if (T && R && nt && nr) add(xr, yt);
        if (B && L && nb && nl) add(xl, yb);
        if (B && R && nb && nr) add(xr, yb);
    }
    // Mirrors the strip beyond a loose side across the straight side next to it, so that cells
    // near such a corner are closed too. The vector grows during the loop, so images are visited
    // as well; an image beyond a side fails that side's strict test and is not mirrored straight
    // back.
    for (std::size_t k = m_InteriorCount; k < m_FormingPoints.size(); ++k) {
        const double x = m_FormingPoints[k].x, y = m_FormingPoints[k].y;
        const bool top = m_YMax - m_Band < y && y < m_YMax, bottom = m_YMin < y && y < m_YMin + m_Band;
        // On a loose side m_XMin and m_XMax already include the band, so there these flags pick
        // out the strip outside the patch.
        const bool left = m_XMin < x && x < m_XMin + m_Band, right = m_XMax - m_Band < x && x < m_XMax;
        if (T && !L && top && left) add(x, 2 * m_YMax - y);
        if (T && !R && top && right) add(x, 2 * m_YMax - y);
        if (B && !L && bottom && left) add(x, 2 * m_YMin - y);
        if (B && !R && bottom && right) add(x, 2 * m_YMin - y);
        if (!T && L && top && left) add(2 * m_XMin - x, y);
        if (!T && R && top && right) add(2 * m_XMax - x, y);
        if (!B && L && bottom && left) add(2 * m_XMin - x, y);
        if (!B && R && bottom && right) add(2 * m_XMax - x, y);
    }
    // Numbered only now that nothing more is added, so index equals position. The cell walk uses
    // it to get back into m_FormingPoints.
    for (std::size_t k = 0; k < m_FormingPoints.size(); ++k) m_FormingPoints[k].index = static_cast<int>(k);
    return true;
}

namespace {
// The value comes from std::random_device and not from a clock. A tissue made with it is not tied
// to the Seed parameter.
unsigned ClockSeed()
{
    std::random_device device;
    return device();
}
}  // namespace

// Places points in one period, starting at the origin. Running out of tries is not a failure here:
// the points found so far are kept, m_Shortfall explains why there are fewer, and the result is
// still true. False means a Cancel.
bool CVoronoi2D::GenerateRandomPeriodicPoints(std::vector<Point>& out)
{
    const Voronoi2DParameters& p = m_Parameters;
    SeedRandom(p.RandomSeed ? ClockSeed() : static_cast<unsigned>(p.Seed));
    out.clear();
    const bool grid = m_UseGrid && p.Spacing > 0.0;
    Grid near;
    near.size = p.Spacing + 1.0;
    std::vector<int> around;
    long long draws = 0;
    while (static_cast<int>(out.size()) < p.NumberOfCells) {
        // The count starts again for each point, and the point is given up once it exceeds Max
        // Tries: with 3, the fourth rejection ends the search. The first point has nothing to be
        // too close to, so at least one is found.
        int rejected = 0;
        bool placed = false;
        while (!placed) {
            if (DrawCancelled(++draws)) return false;
            // Dividing by 32767 lets the largest draw reach the full length, unlike the division
            // by 32768 in GenerateFormingPoints(). The distances below are compared without being
            // cut to whole numbers.
            const double x = std::trunc(NextRandom() * p.Length / 32767.0);
            const double y = std::trunc(NextRandom() * p.Width / 32767.0);
            bool far = true;
            if (grid) {
                near.Around(x, y, around);
                for (int k : around)
                    if (Dist(x, y, out[k].x, out[k].y) < p.Spacing) {
                        far = false;
                        break;
                    }
            } else {
                for (const Point& q : out)
                    if (Dist(x, y, q.x, q.y) < p.Spacing) {
                        far = false;
                        break;
                    }
            }
            if (far) {
                if (grid) near.Add(x, y, static_cast<int>(out.size()));
                out.push_back({x, y});
                placed = true;
            } else if (++rejected > p.MaxTries) {
                // The tissue is built from the points placed; the caller tells the user how
                // many that is.
                const std::string found = std::to_string(out.size());
                m_Shortfall = "cannot find next valid forming point; points found = " + found + " of the " +
                              std::to_string(p.NumberOfCells) + " cells asked for: no further point found a place at " +
                              "the spacing given within Max Tries (" + std::to_string(p.MaxTries) +
                              "), so the tissue is built from the " + found + (out.size() == 1 ? " point" : " points") +
                              " found";
                return true;
            }
        }
    }
    return true;
}

// Lays out rows of evenly spaced points, each odd row shifted by half a spacing, and moves every
// point by a random amount. Returns false when not even one row or column fits.
bool CVoronoi2D::GenerateHexPeriodicPoints(std::vector<Point>& out)
{
    const double N = m_Parameters.NumberOfCells, L = m_Parameters.Length, W = m_Parameters.Width;
    const double s0 = std::sqrt(L * W) / std::sqrt(N);
    // Cutting to whole columns and rows can change the number of cells. For 10 cells in 1000 by
    // 1000, s0 is 316.2, which gives 3 by 3 and so 9 cells.
    const int columns = static_cast<int>(L / s0), rows = static_cast<int>(W / s0);
    // A very long patch can leave no whole row: 1 cell in 10000 by 100 gives s0 = 1000 and 100 /
    // 1000 = 0 rows.
    if (columns < 1 || rows < 1) {
        m_LastError = "a hexagonal lattice of " + std::to_string(static_cast<int>(N)) +
                      " cells does not fit across the patch (Length and Width too unequal)";
        return false;
    }
    const double a = std::sqrt(L * W) / std::sqrt(static_cast<double>(columns) * rows);
    // Rows are about 0.866 a apart, so the lattice is flatter than the patch. For 100 cells in
    // 1000 by 1000, a is 100 with 10 rows, and the width becomes 1000 - 100 x 10 x 0.125 = 875.
    // This has to happen before TilePeriodicPoints() reads the width as its period.
    m_Parameters.SetWidth(W - a * rows * 0.125);
    SeedRandom(m_Parameters.RandomSeed ? ClockSeed() : static_cast<unsigned>(m_Parameters.Seed));
    const double v = m_Parameters.HexRandomVariation;
    // Uniform over -v to v, both ends included. A v of 0 leaves the lattice exact, though the
    // draws are still made.
    auto uniform = [this, v]() { return -v + 2.0 * v * NextRandom() / 32767.0; };
    out.clear();
    for (int i = 0; i < rows; ++i) {
        const double y0 = std::sqrt(3.0) * i * 0.5 * a + a / 2;
        for (int j = 0; j < columns; ++j) {
            // Separate statements fix the order of the draws: x first, then y.
            const double u1 = uniform();
            const double u2 = uniform();
            double x = u1 + j * a + a / 4;
            if (i % 2 == 1) x += a / 2;
            out.push_back({x, u2 + y0});
        }
    }
    return true;
}

// Surrounds the base points with copies one period away in all eight directions, so cells at the
// border find their neighbours across the seam. Each copy's origin is kept in m_PointMap.
void CVoronoi2D::TilePeriodicPoints(const std::vector<Point>& base, std::vector<Point>& out)
{
    const double L = m_Parameters.Length, W = m_Parameters.Width;
    out.clear();
    m_PointMap.clear();
    m_TileMap.clear();
    m_TileMap[4] = 0;
    // The originals go in first, so base point k stays at position k and the interior points lead
    // the list without any sorting.
    for (std::size_t k = 0; k < base.size(); ++k) {
        out.push_back(base[k]);
        m_PointMap[static_cast<int>(k)] = {static_cast<int>(k), 4, static_cast<int>(k), 0.0, 0.0};
    }
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            if (i == 0 && j == 0) continue;
            // Tiles are numbered 0 to 8 with the original at 4: a shift of (-1, -1) is tile 0, (0,
            // 1) is 5 and (1, 1) is 8.
            const int tile = 3 * (i + 1) + (j + 1);
            m_TileMap[tile] = static_cast<int>(out.size());
            for (std::size_t k = 0; k < base.size(); ++k) {
                const double x = base[k].x + i * L, y = base[k].y + j * W;
                // Copies exactly on the outer limits are dropped, for instance a base point at x =
                // 0 shifted to -L. A tile can therefore hold fewer points than the base, which is
                // why a copy's origin is looked up and not computed from its index.
                if (-L < x && x < 2 * L && -W < y && y < 2 * W) {
                    const int index = static_cast<int>(out.size());
                    out.push_back({x, y});
                    m_PointMap[index] = {index, tile, static_cast<int>(k), double(i), double(j)};
                }
            }
        }
}

void CVoronoi2D::SetPeriodicFormingPoints(const std::vector<Point>& tiled)
{
    m_FormingPoints.clear();
    m_InteriorCount = 0;
    for (std::size_t i = 0; i < tiled.size(); ++i) {
        FormingPoint f;
        f.x = tiled[i].x;
        f.y = tiled[i].y;
        f.index = static_cast<int>(i);
        const auto it = m_PointMap.find(static_cast<int>(i));
        // Tile 4 holds the originals, and only these get a cell of their own; all copies are
        // exterior.
        if (it != m_PointMap.end() && it->second.tile == 4) {
            f.kind = kInterior;
            ++m_InteriorCount;
        } else {
            f.kind = kExterior;
        }
        m_FormingPoints.push_back(f);
    }
}

// --- Cells ---

int CVoronoi2D::SearchRadius() const
{
    if (m_InteriorCount <= 0) return 0;
    // The radius of a circle as large as SearchRange average cells. For a range of 20 and 100
    // cells in 1000 by 1000, the area is 20 x 10000, the radius 252.3, and the result 252.
    const double r = std::sqrt(m_Parameters.SearchRange / kPi * m_Parameters.Length * m_Parameters.Width / m_InteriorCount);
    // Converting a double beyond the range of int is undefined, so a huge radius is held at the
    // largest int.
    return r < 2147483647.0 ? static_cast<int>(r) : 2147483647;
}

// Returns the index of the nearest point strictly within the radius, or kNone. Of several at the
// same distance the lowest index wins, because only a smaller distance replaces the best.
int CVoronoi2D::FindNearestFormingPoint(int exclude, int x, int y, double radius) const
{
    int best = kNone;
    double bestDistance = radius;
    for (std::size_t k = 0; k < m_FormingPoints.size(); ++k) {
        if (static_cast<int>(k) == exclude) continue;
        const double d = Dist(x, y, m_FormingPoints[k].x, m_FormingPoints[k].y);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(k);
        }
    }
    return best;
}

// The same search over a given list. It picks the same winner among equal distances as the full
// scan as long as the list is ascending, which Grid::Around() ensures.
int CVoronoi2D::FindNearestFormingPoint(int exclude, int x, int y, double radius, const std::vector<int>& among) const
{
    int best = kNone;
    double bestDistance = radius;
    for (int k : among) {
        if (k == exclude) continue;
        const double d = Dist(x, y, m_FormingPoints[k].x, m_FormingPoints[k].y);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

// Intersects the perpendicular bisectors of two sides of the triangle, leaving out the longest
// one. For (0, 0), (4, 0) and (0, 2) the bisectors are y = 1 and x = 2, so the centre is (2, 1).
CVoronoi2D::Point CVoronoi2D::Circumcentre(Point p, Point q, Point r)
{
    const double pq = Dist(p.x, p.y, q.x, q.y), pr = Dist(p.x, p.y, r.x, r.y), qr = Dist(q.x, q.y, r.x, r.y);
    Point a1, b1, a2, b2;   // the two sides whose bisectors are intersected
    if (pq >= pr && pq >= qr) {
        a1 = p, b1 = r, a2 = q, b2 = r;
    } else if (pr >= pq && pr >= qr) {
        a1 = p, b1 = q, a2 = r, b2 = q;
    } else {
        a1 = r, b1 = p, a2 = q, b2 = p;
    }
    // Bisector of side (a, b): through the midpoint m, normal to (b - a): (b - a) . (X - m) = 0.
    const double mx1 = (a1.x + b1.x) / 2, my1 = (a1.y + b1.y) / 2, dx1 = b1.x - a1.x, dy1 = b1.y - a1.y;
    const double mx2 = (a2.x + b2.x) / 2, my2 = (a2.y + b2.y) / 2, dx2 = b2.x - a2.x, dy2 = b2.y - a2.y;
    const double c1 = dx1 * mx1 + dy1 * my1, c2 = dx2 * mx2 + dy2 * my2;
    const double det = dx1 * dy2 - dy1 * dx2;
    // Points in line have parallel bisectors and no centre. The NaN tells FindNextVertex() to pass
    // over the candidate.
    if (det == 0.0) return {std::nan(""), std::nan("")};
    // A level first side has an upright bisector, so x is its midpoint without any rounding from
    // the division below.
    if (dy1 == 0.0) {
        const double x = mx1;
        return {x, dy2 != 0.0 ? (c2 - dx2 * x) / dy2 : std::nan("")};
    }
    // The two bisector equations solved by Cramer's rule.
    return {(c1 * dy2 - dy1 * c2) / det, (dx1 * c2 - c1 * dx2) / det};
}

// Lists the points that could follow the current neighbour on a counter-clockwise walk around the
// centre: those within the radius and less than half a turn on, sorted by angle. A null "among"
// searches all forming points.
void CVoronoi2D::CollectCandidates(const FormingPoint& neighbour, const FormingPoint& centre, int radius,
                                   std::vector<Candidate>& out, const std::vector<int>* among) const
{
    out.clear();
    // The current neighbour has to stay at position 0, where FindNextVertex() expects it; the sort
    // below starts behind it.
    out.push_back({neighbour.x, neighbour.y, 0.0, neighbour.index});
    const std::size_t count = among ? among->size() : m_FormingPoints.size();
    for (std::size_t n = 0; n < count; ++n) {
        const FormingPoint& k = m_FormingPoints[among ? (*among)[n] : n];
        if (Dist(k.x, k.y, centre.x, centre.y) >= radius) continue;
        // Leaves out the centre itself, which would have no direction. The test goes by
        // coordinates, so a point at the very same place is skipped too.
        if (k.x == centre.x && k.y == centre.y) continue;
        const double a = CounterClockwiseAngle(centre.x, centre.y, neighbour.x, neighbour.y, k.x, k.y);
        // The current neighbour is met again in this loop, but its angle comes out as 360 and
        // fails the test, so it is not listed twice.
        if (a < 180.0) out.push_back({k.x, k.y, a, k.index});
    }
    // Stable by angle (the list is short).
    std::stable_sort(out.begin() + 1, out.end(), [](const Candidate& a, const Candidate& b) { return a.angle < b.angle; });
}

// Each circumcentre of the centre, the current neighbour and a candidate lies on the bisector
// between the first two. The one at the smallest signed angle comes first along that bisector and
// is the cell's next vertex. With the centre at (0, 0) and the neighbour at (4, 0), candidate (0,
// 4) gives (2, 2) at 45 degrees and (0, 2) gives (2, 1) at 26.6, so (0, 2) is chosen. False when
// no candidate gives a vertex.
bool CVoronoi2D::FindNextVertex(const FormingPoint& centre, int& next, int& current, double& x, double& y,
                                const std::vector<Candidate>& candidates) const
{
    // Larger than any signed angle, so the first usable candidate is always taken.
    double best = 999.0;
    bool found = false;
    x = y = 0.0;
    const Point c0{candidates[0].x, candidates[0].y};
    const double ux = c0.x - centre.x, uy = c0.y - centre.y;
    for (std::size_t k = 1; k < candidates.size(); ++k) {
        // A candidate on the line through the centre and the current neighbour (an exact
        // lattice has them) has no circumcentre with them; rounding would give a point far
        // away that sends the walk astray.
        const double vx = candidates[k].x - centre.x, vy = candidates[k].y - centre.y;
        if (std::fabs(ux * vy - uy * vx) <= 1e-9 * std::hypot(ux, uy) * std::hypot(vx, vy)) continue;
        const Point C = Circumcentre({centre.x, centre.y}, c0, {candidates[k].x, candidates[k].y});
        if (!std::isfinite(C.x) || !std::isfinite(C.y)) continue;
        const double t = SignedAngle(centre.x, centre.y, c0.x, c0.y, C.x, C.y);
        // Several points on one circle, as in a square lattice, share a circumcentre. The small
        // allowance lets the last of them in angular order win, so the walk goes straight to the
        // far one instead of adding sides of no length.
        if (!std::isnan(t) && t <= best + 0.000001) {
            x = C.x;
            y = C.y;
            next = candidates[k].index;
            current = candidates[0].index;
            best = t;
            found = true;
        }
    }
    return found;
}

// Walks counter-clockwise around each interior point, from neighbour to neighbour, until it is
// back at the first. The nearest point is used to start because it always shares a side with the
// cell. A cell that cannot be closed is kept and marked abandoned with a reason; false means a
// Cancel.
bool CVoronoi2D::GenerateCells()
{
    m_Cells.clear();
    const int radius = SearchRadius();
    std::vector<Candidate> candidates;
    // Every point a walk looks at lies within the radius of the cell's point (or of its
    // whole-number part): within the squares around it when they are a little wider.
    const bool grid = m_UseGrid && radius > 0;
    Grid near;
    // The search for the first neighbour starts from whole-number coordinates, which can lie up to
    // about 1.41 away from the real point, so 2 more than the radius covers it.
    near.size = radius + 2.0;
    if (grid)
        for (std::size_t k = 0; k < m_FormingPoints.size(); ++k) near.Add(m_FormingPoints[k].x, m_FormingPoints[k].y, static_cast<int>(k));
    std::vector<int> around;
    for (int i = 0; i < m_InteriorCount; ++i) {
        // Asks for a Cancel once every 64 cells.
        if (m_Progress && (i & 63) == 0 && m_Progress->Cancelled()) {
            m_Cancelled = true;
            return false;
        }
        const FormingPoint& centre = m_FormingPoints[i];
        VoronoiCell cell;
        cell.id = i;
        cell.x = centre.x;
        cell.y = centre.y;
        if (grid) near.Around(centre.x, centre.y, around);
        const std::vector<int>* among = grid ? &around : nullptr;
        const int first = grid ? FindNearestFormingPoint(i, static_cast<int>(centre.x), static_cast<int>(centre.y), radius, around)
                               : FindNearestFormingPoint(i, static_cast<int>(centre.x), static_cast<int>(centre.y), radius);
        if (first == kNone) {
            cell.abandoned = true;
            cell.why = "has no other forming point within the search radius (" + std::to_string(radius) + ")";
            // Stored even though it is abandoned, so that m_Cells[i] always belongs to forming
            // point i.
            m_Cells.push_back(std::move(cell));
            continue;
        }
        std::vector<int> steps;
        int current = first;
        while (true) {
            CollectCandidates(m_FormingPoints[current], centre, radius, candidates, among);
            int next = kNone, owner = current;
            double x = 0.0, y = 0.0;
            if (!FindNextVertex(centre, next, owner, x, y, candidates)) {
                cell.abandoned = true;   // no way on from here
                cell.why = "is not closed by the forming points around it (its Voronoi cell is open)";
                break;
            }
            // A vertex and its neighbour are stored together: vertex j lies between neighbour j
            // and neighbour j + 1, wrapping at the end. TranscribeCells() depends on this pairing.
            cell.vertices.push_back({x, y, current});
            steps.push_back(owner);
            current = next;
            if (current == first) break;
            if (static_cast<int>(cell.vertices.size()) == kMaxVertices) break;
        }
        // Reaching the limit counts as not closed, even if the last step came back to the start,
        // so a valid cell has at most kMaxVertices - 1 sides.
        if (static_cast<int>(cell.vertices.size()) >= kMaxVertices) {
            cell.abandoned = true;
            cell.why = "did not close within " + std::to_string(kMaxVertices - 1) + " sides";
        }
        if (!cell.abandoned) {
            // Turns point indices into element numbers. Interior point 7 becomes 8, a periodic
            // copy of base point 7 becomes kOutside + 8, and every outer point of a patch that is
            // not periodic becomes plain kOutside.
            for (int n : steps) {
                if (n < m_InteriorCount) {
                    cell.neighbourIds.push_back(n + 1);
                    cell.interiorMarks.push_back(-1);
                } else if (m_Parameters.Periodic) {
                    cell.neighbourIds.push_back(kOutside + m_PointMap[n].baseIndex + 1);
                } else {
                    cell.neighbourIds.push_back(kOutside);
                }
            }
        }
        m_Cells.push_back(std::move(cell));
    }
    return true;
}

// Neighbours should be mutual: the interior neighbours of a cell are counted, then how often they
// name the cell in return. Unequal counts are logged, and the result is true either way.
bool CVoronoi2D::CheckCellIntegrity()
{
    for (const VoronoiCell& cell : m_Cells) {
        int a = 0, b = 0;
        const int own = static_cast<int>(cell.id) + 1;
        for (int n : cell.neighbourIds) {
            if (n >= kOutside) continue;
            ++a;
            if (n - 1 >= 0 && n - 1 < static_cast<int>(m_Cells.size()))
                b += static_cast<int>(std::count(m_Cells[n - 1].neighbourIds.begin(), m_Cells[n - 1].neighbourIds.end(), own));
        }
        if (a != b) Log("Error: Invalid mesh due to node-neighbor relationship inaccuracy\n");
    }
    return true;
}

// --- Transcription ---

bool CVoronoi2D::TranscribeCells()
{
    CMekonData& model = *m_pModel;
    // Read once and then counted on by hand, because asking the model again for each node would
    // mean a scan every time.
    int nextIndex = model.GetNextNodeIndex();
    for (std::size_t c = 0; c < m_Cells.size(); ++c) {
        const VoronoiCell& cell = m_Cells[c];
        // Element ids start at 1 to agree with the neighbour numbers written by GenerateCells(),
        // so the model must not hold elements under these ids yet.
        const int e = static_cast<int>(c) + 1;
        const std::vector<int>& ids = cell.neighbourIds;
        const int count = static_cast<int>(ids.size());
        // A cell without one neighbour per vertex cannot be made into an element.
        if (count == 0 || count != static_cast<int>(cell.vertices.size())) return false;
        model.AddElement(Cell::kTypeCode, e);
        auto* element = dynamic_cast<Cell*>(model.FindElement(e));
        if (!element) return false;
        element->SetColor(0, 255, 0);
        element->m_ControlName = "ECCell1";
        element->m_MaterialName = "VI1";
        element->m_MaterialType = 3;
        element->m_Thickness = 1.0;
        element->m_Neighbours.clear();
        // Shifted by one so that entry d is the cell across the side from node d to node d + 1.
        // GetCellNeighbour() and LengthenSide() count on this.
        for (int d = 0; d < count; ++d) element->m_Neighbours.push_back(ids[(d + 1) % count]);
        element->m_Ages.assign(count, 0.0);
        for (int j = 0; j < count; ++j) {
            // Vertex j touches this cell and its neighbours r and t. If the lower of those two
            // comes before this cell, its element already holds the node, which must be reused;
            // otherwise this cell is the first to need it and creates it.
            const int r = ids[(j + 1) % count], t = ids[j], d = std::min(r, t);
            int nodeId = -1;
            if (d < e) {
                const std::vector<int>& other = m_Cells[d - 1].neighbourIds;
                const auto it = std::find(other.rbegin(), other.rend(), e);
                const Element* owner = model.FindElement(d);
                if (it != other.rend() && owner) {
                    // The position of this cell among the other cell's neighbours. The search runs
                    // from the back, so it is the last such position if there are several.
                    const int k = static_cast<int>(other.rend() - it) - 1;
                    const int n = static_cast<int>(other.size());
                    // Both cells run counter-clockwise, so their shared side runs from node k - 1
                    // to node k in the other cell and the opposite way here. When r is the lower
                    // one, this vertex is node k there, otherwise node k - 1. With k = 2 that is
                    // nodes[2] or nodes[1]; with k = 5 of 6 and r lower, l wraps to 0 and means
                    // the last node.
                    const int l = r < t ? (k + 1 == n ? 0 : k + 1) : k;
                    const std::vector<int>& nodes = owner->m_NodeIDs;
                    if (!nodes.empty()) nodeId = l == 0 ? nodes.back() : nodes[l - 1];
                }
                if (nodeId < 0) Log("Warning: Invalid Voronoi mesh caused by failed node generation\n");
            } else {
                // The number of nodes serves as the next free id, which works only while the ids
                // run from 0 without gaps, as they do in an initially empty model.
                nodeId = static_cast<int>(model.m_Nodes.size());
                // Coordinates smaller than 1e-8 are rounding left over from the circumcentre and
                // become exactly 0.
                auto clean = [](double v) { return std::isnan(v) ? -100.0 : (std::fabs(v) < 1e-8 ? 0.0 : v); };
                // Node indices follow on from the model's without a scan of its nodes per node.
                if (Node* node = model.NewNode(nodeId)) {
                    node->m_Current[0] = node->m_Initial[0] = clean(cell.vertices[j].x);
                    node->m_Current[1] = node->m_Initial[1] = clean(cell.vertices[j].y);
                    node->SetNodeIndex(nextIndex++);
                    model.RegisterNodeDofs();
                }
            }
            // A shared vertex that was not found fails the tissue, periodic or not: an element
            // must not name a node that does not exist.
            if (nodeId < 0 || !model.FindNode(nodeId)) return false;
            element->m_NodeIDs.push_back(nodeId);
        }
    }
    // Only a patch that is not periodic has its short sides lengthened; what follows pairs up the
    // edges of a periodic one.
    if (!m_Parameters.Periodic) return LengthenShortSides();

    // Has to come before the loop, since PeriodicImageEdge() works on Cell2D elements and their
    // edges.
    model.ConvertCellsToCell2D();
    for (const auto& [id, edgeBase] : model.m_Edges) {
        auto* edge = dynamic_cast<CSEdge2DA*>(edgeBase.get());
        // Picks the edges whose far side is a periodic copy, stored as kOutside plus an element
        // number; inner edges and edges without a second cell are passed over.
        if (!edge || edge->m_Cell2 <= kOutside || edge->m_Cell2 >= CSEdge::kNoCell) continue;
        // Undoes the numbering of GenerateCells(): kOutside + 8 means the image lies on element 8.
        const int base = edge->m_Cell2 - kOutside;
        int buddy = -1;
        if (const auto* cell = dynamic_cast<const Cell2D*>(model.FindElement(base)))
            buddy = PeriodicImageEdge(model, *cell, *edge, m_Parameters.Length, m_Parameters.Width);
        edge->m_Periodic = buddy;
        // Overwrites the copy's number, so the base has to be read first. The mark is also how the
        // second loop finds these edges.
        edge->m_Cell2 = CSEdge2DA::kPeriodicSide;
        edge->LinkPeriodicNodes(m_Parameters.Length, m_Parameters.Width);
    }
    // A corner vertex whose images along x and along y both fell outside the tissue keeps
    // only its diagonal image: tied to nothing, the two would drift apart. Such pairs are
    // tied after all the others, so that only images tied no other way are tied so.
    for (const auto& [id, edgeBase] : model.m_Edges)
        if (auto* edge = dynamic_cast<CSEdge2DA*>(edgeBase.get()); edge && edge->m_Cell2 == CSEdge2DA::kPeriodicSide)
            LinkDiagonalImages(model, *edge, m_Parameters.Length, m_Parameters.Width);
    return true;
}

// The index may run past either end and wraps around: in a cell of six nodes, -1 is node 5 and 7
// is node 1. Returns -1 for a missing or empty element.
int CVoronoi2D::GetCellNode(int elementId, int index) const
{
    const Element* e = m_pModel->FindElement(elementId);
    if (!e || e->m_NodeIDs.empty()) return -1;
    const int n = static_cast<int>(e->m_NodeIDs.size());
    return e->m_NodeIDs[((index % n) + n) % n];
}

// The cell across the side that starts at node "index", wrapping like GetCellNode(). Returns -1
// when the element is missing or has fewer neighbours than nodes.
int CVoronoi2D::GetCellNeighbour(int elementId, int index) const
{
    const auto* e = dynamic_cast<const Cell*>(m_pModel->FindElement(elementId));
    if (!e || e->m_NodeIDs.empty() || e->m_Neighbours.size() < e->m_NodeIDs.size()) return -1;
    const int n = static_cast<int>(e->m_NodeIDs.size());
    return e->m_Neighbours[((index % n) + n) % n];
}

// Position of a node in an element, searched from the end, or -1 when the element or the node is
// not there.
int CVoronoi2D::FindNodeInCell(int elementId, int nodeId) const
{
    const Element* e = m_pModel->FindElement(elementId);
    if (!e) return -1;
    for (int k = static_cast<int>(e->m_NodeIDs.size()) - 1; k >= 0; --k)
        if (e->m_NodeIDs[k] == nodeId) return k;
    return -1;
}

double CVoronoi2D::DistanceToNode(int a, int b) const
{
    const Node* p = m_pModel->FindNode(a);
    const Node* q = m_pModel->FindNode(b);
    // A missing node counts as very far away, so it never looks like a short distance.
    if (!p || !q) return 1e10;
    return Dist(p->m_Current[0], p->m_Current[1], q->m_Current[0], q->m_Current[1]);
}

// Distance of c from the endless line through a and b, by Pythagoras from the distance to b and
// its projection w on the line. For a (0, 0), b (4, 0) and c (1, 3): the squared distance to b is
// 18, w is 3, and the result is the root of 18 - 9, which is 3.
double CVoronoi2D::DistanceFromLine(int a, int b, int c) const
{
    const Node* A = m_pModel->FindNode(a);
    const Node* B = m_pModel->FindNode(b);
    const Node* C = m_pModel->FindNode(c);
    if (!A || !B || !C) return 0.0;
    const double ab = DistanceToNode(a, b), cb = DistanceToNode(c, b);
    // Two ends at the same place make no line, so the distance to that point is used and the
    // division by zero avoided.
    if (ab == 0.0) return cb;
    const double w = ((B->m_Current[1] - C->m_Current[1]) * (B->m_Current[1] - A->m_Current[1]) +
                      (B->m_Current[0] - C->m_Current[0]) * (B->m_Current[0] - A->m_Current[0])) / ab;
    // Rounding can make the difference slightly negative for a point on the line, hence the floor
    // at 0.
    return std::sqrt(std::max(0.0, cb * cb - w * w));
}

// Moves the initial position along with the current one, so the node starts the run without any
// displacement.
void CVoronoi2D::MoveNode(int id, double dx, double dy)
{
    if (Node* n = m_pModel->FindNode(id)) {
        n->m_Current[0] += dx;
        n->m_Current[1] += dy;
        n->m_Initial[0] = n->m_Current[0];
        n->m_Initial[1] = n->m_Current[1];
    }
}

namespace {

// Twice the signed area of the triangle o, a, b: positive when the path turns left at a, negative
// when it turns right, and 0 when the three are in line.
double Turn(const double* o, const double* a, const double* b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Whether the closed segments pq and rs meet (touching counts).
bool SegmentsMeet(const double* p, const double* q, const double* r, const double* s)
{
    const double d1 = Turn(r, s, p), d2 = Turn(r, s, q), d3 = Turn(p, q, r), d4 = Turn(p, q, s);
    // The segments truly cross when each has its ends strictly on opposite sides of the other. The
    // cases of touching or lying in line, where some turn is 0, are left to the tests below.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    auto within = [](const double* a, const double* b, const double* c) {   // c on segment ab, in line
        return std::min(a[0], b[0]) <= c[0] && c[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= c[1] &&
               c[1] <= std::max(a[1], b[1]);
    };
    return (d1 == 0 && within(r, s, p)) || (d2 == 0 && within(r, s, q)) || (d3 == 0 && within(p, q, r)) ||
           (d4 == 0 && within(p, q, s));
}

// The signed area of a cell's outline, and whether no two of its sides that do not follow each
// other meet.
bool SimpleOutline(const CMekonData& model, const Element& cell, double& area)
{
    // Points straight at the nodes' coordinates, so each call sees the positions as they are at
    // that moment, before or after a move.
    std::vector<const double*> at;
    for (int id : cell.m_NodeIDs) {
        const Node* node = model.FindNode(id);
        if (!node) return false;
        at.push_back(node->m_Current);
    }
    const std::size_t n = at.size();
    area = 0.0;
    // Shoelace sum, positive for a counter-clockwise outline. A change of sign after a move shows
    // that the cell was turned over.
    for (std::size_t i = 0; i < n; ++i) area += at[i][0] * at[(i + 1) % n][1] - at[(i + 1) % n][0] * at[i][1];
    area /= 2.0;
    // Sides that follow each other share a node and would always count as meeting, so j starts two
    // further on. The last and first sides share node 0 and are skipped below for the same reason.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            if (SegmentsMeet(at[i], at[(i + 1) % n], at[j], at[(j + 1) % n])) return false;
        }
    return true;
}

}  // namespace

bool CVoronoi2D::LengthenShortSides()
{
    for (const auto& [id, element] : m_pModel->m_Elements) {
        const int n = static_cast<int>(element->m_NodeIDs.size());
        for (int a = 0; a < n; ++a) {
            const int n1 = element->m_NodeIDs[a], n2 = element->m_NodeIDs[(a + 1) % n];
            Node* p1 = m_pModel->FindNode(n1);
            Node* p2 = m_pModel->FindNode(n2);
            if (!p1 || !p2) return false;
            const double length = DistanceToNode(n1, n2);
            // Written as a negation so that a length that is NaN is left alone as well. Once a
            // side has reached the minimum, it is passed over when its other cell comes to it.
            if (!(length < m_Parameters.MinSideLength)) continue;
            // The moves go by the side's own and its neighbours' directions, and for a short
            // side between nearly parallel neighbours they can carry its ends past each other:
            // a move that leaves an outline of the cells at its two nodes crossing itself, or
            // turned over, is taken back, and the side stays short.
            struct Around {
                const Element* cell;
                double area;
            };
            std::vector<Around> around;
            for (const auto& [otherId, other] : m_pModel->m_Elements) {
                const auto& ids = other->m_NodeIDs;
                if (std::find(ids.begin(), ids.end(), n1) == ids.end() && std::find(ids.begin(), ids.end(), n2) == ids.end())
                    continue;
                double area = 0.0;
                // Records the outline before the move. A cell whose outline crosses itself already
                // is left out, so it cannot veto a move that did not cause this.
                if (SimpleOutline(*m_pModel, *other, area)) around.push_back({other.get(), area});
            }
            double was[2][2][3];   // node, current or initial, axis
            // Both positions are saved because MoveNode() changes the current and the initial one
            // together.
            for (int k = 0; k < 3; ++k) {
                was[0][0][k] = p1->m_Current[k];
                was[0][1][k] = p1->m_Initial[k];
                was[1][0][k] = p2->m_Current[k];
                was[1][1][k] = p2->m_Initial[k];
            }
            LengthenSide(id, n1, n2, a, length);
            bool kept = true;
            for (const Around& cell : around) {
                double area = 0.0;
                // A positive product means the area kept its sign; an area that shrank to 0 counts
                // as spoilt too.
                if (!SimpleOutline(*m_pModel, *cell.cell, area) || !(area * cell.area > 0.0)) kept = false;
            }
            if (kept) continue;
            for (int k = 0; k < 3; ++k) {
                p1->m_Current[k] = was[0][0][k];
                p1->m_Initial[k] = was[0][1][k];
                p2->m_Current[k] = was[1][0][k];
                p2->m_Initial[k] = was[1][1][k];
            }
            Log(korvo::Format("Warning: the side from node %d to node %d of cell %d stays %g long: lengthened it would "
                              "cross the outline of a cell\n",
                              n1, n2, id, length));
        }
    }
    return true;
}

// Moves the two ends of a short side apart. "index" is the position of node1 in the cell, with
// node2 next after it. E is the length still missing: with a minimum of 5 and a side of 3 it is 2.
// When there is not enough room, both nodes stay where they are.
void CVoronoi2D::LengthenSide(int cell, int node1, int node2, int index, double length)
{
    const double m = m_Parameters.MinSideLength, E = m - length;
    const Node* p1 = m_pModel->FindNode(node1);
    const Node* p2 = m_pModel->FindNode(node2);
    if (!p1 || !p2) return;
    const double x1 = p1->m_Current[0], y1 = p1->m_Current[1], x2 = p2->m_Current[0], y2 = p2->m_Current[1];
    const int before = GetCellNode(cell, index - 1), after = GetCellNode(cell, index + 2);
    const int neighbour = GetCellNeighbour(cell, index);
    if (neighbour == kOutside) {
        int far1 = before, far2 = after;
        const int left = GetCellNeighbour(cell, index - 1), right = GetCellNeighbour(cell, index + 1);
        if (left != kOutside) {
            const int k = FindNodeInCell(left, node1);
            if (k >= 0) far1 = GetCellNode(left, k + 1);
        }
        if (right != kOutside) {
            const int k = FindNodeInCell(right, node2);
            if (k >= 0) far2 = GetCellNode(right, k - 1);
        }
        const double f = DistanceToNode(far1, node1), g = DistanceToNode(far2, node2);
        // Splits the missing length in proportion to f and g, so the end with more room moves
        // further: E = 2 with f = 30 and g = 10 gives 1.5 and 0.5.
        double s1 = E * f / (f + g), s2 = E * g / (f + g);
        const double r1 = f - m, r2 = g - m;
        if (r1 + r2 < s1 + s2) {
            Log("Warning: Edge in Cell Smaller than Minimum Length");
            return;
        }
        // An end without enough room uses all it has and the other takes the rest, so the sum
        // stays E. With f = 30, g = 5.2 and a minimum of 5, s2 would be 0.3 but is held at 0.2,
        // and s1 becomes 1.8.
        if (s1 > r1) {
            s1 = r1;
            s2 = E - r1;
        } else if (s2 > r2) {
            s2 = r2;
            s1 = E - r2;
        }
        const double L12 = DistanceToNode(node1, node2);
        if (L12 <= 0.0) return;
        // The ends move along the side's own line, away from each other, so a side on the border
        // of the patch stays on it.
        const double ux = std::fabs(x1 - x2) / L12, uy = std::fabs(y1 - y2) / L12;
        MoveNode(node1, x2 < x1 ? ux * s1 : -ux * s1, y2 < y1 ? uy * s1 : -uy * s1);
        MoveNode(node2, x2 < x1 ? -ux * s2 : ux * s2, y2 < y1 ? -uy * s2 : uy * s2);
        return;
    }
    // The neighbour runs through the shared side the other way, with node2 at p and node1 at p +
    // 1. P2 and P1 are therefore the nodes next to them on the neighbour's side, as "after" and
    // "before" are in this cell.
    const int p = FindNodeInCell(neighbour, node2);
    if (p < 0) return;
    const int P2 = GetCellNode(neighbour, p - 1), P1 = GetCellNode(neighbour, p + 2);
    const double f = std::max(DistanceToNode(node1, before), DistanceToNode(node1, P1));
    const double g = std::max(DistanceToNode(node2, after), DistanceToNode(node2, P2));
    // The two moves add up to 1.2 times the missing length: with E = 2 and equal f and g, each is
    // 1.2. They need not lie along the side, so the side grows by a different amount than their
    // sum.
    double s1 = E * f / (f + g) * 1.2, s2 = E * g / (f + g) * 1.2;
    const double total = s1 + s2;
    // The room of an end is its distance from the line between the two other nodes it is joined
    // to; moved that far, it could already lie on that line.
    const double r1 = DistanceFromLine(before, P1, node1), r2 = DistanceFromLine(after, P2, node2);
    if (r1 + r2 < s1 + s2) {
        Log("Warning: Edge in Cell Smaller than Minimum Length\n");
        return;
    }
    if (r1 < s1) {
        s1 = r1;
        s2 = total - r1;
    } else if (r2 < s2) {
        s2 = r2;
        s1 = total - r2;
    }
    // Moves a node by s. The sizes along x and y are those of the normal to line ab, while the
    // signs are given by the caller: dx = 3, dy = 4 and s = 1 give 0.8 along x and 0.6 along y.
    auto shift = [this](int a, int b, double s, bool upX, bool upY, int node) {
        const Node* A = m_pModel->FindNode(a);
        const Node* B = m_pModel->FindNode(b);
        if (!A || !B) return;
        const double dx = std::fabs(A->m_Current[0] - B->m_Current[0]), dy = std::fabs(A->m_Current[1] - B->m_Current[1]);
        const double L = Dist(A->m_Current[0], A->m_Current[1], B->m_Current[0], B->m_Current[1]);
        if (L <= 0.0) return;
        MoveNode(node, (upX ? 1.0 : -1.0) * dy / L * s, (upY ? 1.0 : -1.0) * dx / L * s);
    };
    // The signs push each end away from the other. They come from coordinates read before the
    // first move, so the second call is not affected by it.
    shift(before, P1, s1, x2 < x1, y2 < y1, node1);
    shift(after, P2, s2, !(x2 < x1), !(y2 < y1), node2);
}

// --- Boundary conditions ---

bool CVoronoi2D::IsOnLeftSide(double x) const { return m_Parameters.LeftStraight && std::fabs(x - m_XMin) < 0.0001; }
bool CVoronoi2D::IsOnRightSide(double x) const { return m_Parameters.RightStraight && std::fabs(x - m_XMax) < 0.0001; }
bool CVoronoi2D::IsOnTopSide(double y) const { return m_Parameters.TopStraight && std::fabs(y - m_YMax) < 0.0001; }
bool CVoronoi2D::IsOnBottomSide(double y) const { return m_Parameters.BottomStraight && std::fabs(y - m_YMin) < 0.0001; }

namespace {

// The tissue's tension (gamma) and the patch's mean stress components: the loads that hold a
// generated patch in the state its cells are in.
struct PatchTension {
    double gamma = 0.0, txx = 0.0, tyy = 0.0;
};

PatchTension TissueTension(CMekonData& model)
{
    OutputVariables& out = *model.m_pOutputVariables;
    // Has to run before the composite values below are read from the same object.
    out.UpdateShapeStatistics(false);
    PatchTension t;
    t.gamma = model.CalculateGamma();
    double txy = 0.0;
    const double area = out.GetTotalCellArea(false, "Normal");
    // Only the two normal components are passed on; the shear component is computed but not used
    // for the loads.
    out.PatchTensorComponents(out.Kappa_Composite, out.Alpha_Composite, model.CountCells(false, false, "Normal"), area, area, t.txx, t.tyy, txy);
    return t;
}

}  // namespace

void CVoronoi2D::AddStraightBoundaryConditions()
{
    const Voronoi2DParameters& p = m_Parameters;
    // Conditions are added only when all four sides are straight, since they need four edges and
    // four corners.
    if (!(p.TopStraight && p.BottomStraight && p.LeftStraight && p.RightStraight)) return;
    CMekonData& model = *m_pModel;
    std::vector<std::pair<int, double>> left, right, top, bottom;
    for (const auto& [id, node] : model.m_Nodes) {
        const double x = node->m_Current[0], y = node->m_Current[1];
        // A corner node lies on two sides and goes into both lists, which is how the corners are
        // found below.
        if (IsOnLeftSide(x)) left.push_back({id, y});
        if (IsOnRightSide(x)) right.push_back({id, y});
        if (IsOnTopSide(y)) top.push_back({id, x});
        if (IsOnBottomSide(y)) bottom.push_back({id, x});
    }
    // Counter-clockwise around the patch.
    const std::vector<int> L = SortIds(left, true), R = SortIds(right, false), B = SortIds(bottom, false), T = SortIds(top, true);
    // A side that lost every node (a corner moved off it by the side lengthening) leaves nothing
    // to hold straight; the patch is then left without conditions rather than with half of them.
    if (L.empty() || R.empty() || T.empty() || B.empty()) {
        Log("Warning: a straight side has no node on it; no boundary conditions added\n");
        return;
    }
    const std::pair<const char*, const std::vector<int>*> chains[] = {{"EdgeLeft", &L}, {"EdgeRight", &R}, {"EdgeTop", &T}, {"EdgeBottom", &B}};
    for (const auto& [name, chain] : chains) {
        model.AddBoundaryCondition(BoundaryCondition::kEdgeN, name);
        if (auto* bc = dynamic_cast<BCEdgeN*>(model.m_BoundaryConditions[name].get())) {
            bc->m_FirstNodeID = chain->front();
            bc->m_LastNodeID = chain->back();
            // The nodes between the first and the last: three for a chain of five. For a chain of
            // one node both iterators are the end, so the list is empty rather than reversed.
            bc->m_InteriorNodeIDs.assign(chain->begin() + (chain->size() > 1 ? 1 : chain->size()), chain->end() - (chain->size() > 1 ? 1 : 0));
        }
    }
    // The bottom runs left to right and the top right to left, so the corners are simply the ends
    // of those two chains.
    const int bottomLeft = B.front(), bottomRight = B.back(), topRight = T.front(), topLeft = T.back();
    auto corner = [&](const char* name, int node) -> BCCorner* {
        model.AddBoundaryCondition(BoundaryCondition::kCorner, name);
        auto* bc = dynamic_cast<BCCorner*>(model.m_BoundaryConditions[name].get());
        if (bc) bc->m_NodeID = node;
        return bc;
    };
    // Bottom left is held along both axes, top left along x and bottom right along y. Together
    // they stop the patch from sliding or turning but leave it free to stretch.
    if (auto* bc = corner("1", bottomLeft)) {
        bc->m_Axes[0] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
        bc->m_Axes[1] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
    }
    if (auto* bc = corner("2", topLeft)) bc->m_Axes[0] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
    if (auto* bc = corner("3", bottomRight)) bc->m_Axes[1] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
    auto function = [&](const char* name, int a, int b, std::vector<double> cx, std::vector<double> cy) {
        model.AddBoundaryCondition(BoundaryCondition::kFunction, name);
        if (auto* bc = dynamic_cast<BCFunction*>(model.m_BoundaryConditions[name].get())) {
            bc->m_NodeIDs = {a, b};
            bc->m_CoeffX = std::move(cx);
            bc->m_CoeffY = std::move(cy);
            bc->m_CoeffZ = {0.0, 0.0};
            bc->m_Value = 0.0;
        }
    };
    // Condition "4" sets the y values of the two top corners equal, which keeps the top level; "5"
    // does the same for the x values of the right corners and keeps that side upright.
    function("4", T.front(), T.back(), {0.0, 0.0}, {1.0, -1.0});
    function("5", R.front(), R.back(), {1.0, -1.0}, {0.0, 0.0});
    const PatchTension tension = TissueTension(model);
    const double gamma = tension.gamma, txx = tension.txx, tyy = tension.tyy;
    if (auto* bc = corner("6", topRight)) {
        bc->m_Axes[0] = {BCNode::kDistanceLoad, gamma * txx, topLeft};
        bc->m_Axes[1] = {BCNode::kDistanceLoad, gamma * tyy, topLeft};
    }
    model.NumberConstraintEquations();
}

void CVoronoi2D::AddPeriodicBoundaryConditions()
{
    CMekonData& model = *m_pModel;
    model.AddBoundaryCondition(BoundaryCondition::kPeriodic, "1Periodic");
    model.m_Controls.m_OutputTypes.push_back(38);
    model.m_Controls.m_OutputArguments.emplace_back();
    // Any node with two periodic images will do as an anchor, as its images give the directions in
    // which the patch can be loaded. The first one met is taken.
    const Node* n = nullptr;
    for (const auto& [id, node] : model.m_Nodes)
        if (node->HasTwoPeriodicBuddies()) {
            n = node.get();
            break;
        }
    // Without such a node the patch keeps only the "1Periodic" condition.
    if (!n) return;
    const int b0 = n->m_PeriodicBuddies[0], b1 = n->m_PeriodicBuddies[1];
    const Vector2 o0 = n->GetOffsetFromPeriodicBuddy(0), o1 = n->GetOffsetFromPeriodicBuddy(1);
    auto node = [&](const char* name, int id) -> BCNode* {
        model.AddBoundaryCondition(BoundaryCondition::kNode, name);
        auto* bc = dynamic_cast<BCNode*>(model.m_BoundaryConditions[name].get());
        if (bc) bc->m_NodeID = id;
        return bc;
    };
    // Periodic ties leave the patch free to slide as a whole, so one node is held along both axes.
    if (auto* bc = node("2", n->m_ID)) {
        bc->m_Axes[0] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
        bc->m_Axes[1] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
    }
    const PatchTension tension = TissueTension(model);
    const double gamma = tension.gamma, txx = tension.txx, tyy = tension.tyy;
    // Picks the image that lies along x: with an offset of (1000, 0) to the first image, b0
    // carries the x load and b1 serves as its reference. The load changes sign with the offset, so
    // images on opposite sides are loaded in opposite directions.
    if (std::fabs(o0.x) > std::fabs(o0.y)) {
        if (auto* bc = node("3", b0)) bc->m_Axes[0] = {BCNode::kDistanceLoad, o0.x > 0 ? -gamma * txx : gamma * txx, b1};
    } else if (auto* bc = node("3", b1)) {
        bc->m_Axes[0] = {BCNode::kDistanceLoad, o1.x > 0 ? -gamma * txx : gamma * txx, b0};
    }
    // The same choice for y. When the first image took the x load, the second one takes this.
    if (std::fabs(o0.x) < std::fabs(o0.y)) {
        if (auto* bc = node("4", b0)) bc->m_Axes[1] = {BCNode::kDistanceLoad, o0.y > 0 ? -gamma * tyy : gamma * tyy, b1};
    } else if (auto* bc = node("4", b1)) {
        bc->m_Axes[1] = {BCNode::kDistanceLoad, o1.y > 0 ? -gamma * tyy : gamma * tyy, b0};
    }
    model.NumberConstraintEquations();
}
