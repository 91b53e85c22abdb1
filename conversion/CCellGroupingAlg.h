#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "conversion/SliceContour.h"

class CMekonData;
class Cell2D;
class Vector3;
class objectdata;
struct Sphere3;

// Groups the cell outlines of a stack of slices (consecutive optical sections, in stack order)
// into three-dimensional cells. Every outline scores its best triplet (one nearest partner in
// the slice below, itself, one in the slice above) by the straightness of the three centroids
// and the overlaps of the hulls; groups are seeded from the strongest triplets, grown at their
// ends, merged where they meet and completed by attaching loose outlines. The result goes back
// into the slices as cell ids (1, 2, ... in group order, past the ids that elements left out
// of the grouping hold in any slice; outlines in no group numbered on from the largest group
// id, in grey) and colours, with a log "CellGroupingLog.txt" and the stacked and
// exploded 3-D views of the stack in the output folder.
//
// One object serves one run; the slice models belong to the caller.
class CCellGroupingAlg {
public:
    static constexpr unsigned kEmpty = SliceContour::kEmpty;
    static constexpr int kOutside = 10000001;
    // Cell ids enter the contour keys as slice x 10000 + id.
    static constexpr int kIdsPerSlice = 10000;
    // Why the spacing between slices cannot build a stack of `slices` slices (empty when it
    // can): it must be greater than 0, and the farthest slice of a 3-D view whose slices lie
    // `apart` spacings apart (5 in the exploded view), apart x spacing x (slices - 1) away, must
    // lie within the coordinates a model file takes (Node::kLargestCoordinate): beyond them the
    // views are refused when read back, and further out the heights overflow and the forming
    // points get "nan" heights and infinite volumes. Where forming points are written from the
    // view (`formingPoints`), they, up to half a step beyond the farthest slice, must also lie
    // within the 3-D Voronoi generator's bound (CVoronoi3D::kMaxCoordinate).
    static std::string SpacingProblem(double spacing, std::size_t slices, double apart, bool formingPoints);

    // The 3-D views number slice s's node (or digitised point) n as s x stride + n: the stride
    // is kIdsPerSlice while every id lies in 0 to 9999, else the first power of ten above the
    // largest id, so that no two slices' nodes meet (a watershed slice holds 11,480 nodes).
    // Why the ids cannot be kept apart so ("" when they can): an id below 0, or view ids (with
    // the face and cell centres' above them) beyond those a model file holds; names the slice
    // and the id.
    static std::string ViewNodeStride(const std::vector<CMekonData*>& models, int& stride);
    static std::string ViewNodeStride(const std::vector<objectdata*>& digitisations, int& stride);

    CCellGroupingAlg() = default;
    CCellGroupingAlg(const CCellGroupingAlg&) = delete;
    CCellGroupingAlg& operator=(const CCellGroupingAlg&) = delete;
    virtual ~CCellGroupingAlg();

    // --- Whole runs ---
    // The slices are engine models whose Cell2D elements are the outlines; folder is the output
    // folder. Changes the models' cell ids, colours and edge cell ids in place and writes the
    // log and both views. Outlines in no group take the ids after the last group's (groups
    // 1 to G, then G + 1, G + 2, ... in key order), ids a model file keeps for cells. Returns 1;
    // 0 when refused before anything changed or was written (a spacing that is not positive, a
    // cell id outside 0 to 9999: LastMessage() names the slice and the id). The log or a view
    // that could not be written (or would not read back) is named in OutputFailures().
    int GroupCellsAcrossSlices(const std::vector<CMekonData*>& models, double spacing, const std::string& folder);

    // The same with the digitisations of a series: their polygons are the outlines, renumbered
    // and coloured from a palette of group colours; the log has no success line and the views
    // carry no forming points. Refusals as above, naming the polygon id.
    int GroupCellsAcrossSlicesAll(const std::vector<objectdata*>& digitisations, double spacing,
                                  const std::string& folder);

    // --- Contours, candidates and scores ---
    static unsigned ContourKey(int slice, int id) { return static_cast<unsigned>(slice * kIdsPerSlice + id); }
    // The outlines of every Cell2D of every model, in id order per slice (OutlineNodes). Outlines
    // of fewer than three distinct points are left out with a line in the message log. 0
    // (store left empty, LastMessage() set) when a cell id lies outside 0 to 9999.
    int BuildContoursFromModels(const std::vector<CMekonData*>& models);
    // Adds one outline (for building stacks directly); the order of calls within a slice is
    // the source order that breaks distance ties in the candidate search.
    // The outlines of every polygon of every digitisation, in list order per slice; refusal as
    // for the models.
    int BuildContoursFromDigitisations(const std::vector<objectdata*>& digitisations);
    void AddContour(int slice, int id, int cellIndex, const std::vector<Vector2>& points);
    void ComputeAreaStatistics();
    // Nearest four outlines below and above every outline (ties in source order).
    void FindCandidates();
    // The same by comparing every pair of outlines of neighbouring slices (the reference the
    // indexed search must agree with).
    void FindCandidatesPlain();
    int PartnerSlice(int s, int step) const;
    double ContourOverlap(unsigned a, unsigned b) const;
    double TripletStraightness(unsigned a, unsigned b, unsigned c, double spacing) const;
    double TripletScore(unsigned a, unsigned b, unsigned c, double spacing) const;
    void ScoreTriplets(double spacing);

    // --- Grouping steps ---
    void SeedGroups(double t, double a, double r);
    int GrowGroups(double t, double r);
    // GrowGroups repeated until it adds nothing, with the same outcome and order of additions,
    // without rescanning every group for every addition. Returns the number added.
    int GrowGroupsFully(double t, double r);
    int MergeGroupsAtEnds();
    int AttachLooseContours(double spacing, double m);
    int SplitGroups(double spacing, double a, double b);
    // Appends a group of the given outlines (for building groupings directly) and sets their
    // Group; returns its index.
    int AddGroup(const std::set<unsigned>& members);
    bool GroupHasSlice(int group, int slice) const;
    // Appends packed colours (0x00BBGGRR) to the list until it holds n: hues in a fixed order
    // spread over the colour circle at saturation 75 and a random lightness of 80 to 160 (the
    // process-wide random source, seeded from the clock); past 201 colours the list repeats.
    static void MakeGroupPalette(std::vector<unsigned>& colours, int n);
    unsigned InwardNeighbour(unsigned key) const;
    int CountGroupedContours() const;

    // --- 3-D view of a slice stack ---
    // Every slice's nodes lifted to z = s x h (h = -spacing, -5 x spacing exploded), every
    // outline a face of the Cell3D of its cell id, written as folder/"SlicesView3D.txt" (or
    // "SlicesExplodeView3D.txt"), with one forming point per 3-D cell in folder/"formpts.txt".
    // Nodes within 1e-8 of an axis stay out of the view; an outline that uses one, or whose
    // edges walk no closed outline of three nodes or more, is left out as a face, with a
    // warning in the message log naming slice and cell. The view is read back by the model
    // reader before it replaces the file: 1 when written; 0 when not (OutputFailures() and the
    // message log say why, the earlier file stays).
    int WriteSlicesView3D(const std::vector<CMekonData*>& models, double spacing, const std::string& folder,
                          int exploded);
    // What the last WriteSlicesView3D (from models) changed of the stack as the user drew it,
    // in one line for a closing message: how many outlines it left out as faces and how many
    // passed over nodes on an axis, how many forming points it moved inside their cells and
    // which cells got none, naming the first few of each. "" when it changed nothing.
    std::string SliceViewSummary() const;

    // The sphere of a cell's nodes behind its forming point: the fixed-point fit of SphereFit3
    // from the nodes' mean, step for step and bit for bit the same, but with the distances and
    // unit vectors of two nodes computed at once (the sums still run node by node, in order,
    // so every rounding is the one of the one-node loop). Same return value and sphere.
    static bool FitFormingSphere(const std::vector<Vector3>& points, int maxIterations, Sphere3& sphere);

    // The same view from the digitisations (y turned upwards, the stack rising by spacing or
    // 5 x spacing): cells of even polygon id "Red", odd "Green"; no forming points, every cell
    // a centroid node at the mean of its nodes. Returns as WriteSlicesView3D.
    int WriteSlicesView3DFromObjectData(const std::vector<objectdata*>& digitisations, double spacing,
                                        const std::string& folder, int exploded);

    // --- Access ---
    const std::map<unsigned, SliceContour>& Contours() const { return m_Contours; }
    std::map<unsigned, SliceContour>& Contours() { return m_Contours; }
    const std::vector<std::set<unsigned>>& Groups() const { return m_Groups; }
    double MeanContourArea() const { return m_MeanArea; }
    const std::string& LastMessage() const { return m_LastMessage; }
    // The files of the last run that could not be written, each with its reason.
    const std::vector<std::string>& OutputFailures() const { return m_OutputFailures; }

    // The nodes of a cell's outline in the order of its edge list: its node list when that
    // walks its edges (edge k from node k to node k + 1), else the walk of its edges by their
    // shared ends, whatever their orientation says. False when the edges walk no closed
    // outline naming each node once.
    static bool OutlineNodes(const CMekonData& model, const Cell2D& cell, std::vector<int>& nodes);
    // Lines left in the message log by the last run (skipped outlines, skipped faces).
    const std::vector<std::string>& Warnings() const { return m_Warnings; }

private:
    struct LogRow {
        double a, b, c;
        int groups, grouped;
    };
    // Through the table by key (keys are dense: slice x 10000 + id); a key without an outline
    // throws, as the map's own look-up does.
    SliceContour& At(unsigned key)
    {
        SliceContour* c = key < m_ByKey.size() ? m_ByKey[key] : nullptr;
        return c ? *c : m_Contours.at(key);
    }
    const SliceContour& At(unsigned key) const
    {
        const SliceContour* c = key < m_ByKey.size() ? m_ByKey[key] : nullptr;
        return c ? *c : m_Contours.at(key);
    }
    void Row(double a, double b, double c);
    void Warn(const std::string& line);
    // One line for a slice whose outlines passed over nodes on an axis (nothing when none did).
    void WarnPassedOver(int slice, const char* owner, int passing, int firstOwner, int firstNode);
    // The log file; success line only when successes >= 0. False (the earlier log kept, the
    // reason in OutputFailures()) when it could not be written.
    bool WriteLog(const std::string& folder, long long milliseconds, int totalSlices, int successes);
    // Writes a view model under its own name, read back first; false (named in
    // OutputFailures()) when it was not written.
    bool WriteView(CMekonData& view);
    // The grow proposal at one end of group g (side 0 bottom, 1 top): false when there is none.
    bool GrowProposal(std::size_t g, int side, double t, double r, unsigned& c, double& score) const;
    int RefuseSpacing(double spacing, std::size_t slices, bool formingPoints);
    void NearestFour(const std::vector<unsigned>& from, const SliceContour& x, unsigned out[4]) const;

    std::map<unsigned, SliceContour> m_Contours;
    std::vector<SliceContour*> m_ByKey;   // the outlines of m_Contours by key (map nodes do not move)
    // The outlines of m_Contours in key order, for the passes over all of them: walking a
    // list of addresses lets the reads overlap, where stepping through the tree waits for
    // every node before the next one is known.
    const std::vector<SliceContour*>& Ordered() const;
    mutable std::vector<SliceContour*> m_Order;
    mutable bool m_OrderStale = false;
    double m_MeanArea = 0.0;
    std::vector<std::set<unsigned>> m_Groups;
    // Outline keys of every slice in source order.
    std::vector<std::vector<unsigned>> m_SliceKeys;
    std::vector<LogRow> m_Rows;
    std::string m_LastMessage;
    std::vector<std::string> m_Warnings;
    std::vector<std::string> m_OutputFailures;
    // The last view's changes to the stack, for SliceViewSummary().
    struct ViewChanges {
        std::vector<std::pair<std::string, std::string>> leftOut;   // ("slice s cell c", why) per outline not a face
        int passing = 0;                    // outlines that pass over nodes on an axis
        std::vector<int> moved;             // cells whose forming point was moved inside
        std::vector<int> refused;           // cells that enclose no area: no forming point
    };
    ViewChanges m_ViewChanges;
};
