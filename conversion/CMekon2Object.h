#pragma once

#include <memory>
#include <string>
#include <vector>

class CDrawMekon2DOptions;
class CMekonData;
class objectdata;

// Converts between an image's engine model (Cell2D cells bounded by two-dimensional edges)
// and its digitisation (points and polygons). Borrows the drawing options and the objects of
// the current conversion; owns none of them. One object may serve any number of conversions.
class CMekon2Object {
public:
    static constexpr int kYolkCellId = 10000;
    static constexpr int kOutsideCell = 10000001;
    static constexpr int kLargeCellEdge = 10000002;     // Desc of an edge of the large cell
    static constexpr int kOutsideEdge = 10000003;       // Desc of any other edge on the outside
    static constexpr int kLargeCellPoints = 15;         // more points than this: the large cell
    static constexpr double kNoNodeBelow = 1e-8;        // |x| or |y| not above this: no node
    static constexpr int kShiftX = 418, kShiftY = 365;  // window position to point position
    static constexpr int kApicalLabel = 5, kBasalLabel = 6;

    explicit CMekon2Object(const CDrawMekon2DOptions* options) : m_pOptions(options) {}
    virtual ~CMekon2Object() = default;

    // Adds to the digitisation a polygon per Cell2D of the model (yolk cells aside) and a point
    // per node of their edges, placed by the drawing transform plus the fixed shift. Nodes of
    // apical and basal trusses are labelled 5 and 6 (the label becomes the point's home). The
    // digitisation is not emptied first; a point already filed under a node's id stays. Cells
    // whose side became a single point (a side shorter than a pixel of the drawing) are named
    // in Notes(). 1.
    int Cell2DToObjectData(CMekonData* model, objectdata* digitisation);

    // Replaces the slot's model by a new Cell2D model of the digitisation: a node per point
    // away from the axes at (x, -y), a cell per polygon, one edge per side shared by the
    // polygons that use it, the materials "VI1" and "VI2", the control "ECCell1" and run
    // controls at `time`. A polygon that cannot bound a cell the model reader takes (an id
    // below 0 or of the outside's range, the yolk's id beside a yolk, an id met before, a
    // point named twice, a point the list lacks or that made no node, fewer than three points,
    // two neighbouring points at one place) is left out and named in Notes(); so is the yolk
    // cell when the third sides of the quadrilaterals do not close one outline. Points that no
    // cell uses make no node (named in one note), so that conditions on the cells' nodes hold
    // the whole model. The snapshot
    // is written and read back by the model reader: 1 when it was; 0 when no polygon made a
    // cell or the snapshot could not be written (the reason in LastError(); the slot keeps the
    // model it held). The snapshot is named `snapshotName`, or, when that is empty, after the
    // model file name at `time` (SnapshotFileName).
    int ObjectDataToCell2D(objectdata* digitisation, std::unique_ptr<CMekonData>* slot, const std::string& modelFileName,
                           int time, bool withYolk, const std::string& snapshotName = {});

    // What the last conversion left out or lost, one line each ("polygon 7 left out: ...").
    const std::vector<std::string>& Notes() const { return m_Notes; }
    const std::string& LastError() const { return m_LastError; }

private:
    const CDrawMekon2DOptions* m_pOptions;
    CMekonData* m_pModel = nullptr;
    objectdata* m_pObjectData = nullptr;
    std::string m_LastError;
    std::vector<std::string> m_Notes;
};
