#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Vector3.h"

class CMekonData;
class CSEdge3DA;
class CSFace3DA;
class Cell3D;
class Node;

// Five slots of a working record: one per view of the configuration. -1 is an unset slot.
using ExchangeIds = std::vector<int>;
using ExchangePoints = std::vector<Vector3>;

// Working record of the edge-to-triangle exchange. Every list holds exactly five slots, one per
// view of the configuration: slot 0 from the side cell X, 1 from Y, 2 from Z, 3 from the end
// cell D (at the edge's first node N1), 4 from the end cell U (at N2). A slot holds 10000001
// where its cell, face or edge does not exist; the exchange fills every slot it reads before it
// edits the model.
struct EdgeExchangeData {
    ExchangeIds Edge = ExchangeIds(5, -1);         // the short edge E as seen from each slot
    ExchangeIds EndNode1 = ExchangeIds(5, -1);     // N1; slot 3: the node standing for N1 on D's side
    ExchangeIds EndNode2 = ExchangeIds(5, -1);     // N2; slot 4: the node standing for N2 on U's side
    ExchangeIds FaceA = ExchangeIds(5, -1);        // face a (slots 0, 1)
    ExchangeIds FaceC = ExchangeIds(5, -1);        // face c (slots 1, 2)
    ExchangeIds FaceB = ExchangeIds(5, -1);        // face b (slots 0, 2)
    ExchangeIds FaceAEdge1 = ExchangeIds(5, -1);   // edge of a next to E at N1 (slots 0, 1, 3)
    ExchangeIds FaceCEdge1 = ExchangeIds(5, -1);   // ... of c (slots 1, 2, 3)
    ExchangeIds FaceBEdge1 = ExchangeIds(5, -1);   // ... of b (slots 0, 2, 3)
    ExchangeIds FaceAEdge2 = ExchangeIds(5, -1);   // edge of a next to E at N2 (slots 0, 1, 4)
    ExchangeIds FaceCEdge2 = ExchangeIds(5, -1);   // ... of c (slots 1, 2, 4)
    ExchangeIds FaceBEdge2 = ExchangeIds(5, -1);   // ... of b (slots 0, 2, 4)
    ExchangeIds CapY1 = ExchangeIds(5, -1);        // cap face Y|D (slots 1, 3)
    ExchangeIds CapZ1 = ExchangeIds(5, -1);        // cap face Z|D (slots 2, 3)
    ExchangeIds CapX1 = ExchangeIds(5, -1);        // cap face X|D (slots 0, 3)
    ExchangeIds CapY2 = ExchangeIds(5, -1);        // cap face Y|U (slots 1, 4)
    ExchangeIds CapZ2 = ExchangeIds(5, -1);        // cap face Z|U (slots 2, 4)
    ExchangeIds CapX2 = ExchangeIds(5, -1);        // cap face X|U (slots 0, 4)
    ExchangePoints DirA = ExchangePoints(5);       // unit direction from E's midpoint to a's centre node
    ExchangePoints DirC = ExchangePoints(5);
    ExchangePoints DirB = ExchangePoints(5);
    std::vector<double> Radius = std::vector<double>(5, 0.0);   // placement radius r
    ExchangeIds Cells = ExchangeIds(5, -1);        // X, Y, Z, D, U
    ExchangeIds NewFace = ExchangeIds(5, -1);      // slot 3: T on D's side; slot 4: T on U's side
    ExchangePoints PosA = ExchangePoints(5);       // positions of the new nodes per slot
    ExchangePoints PosC = ExchangePoints(5);
    ExchangePoints PosB = ExchangePoints(5);
    ExchangeIds NodeA = ExchangeIds(5, -1);        // Pa (slots 0, 1, 3, 4)
    ExchangeIds NodeC = ExchangeIds(5, -1);        // Pc (slots 1, 2, 3, 4)
    ExchangeIds NodeB = ExchangeIds(5, -1);        // Pb (slots 0, 2, 3, 4)
    ExchangeIds EdgeX = ExchangeIds(5, -1);        // Ex (slots 0, 3, 4)
    ExchangeIds EdgeY = ExchangeIds(5, -1);        // Ey (slots 1, 3, 4)
    ExchangeIds EdgeZ = ExchangeIds(5, -1);        // Ez (slots 2, 3, 4)

    void Reset() { *this = EdgeExchangeData(); }
};

// Working record of the triangle-to-edge exchange, five slots per list: slot 0 from the end
// cell D (the triangle's first cell), 1 from U, 2, 3 and 4 from the side cells X, Y, Z across
// the triangle's edges e0, e1, e2. 10000001 where a cell, face or edge does not exist.
struct TriangleExchangeData {
    ExchangeIds Edge0 = ExchangeIds(5, -1);        // e0, e1, e2 per slot
    ExchangeIds Edge1 = ExchangeIds(5, -1);
    ExchangeIds Edge2 = ExchangeIds(5, -1);
    ExchangeIds Node01 = ExchangeIds(5, -1);       // P01 (e0 and e1), P12, P20 per slot
    ExchangeIds Node12 = ExchangeIds(5, -1);
    ExchangeIds Node20 = ExchangeIds(5, -1);
    ExchangeIds Triangle = ExchangeIds(5, -1);     // T (slot 0), U's view of T (slot 1)
    ExchangeIds UpEdge01 = ExchangeIds(5, -1);     // edge shared by the D-side faces at a node
    ExchangeIds UpEdge12 = ExchangeIds(5, -1);
    ExchangeIds UpEdge20 = ExchangeIds(5, -1);
    ExchangeIds DownEdge01 = ExchangeIds(5, -1);   // the same with the U-side faces
    ExchangeIds DownEdge12 = ExchangeIds(5, -1);
    ExchangeIds DownEdge20 = ExchangeIds(5, -1);
    ExchangeIds UpFace0 = ExchangeIds(5, -1);      // D-side face at e0, e1, e2
    ExchangeIds UpFace1 = ExchangeIds(5, -1);
    ExchangeIds UpFace2 = ExchangeIds(5, -1);
    ExchangeIds DownFace0 = ExchangeIds(5, -1);    // U-side face at e0, e1, e2
    ExchangeIds DownFace1 = ExchangeIds(5, -1);
    ExchangeIds DownFace2 = ExchangeIds(5, -1);
    ExchangePoints NormalD = ExchangePoints(5);    // unit normal of T pointing into D
    ExchangePoints NormalU = ExchangePoints(5);    // its negation
    ExchangeIds Cells = ExchangeIds(5, -1);        // D, U, X, Y, Z
    ExchangeIds SideFaceXY = ExchangeIds(5, -1);   // face X|Y at P01 (slots 2, 3)
    ExchangeIds SideFaceYZ = ExchangeIds(5, -1);   // face Y|Z at P12 (slots 3, 4)
    ExchangeIds SideFaceXZ = ExchangeIds(5, -1);   // face X|Z at P20 (slots 2, 4)
    ExchangePoints PosD = ExchangePoints(5);       // position of ND per slot
    ExchangePoints PosU = ExchangePoints(5);       // position of NU per slot
    ExchangeIds NodeD = ExchangeIds(5, -1);        // ND (slots 0, 2, 3, 4)
    ExchangeIds NodeU = ExchangeIds(5, -1);        // NU (slots 1, 2, 3, 4)
    ExchangeIds NewEdge = ExchangeIds(5, -1);      // F per side slot (2, 3, 4)

    void Reset() { *this = TriangleExchangeData(); }
};

// Working record of the triangle-pair exchange: a short edge E in a cluster of two triangles
// T and O; S the cell they share, A and B their other cells, m and o the cells at E's ends.
struct TrianglePairData {
    int A = -1, B = -1, S = -1, m = -1, o = -1;          // cells
    int I = -1, J = -1;                                  // the two triangles, ordered
    int K1 = -1, K2 = -1;                                // the two faces m and o share, ordered
    int FaceAB = -1, FaceAm = -1, FaceAo = -1, FaceBm = -1, FaceBo = -1, FaceSm = -1, FaceSo = -1;
    int R1 = -1, R2 = -1;                                // edges shared by K1 (K2) and S|m
    std::vector<int> EdgesToDelete;                      // queued by the collapses
    std::vector<int> NewFaceEdges;                       // the edge cycle of the new face m|o
    int Em = -1, Eo = -1;                                // E's end nodes on m's and o's side
    int H1 = -1, H2 = -1, G1 = -1, G2 = -1;
    Vector3 Mid;                                         // E's midpoint
    Vector3 Vm, Vq;                                      // unit axes (or zero)

    void Reset() { *this = TrianglePairData(); }
};

// Neighbour exchange in a foam of three-dimensional Cell3D cells. Short-lived: the topology step
// builds one per short edge, calls ChangeNeighboursAtEdge once and lets it go; the run keeps one
// for its periodicity check; the model core uses the adjacency rebuilds on a whole model.
//
// Sentinels: cell ids from 10000001 up are no cell (10000001 is the Medium); 43211234 is a
// periodic side; -1 an unset slot or "not found".
class CMusicalCells3D {
public:
    static constexpr int kMedium = 10000001;
    static constexpr int kPeriodicSide = 43211234;
    static constexpr int kRefused = -7;

    CMusicalCells3D(CMekonData& model, double newEdgeLength);
    virtual ~CMusicalCells3D();
    CMusicalCells3D(const CMusicalCells3D&) = delete;
    CMusicalCells3D& operator=(const CMusicalCells3D&) = delete;

    // What the last exchange of ChangeNeighboursAtEdge made, for the driver's memory of the
    // places it exchanged: the two cells a triangle lies (or lay) between, the three cells an
    // edge is (or was) shared by, and the edges the exchange made (a triangle's sides, or the
    // new edge and its periodic copies).
    struct Made {
        int code = 0;                    // 1 edge to triangle, 2 triangle to edge, 5 triangle pair, 0 none
        int endCells[2] = {-1, -1};      // the triangle's two cells (the Medium for a surface side)
        int sideCells[3] = {-1, -1, -1};
        std::vector<int> edges;          // the edges made, each once
        int triangle = -1;               // the triangle made or taken away (its first view)
        // An edge to triangle on the surface whose faceless new node became an old node where
        // two edges from both ends of the old edge met (those two edges went): node, edges.
        int joinedNode = -1;
        int joinedEdges[2] = {-1, -1};
    };

    // --- Classification and dispatch ---
    // 1 when the model was changed, -7 when nothing was.
    int ChangeNeighboursAtEdge(int edgeId);
    const Made& LastMade() const { return m_Made; }
    // 1 when an exchange was started, else 0.
    int CheckBoundaryFaces();
    // True when the offsets between periodic node copies are consistent.
    bool CheckPeriodicity();
    void GetNodeSeparation(int a, int b, double& dx, double& dy, double& dz);
    int ClassifyMediumTriangles(int edgeId);
    int ClassifyTrianglePair(int edgeId, int triangle, int otherTriangle);
    void ResetCellSubElements();
    // Conditions that hold a face's centre at the mean of its corners are rewritten on the
    // corners the exchange just left (CMekonData::FollowFaceCorners).
    void FollowChangedFaceCorners();

    // --- The exchanges (each returns 7) ---
    int EdgeToTriangle(int edgeId);
    int TriangleToEdge(int faceId);
    int MergeTrianglePair(int edgeId, int triangle, int otherTriangle);

    // --- Editing helpers and adjacency rebuild ---
    void AddEdge(int edgeId, int node1, int node2);
    // An edge of the new triangle or the new edge of an exchange, marked as made by it.
    void AddExchangeEdge(int edgeId, int node1, int node2);
    void DeleteEdge(int edgeId);
    void DeleteNode(int nodeId);
    void AddNode(int nodeId, double x, double y, double z);
    void AddTriangleFace(int faceId, int e1, int e2, int e3);
    // Sets the orientation flag of a new face (and of the faces in `sameFlag`, its periodic
    // copy) from the faces of the cell that share an edge with it.
    void OrientAlongCellFaces(int faceId, int cellId, std::initializer_list<int> sameFlag);
    void AddPolygonFace(int faceId, std::vector<int>& edges);
    void DeleteFace(int faceId);
    void DeleteEdgeAndNodes(int edgeId);
    int GetFaceEdgeAtNode(int faceId, int edgeId, int nodeId);
    void UpdateFaceCells(int faceId, bool periodic);
    void UpdateEdgeFaces(int edgeId, bool periodic);
    void UpdateNodeEdges(int nodeId, bool periodic);

private:
    CMekonData* m_Model;
    double m_NewEdgeLength;
    EdgeExchangeData m_EdgeExchange;
    TriangleExchangeData m_TriangleExchange;
    TrianglePairData m_TrianglePair;
    Made m_Made;
    // Node and edges of the last edge to triangle's joined corner (see Made), -1 when none.
    int m_JoinedAt[3] = {-1, -1, -1};

    // --- Editing support shared by the exchanges ---
    // A real id: 0 up to (not including) the Medium; sentinels and unset slots are not.
    static bool IsRealId(int id);
    // The real ids among `ids`, each once, in the order given.
    static std::vector<int> DistinctRealIds(std::initializer_list<int> ids);
    // Each id gets every other one in its periodic copy list (already listed ones are kept).
    void LinkPeriodicNodes(const std::vector<int>& ids);
    void LinkPeriodicEdges(const std::vector<int>& ids);
    // Two faces become each other's periodic copy; their centre nodes become periodic copies.
    void LinkPeriodicFacePair(int a, int b);
    // Look-ups that never insert: nullptr for a sentinel, an absent id or another kind.
    CSEdge3DA* Edge3D(int id) const;
    CSFace3DA* Face3D(int id) const;
    Cell3D* Cell(int id) const;
    Node* NodeOf(int id) const;
    // The first face (in the first edge's slot order) that both edges lie in; 10000001 when
    // there is none or either edge is missing.
    int CommonFace(int edgeA, int edgeB) const;
    // Moves the edge's end `from` to `to`; an edge that does not end at `from` is left alone.
    void MoveEdgeEnd(CSEdge3DA& edge, int from, int to);
    // Inserts `added` between two edges that follow each other in the face's cycle, in either
    // order of the two and across the wrap of the cycle; nothing when they are not neighbours.
    void InsertEdgeBetweenNeighbours(CSFace3DA& face, int first, int added, int second);
    // Fills m_Made from the record of the exchange just made (code 1 or 2; the others name
    // only the code).
    void NoteMade(int code, int triangle);
    // Writes the reason to the message log and returns kRefused; the model is untouched.
    int Refuse(const std::string& message);
    // The first real cell that stands in two places of an exchange's configuration, or -1.
    // Such an exchange would give a cell a face with itself or list one face twice in a cell
    // (whose volume then counts it twice): the exchanges refuse it before editing anything.
    static int RepeatedCell(std::initializer_list<int> cells);
    // The first real id that stands in two roles of an exchange (each role a list of the views
    // of one face or edge, which may repeat within it), or -1. Two roles on one face would have
    // the exchange take an edge from a face and give it back, or close a face's cycle through
    // one node twice.
    static int SharedAcrossRoles(std::initializer_list<std::initializer_list<int>> roles);

    // --- Exchange-local adjacency rebuild ---
    // While an exchange runs, a rebuild looks only at the ids the object's slots already hold
    // and at the faces, edges and cells the exchange has touched (given an edge, put into a
    // face, listed a face): in a consistent foam nothing else can hold the object, so the
    // result is that of a scan of the whole maps, in the same ascending order, at a cost
    // independent of the model's size. Outside an exchange the rebuilds scan the maps.
    class LocalRebuildScope {
    public:
        explicit LocalRebuildScope(CMusicalCells3D& owner);
        ~LocalRebuildScope();
        LocalRebuildScope(const LocalRebuildScope&) = delete;
        LocalRebuildScope& operator=(const LocalRebuildScope&) = delete;

    private:
        CMusicalCells3D& m_Owner;
    };
    // The real ids among `held` and `touched`, ascending, each once.
    static std::vector<int> SortedCandidates(std::initializer_list<int> held, const std::vector<int>& touched);
    void TouchFace(int id);
    void TouchEdge(int id);
    void TouchCell(int id);
    // Cell3D::AddFace, remembered for the rebuild of the face's cells.
    void AddFaceToCell(Cell3D& cell, int faceId);
    bool m_LocalRebuild = false;
    std::vector<int> m_TouchedFaces, m_TouchedEdges, m_TouchedCells;

    // --- Edge to triangle ---
    // Unit vector from the edge's midpoint to the face's centre node; the largest double in
    // every component when the two coincide or either is missing.
    Vector3 GetFaceDirection(int faceId, int edgeId) const;
    // r = sqrt(L^2 / (2 (1 - cos theta))), theta the smallest angle between the directions:
    // nodes at r along them from one point are at least L apart, the closest pair exactly L.
    double GetPlacementRadius(const Vector3& a, const Vector3& b, const Vector3& c) const;
    // The first periodic copy of N1 (N2) that is none of the side slots' views; -1 when none.
    int GetPeriodicCopyOfNode1() const;
    int GetPeriodicCopyOfNode2() const;
    int PeriodicCopyNotAmong(int nodeId, std::initializer_list<int> taken) const;
    void LinkPeriodicTriangleFaces();
    void LinkPeriodicTriangleEdges();
    void LinkPeriodicTriangleNodes();

    // --- Triangle to edge ---
    // Links the distinct new edges of the side slots as periodic copies.
    void LinkPeriodicNewEdge();
    // Links the distinct D-side nodes, then the distinct U-side nodes.
    void LinkPeriodicNewNodes();

    // --- Triangle pair ---
    // In the face, the edge P-Q and its neighbours d (at P) and e (at Q): d and e are replaced
    // by the edges from their far ends to N (made when N has none yet; their ids are appended
    // to `created`), P-Q leaves the face; d, e and P-Q are queued for deletion.
    void CollapseFaceEdge(int faceId, int p, int q, int n, std::vector<int>& created);
    // In the face: b is replaced by the new edge; c and the face's other edges at H1 (beside b)
    // and at H2 (beside c) leave it; all four are queued for deletion.
    void CollapseFaceEdgePair(int faceId, int g1, int g2, int newEdge, int b, int c, int h1, int h2);
};
