#pragma once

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

// Every id that a record of the model names and the model does not hold: edges' nodes and
// cells, cells' edges, elements' nodes, Cell3D centroids and faces, contacts' nodes, edges'
// trusses and the nodes of the boundary conditions. Records are visited kind by kind, each
// kind in ascending id (conditions in name order), so the first entry is the one the model
// reader names when it refuses a file. Empty when the model is whole.
//
// What is checked is what a run or a save relies on: the edges of the model's own dimension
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
