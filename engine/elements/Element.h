#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/Vector2.h"
#include "platform/Vector3.h"

class CMekonData;
class ModelFileInput;

// Abstract base of every finite element of the engine model. Owned by CMekonData (element
// map, keyed by id) and deleted through this base. The element type code follows the
// model's element type table ("Truss" 0, "Tri" 1, "Quad" 2, "Cell" 3, "Cell2D" 4, ...).
class Element {
public:
    virtual ~Element() = default;

    // Reads the rest of the record after the id and the type word; leaves the following word
    // in `token`. False when the input failed.
    virtual bool Read(ModelFileInput& in, int id, std::string& token) = 0;
    // Writes the record, starting with the id and the type word.
    virtual void Write(std::ostream& out) = 0;

    // Stores the three ints as the colour (no clamping).
    void SetColor(int red, int green, int blue) { m_Color[0] = red; m_Color[1] = green; m_Color[2] = blue; }
    // Stores the first colour component, clamped to 0..239.
    void SetFirstColor(int red) { m_Color[0] = red < 0 ? 0 : (red > 239 ? 239 : red); }

    // The node id at a cyclic position: an index at or past the count wraps once, a negative
    // index counts from the end. 0 for an element without nodes.
    int GetNodeID(int index) const;
    // Signed shoelace area over the current x and y of the nodes (positive counter-clockwise);
    // 0 for fewer than three nodes.
    double GetPolygonArea() const;
    // Mean of the current node positions (nodes missing from the model are left out).
    Vector2 GetNodeCentroid() const;
    Vector3 GetNodeCentroidPoint3D() const;
    // The mean x and y in the XY dimension mode: 1; otherwise -1 and the outputs unset.
    int GetNodeCentroidXY(double& x, double& y) const;
    // The current x and y of the nodes in node order.
    void GetNodeXYLists(std::vector<double>& xs, std::vector<double>& ys) const;
    // The node whose direction from the node mean is most nearly opposite to that of `nodeId`.
    int GetOppositeNodeID(int nodeId) const;

    int m_ID = 0;
    double m_Age = 0.0;
    int m_Color[3] = {0, 0, 0};
    std::string m_MaterialName;               // its first two letters give the material type
    std::string m_ControlName = "InvalidControl";
    int m_ElementType = 0;
    int m_MaterialType = 0;
    int m_ControlType = 0;
    std::vector<int> m_NodeIDs;
    double m_SecondNumber = 0.0;
    double m_Special1 = 0.0, m_Special2 = 0.0, m_Special3 = 0.0;
    CMekonData* m_pOwner = nullptr;           // borrowed
    bool m_Selected = false;
    unsigned char m_Flag2 = 0;
    std::string m_Description;
};
