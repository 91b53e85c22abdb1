#pragma once

#include <string>
#include <vector>

#include "engine/elements/PassiveElement.h"

// Shape of a polygon of nodes in space, measured in its own plane: the frame operations shared
// by the cells of curved sheets and their groups.
struct SurfacePolygon {
    std::vector<Vector3> points;      // node positions in node order
    Vector3 normal;                   // unit normal, (0, 0, 0) for a degenerate polygon
    double frame[3][3] = {};          // rotation taking the normal onto +z (rows)
    std::vector<double> xs, ys;       // the points in that frame

    // Sum over the corners of (P[l+1] - P[l]) x (P[l-1] - P[l]), normalised (zero below 1e-8);
    // exactly (0, 0, -1) becomes (0.01, 0.01, -1) normalised so that the frame stays defined.
    // A counter-clockwise polygon seen from +z gets +z.
    static Vector3 Normal(const std::vector<Vector3>& points);
    // Fills `frame`, `xs` and `ys` for the unit normal n (rotation about n x z by acos(n . z)).
    void SetFrame(const Vector3& n);
    // The rotation m about the unit vector n x z (none when n is along z) by acos(cosine), the
    // cosine being n.z brought into [-1, 1] by the caller.
    static void RotationOntoZ(const Vector3& n, double cosine, double (&m)[3][3]);
    // Local x and y to a global direction (the frame's transpose).
    Vector3 LocalToGlobalDirection(double x, double y) const;
    // Second moments (Ixx about the local x axis through the centroid, ...) and area in the frame.
    void SecondMoments(double& Ixx, double& Iyy, double& Ixy, double& area) const;
};

// A group of sheet cells measured as one larger polygon: its boundary is the merged outline of
// its sub-cells, which must form one patch joined through shared edges. It takes no part in the
// mechanics; its record carries the outline's shape (Kappa, Alpha), recomputed at every write.
class SuperCell : public PassiveElement {
public:
    static constexpr int kTypeCode = 18;   // the model file's code of the type
    SuperCell();
    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    int CheckAfterStep() override { return 0; }
    int UpdateCellBehaviour() override { return 0; }

    // Merges the sub-cells' edge lists into `m_Outline` and fills the node list with its
    // corners. False (with m_Error set, naming the cell) when a sub-cell is missing or the
    // sub-cells are not one edge-connected patch; the outline is then left empty.
    bool BuildOutline();
    // The unit normal of the outline polygon; (0, 0, 0) without an outline.
    Vector3 GetOutlineNormal();
    // Aspect ratio and principal angle (degrees) of the outline in its own plane; false
    // when the outline cannot be built.
    bool GetKappaAlpha(double& kappa, double& alpha);
    // The outline's polygon in the frame of the normal n (built with BuildOutline first).
    bool GetSurfacePolygon(SurfacePolygon& polygon);
    // Logs a warning that the shape cannot be measured, naming the cell and m_Error; each
    // cause once, so a run whose neighbour exchange parted the sub-cells says it when it
    // happens, not at every step.
    void ReportUnmeasured();

    std::vector<int> m_SubCells;
    std::vector<int> m_Outline;
    bool m_FixedNodes = false;
    std::string m_Error;
    std::string m_Reported;   // the last cause ReportUnmeasured logged

private:
    // The node at which `edge` ends walking `list` (its common node with the next edge of the
    // list), CMekonData::kNotFound when it cannot be told.
    int EndOfEdgeInList(const std::vector<int>& list, int edge) const;
    // Whether the two edge lists walk their shared `edge` the same way (one of them listed the
    // other way round).
    bool RunsSharedEdgeAlike(const std::vector<int>& merged, const std::vector<int>& other, int edge) const;
};

// A list of cells whose common shape the model measures after every step.
class CellGroup : public PassiveElement {
public:
    static constexpr int kTypeCode = 19;   // the model file's code of the type
    CellGroup();
    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    // Takes the group's shape from the model (CMekonData::GetCellGroupShape); 0.
    int CheckAfterStep() override;
    int UpdateCellBehaviour() override { return 0; }

    std::vector<int> m_Cells;
    double m_Kappa = 0.0;
    double m_Alpha = 0.0;
};
