#pragma once

#include <functional>
#include <string>
#include <vector>

class CMekonData;

// One id a record of the model names that names nothing the model holds.
struct DanglingReference {
    enum class Kind {
        EdgeNode,         // an edge's end node
        EdgeCell,         // a cell an edge borders
        CellEdge,         // an edge of a Cell2D (and of a sheet's Cell2DXYZ)
        ContactNode,      // a node of a contact
        SolidNode,        // a corner of a Tetra, Penta or Brick
        Cell3DCentroid,   // the centroid node of a Cell3D
        Cell3DFace,       // a face of a Cell3D
        ElementNode,      // a node of any other element (trusses, quads, node-based cells ...)
        TrussLink,        // the truss an edge carries (AssocTrussID)
        ConditionNode,    // a node a boundary condition names
    };
    Kind kind;
    int id = 0;              // the id of the record that names it (edge, element, contact); 0 for a condition
    std::string condition;   // the condition's name for ConditionNode
    std::string text;        // "edge 5 names node 7, which the model does not have"
};

// One node id a record of the model names.
struct NodeReference {
    enum class Kind {
        EdgeEnd,            // an end node of an edge
        EdgeMiddle,         // the middle node of a partial edge
        FaceCentre,         // the centre node of a face
        FaceListNode,       // an id of a face's "Edges" list that the partial-face cells take as a node
        ElementNode,        // a node of an element's node list
        CellCentroid,       // the centroid node of a Cell, a Cell3D or a CellPE3D
        PseudopodNode,      // a node a Cell's pseudopod joins
        ContactNode,        // a node of a contact
        ProtrusionNode,     // a node a protrusion pulls
        ConditionNode,      // a node a boundary condition names
        ConditionReference, // the node a boundary condition measures from
        PeriodicBuddy,      // a periodic image a node names ("Periodic")
    };
    Kind kind;
    int record = 0;                          // the id of the record that names it; 0 for a condition
    const std::string* condition = nullptr;  // the condition's name for the condition kinds
    long long node = 0;                      // as the record holds it
    // The model must hold it (what the check below holds the model to): the end nodes of the
    // edges of the model's own dimension, the nodes of the elements, contacts and conditions,
    // a Cell3D's centroid node and a face's centre node in an XYZ model. The others may name
    // nothing yet (a partial edge's middle node is the node that has the edge's id, when the
    // model has one), or are said where they are used (a protrusion's nodes at load).
    bool required = false;
};

// Calls `visit` for every node id a record of the model names, records kind by kind (edges,
// faces, elements, contacts, protrusions, conditions in name order, then the nodes' periodic
// buddies), each kind in ascending id. An id a record leaves unset (-1, 999888777) is not a
// reference. Everything that keeps a node because something names it takes the list from
// here: the check below, and the model file writer, which keeps a node marked as not written
// while anything it writes names it.
void ForEachNodeReference(const CMekonData& model, const std::function<void(const NodeReference&)>& visit);

// Every id that a record of the model names and the model does not hold: edges' nodes and
// cells, cells' edges, elements' nodes, Cell3D centroids and faces, contacts' nodes, edges'
// trusses and the nodes of the boundary conditions. Records are visited kind by kind, each
// kind in ascending id (conditions in name order), so the first entry is the one the model
// reader names when it refuses a file. Empty when the model is whole.
//
// What is checked is what a run or a save relies on: of the node ids, those the list of
// references above marks required; the edges of the model's own dimension
// (a partial edge may leave its ends unset, and an edge record of another dimension is not
// read); a cell an edge borders only when the model holds Cell2D cells (a model of bare
// outlines names the cells its edges will border); an edge's truss link only when it is set.
std::vector<DanglingReference> FindDanglingReferences(const CMekonData& model);

// Why an edge's truss link (AssocTrussID) names no truss of that edge: "names no element",
// "names Quad 7, not a Truss", "names Truss 7, which joins nodes 3 and 4, not the edge's
// nodes 5 and 6"; empty when it names the truss along the edge (or no truss at all).
std::string StrayTrussLink(const CMekonData& model, int edgeId);

// The first few of the list, one to a line, with the number of the others: for a message.
std::string DescribeDanglingReferences(const std::vector<DanglingReference>& found, std::size_t shown = 5);
