#pragma once

#include <string>

#include "engine/model/CSEdge2DA.h"
#include "platform/Vector3.h"

// The edge of the two-dimensional cell model laid on a curved surface in space: the nodes
// have x, y and z and the cells are the surface cells of an XYZ model (dimension code 5).
// It keeps every field and plane operation of CSEdge2DA; its record "Edge2DXYZ", its length,
// its angles and its tonus work in three dimensions. Edge type code 1.
class CSEdge2DXYZ : public CSEdge2DA {
public:
    static constexpr int kTypeCode = 1;   // the model file's code of the type
    CSEdge2DXYZ() { m_EdgeType = kTypeCode; }

    // The record carries end nodes and cells only in an XYZ model; its keys are Age, Color,
    // Orientation, AssocTrussID (written when a truss is laid along the edge, as the Edge2D
    // record does; a record without it reads as no truss), GroupID, TonusAdjustFactor,
    // Special1, Special1Divisor and Desc (others are skipped). There is no lamellipod or
    // shape-node line. An unset GroupID becomes the id.
    bool Read(ModelFileInput& in, int id, std::string& token) override;
    // Outside an XYZ model the record is only the id and the type word. GroupID is written
    // as it is, 999888777 included.
    void Write(std::ostream& out) override;
    // Distance between the current (x, y, z) of the two end nodes.
    double GetLength() const override { return Distance3D(); }

    Vector3 GetStartPoint3D() const;   // current (x, y, z) of node1; zero for a missing node
    Vector3 GetEndPoint3D() const;     // current (x, y, z) of node2
    // Acute angle in degrees (0 to 90) between the edge line and v; 0 for a zero vector.
    double GetAngleToDirection3D(const Vector3& v) const;
    // Sum of the normals the edge's real surface cells (Cell2DXYZ) keep from their latest
    // frame update; the zero vector when there is none.
    Vector3 GetCellNormalSum() const;
    // Acute angle in degrees (0 to 90) between the edge and the direction v = (x, y) read in the
    // plane of the sheet: the sheet where the edge lies (the normal of its surface cells, taken
    // afresh from their nodes) is laid level by the smallest tilt that does it, and the edge's
    // x-y angle is taken there. A level sheet gives the plane edge's angle; so does an edge
    // without a surface cell. Tonus by orientation uses it: an edge of a tilted sheet is scaled
    // as the same edge of the sheet laid level, not by its shadow on the x-y plane.
    double GetAngleToDirectionInSheet(const Vector2& v) const;

    // Line tension as for a 2D edge but without the special action: 0 inside a super cell,
    // else the group factor G times the polarisation factor times the base tonus; G becomes
    // the TonusAdjustFactor. Hides CSEdge2DA::GetTonus.
    double GetTonus();
    // GetTonus with the group's factor given, read without storing anything (PeekTonus).
    double PeekTonus(double groupFactor) const;
    // Mean over cell1 and cell2 of A + 1 - 2 A cos^2(theta), theta the angle between the edge
    // and the cell's polarisation direction (the control's Global direction; else, for a
    // surface cell, its special polarisation vector in the Special mode or its centroid), A
    // the control's amplitude at the active time; 1 for a cell without a polarised control,
    // and in the Special mode for a cell whose type is not "GB".
    double GetPolarizationFactor() const;
    // Adds GetTonus() along node1-node2 into the model's tonus forces (a positive tonus pulls
    // the end nodes together). Special1 is left as it is.
    void ApplyTonusForce();
};
