#pragma once

#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/io/ControlParameters.h"
#include "engine/io/ModelFileReader.h"
#include "engine/model/IdMap.h"
#include "engine/model/RandomColorSettings.h"
#include "engine/model/TripletBlockRun.h"
#include "platform/Vector2.h"
#include "platform/Vector3.h"

class Node;
class Element;
class Cell2D;
class CSEdge;
class CSFace;
class Contact;
class Protrusion;
struct MergedNodeConditions;
class EdgeGroup;
class SMaterial;
class ElementControl;
class BoundaryCondition;
class OutputVariables;
class Voronoi2DParameters;
class Voronoi3DParameters;
class StepSystem;
struct EdgeFitRecord;
struct TripleJunction;
struct EquilibraOptions;

// The engine's model: every node, element, edge, face, contact, protrusion, edge group,
// material, element control and boundary condition of one finite-element model of cells,
// with its run controls, output measures, generator parameters, keyword tables and the
// numeric state the driver keeps between steps. Owns everything in its maps; objects keep a
// borrowed pointer back to it and refer to each other by id. Every map is ordered by key, so
// every loop visits ids ascending and names in byte order; the tables by id (IdMap) find an
// id in constant time. Used by one thread at a time.
class CMekonData {
public:
    static constexpr int kNotFound = 999888777;

    explicit CMekonData(std::string modelFileName = std::string());
    virtual ~CMekonData();
    CMekonData(const CMekonData&) = delete;
    CMekonData& operator=(const CMekonData&) = delete;

    // --- Look-ups (nullptr when absent) ---
    Node* FindNode(int id) const;
    CSEdge* FindEdge(int id) const;
    CSFace* FindFace(int id) const;
    Element* FindElement(int id) const;

    // --- Next ids: largest key + 1, 1 for an empty map ---
    int GetNextNodeID() const;
    int GetNextElementID() const;
    int GetNextEdgeID() const;
    int GetNextFaceID() const;
    int GetNextProtrusionID() const;
    // Largest node index (compared as unsigned) + 1; 1 without nodes. Kept up to date as
    // nodes come, go and change their index (Node::SetNodeIndex); one scan after the node
    // holding the largest index left or lowered it.
    int GetNextNodeIndex() const;
    // Called by Node::SetNodeIndex of a node whose owner is this model.
    void NodeIndexChanged(const Node& node, int before);
    // Id of the node holding equation index `index`, kNotFound when none does: through the
    // index-to-node table of the last numbering, a scan of the nodes when that entry is stale.
    int FindNodeByIndex(int index) const;

    // --- Creating objects; 1 on success, 0 when nothing was inserted (key present, or no
    //     class for the code in this build) ---
    int AddElement(int typeCode, int id);
    int AddNodeWithID(int id);
    // The same as AddNodeWithID and CreateEdge, returning the new object (nullptr when the
    // id is taken or the edge code has no class in this build).
    Node* NewNode(int id);
    CSEdge* NewEdge(int typeCode, int id);
    int AddNodeXY(double x, double y);                  // returns the new id
    int AddNodeXYZ(int id, double x, double y, double z);
    int AddNode(double x, double y);                    // with node index and dofs; returns the new id
    int AddNodeAt(const Vector3& point);                // the same, in 3D; returns the new id
    int AddNodeXYWithID(int id, double x, double y);
    void RegisterNodeDofs();
    int CreateEdge(int typeCode, int id);
    int AddEdge(int typeCode, int id, int node1, int node2);
    int AddEdge(int typeCode, int id, std::unique_ptr<CSEdge> edge);   // ready-made edge
    int AddFace(int typeCode, int id, std::unique_ptr<CSFace> face = nullptr);
    int AddContact(int typeCode, int id);
    int AddProtrusion(int id);
    int AddEdgeGroup(int id);
    int AddMaterial(int typeCode, const std::string& name, double first, double second);
    int AddElementControl(int typeCode, const std::string& name);
    int AddBoundaryCondition(int typeCode, const std::string& name);

    // --- Deleting objects (nothing for a missing key) ---
    void DeleteElement(int id);
    void DeleteBoundaryCondition(const std::string& name);
    void DeleteElementControl(const std::string& name);
    void DeleteMaterial(const std::string& name);
    void DeleteAllBoundaryConditions();

    // --- Loading and saving ---
    // Reads the model file named at construction: 3 for a complete model, 0 on failure (the
    // message, with file and line, is in LastError() and the message log).
    int LoadModel(bool centre);
    // Writes the whole model under `fileName` through a temporary file beside it: 3 on
    // success, 0 when the file could not be written (the old file is then untouched).
    int SaveModel(const std::string& fileName);
    const std::string& LastError() const { return m_LastError; }

    // --- Extrusion of a Cell2D model into one layer of Cell3D cells (XYZ mode) ---
    // Node n gives the bottom node n and the top node n + 10000 (z + thickness), edge e the
    // bottom and top edges e and e + 10000, node n the vertical edge n + 20000; cell c the
    // bottom face c, the top face c + 10000, one side face e + 20000 per edge e and the Cell3D
    // c under the control "EC_Cell3D1" and the material "VI1". The conditions are replaced by
    // "cnode<id>" on the first cell's bottom centre and "FaceFunctionX<id>", "FaceFunctionY<id>"
    // on the centre of every side face on the tissue border. 1 when done; 0 when refused (the
    // reason in `refusal` and the log), the model then unchanged.
    int ExtrudeToCell3D(double thickness, std::string* refusal = nullptr);
    // Why the extrusion is refused: a thickness that is not positive, an element other than a
    // Cell2D, an edge other than a two-dimensional one, an id the scheme cannot hold (nodes and
    // edges from 10000, cells outside 1 to 9999), a missing node or edge. Empty when it can go.
    std::string ExtrusionRefusal(double thickness) const;
    // The conditions "FaceFunctionX<c>" and "FaceFunctionY<c>" that hold the centre node c of a
    // face at the mean of its corners (the extrusion puts them on the border's side faces) are
    // rewritten on the face's present corners, after a neighbour exchange moved, added or
    // removed some of them. A condition of that name that no longer has the mean's form (the
    // user's own equation) is left as it is. The number of conditions rewritten.
    int FollowFaceCorners(int faceId);
    // When a face goes, the conditions above on its centre node go with it (logged).
    void DropFaceCentreConditions(int faceId);

    // --- Time step, step outputs and work arrays ---
    double GetTimeStep() const;
    // The per-step outputs at the run controls' ActiveTime: the model snapshot (with the
    // output-variables section and a history row), then the tables the run controls switch
    // on (OFF mesh; mitosis tables; property tables; beta-theta table); result 3.
    int OutputTimeStep();
    // The outputs of OutputTimeStep after the snapshot (the files the run controls switch on).
    void OutputStepTables();
    // Opens the step history table (RunFileBase, then ".xls"): appends to an existing table,
    // else creates it with its header line.
    // 1, or -1 when it cannot be opened (logged; m_HistoryOpen stays false).
    int OpenHistoryTable();

    // --- Mitosis history and clone files, side-count distributions ---
    // The two mitosis files are named as the step table is (RunFileBase), with
    // "MitosisHistory.txt" and "MitosisClone.txt" added, so every table of one run shares one
    // base in the model's own folder, and a run going on from a snapshot or restart model names
    // them as the whole run did.
    // A run from its start creates both anew; a run going on (m_RunGoesOn) adds to them where
    // they are, as the step table does, and writes the clone header only into a new file.
    // 1, or -1 when either cannot be opened (logged; m_MitosisFilesOpen stays false, so a
    // later call tries again).
    int OpenMitosisFiles();
    // The base of the step table's and the mitosis files' names: the model file's name up to
    // its last '.', or for a snapshot or restart model of a run the base of that run
    // (::RunFileBase with the run controls' RunName).
    std::string RunFileBase() const;
    // Two lines for a dividing cell: for each of its edges in edge-list order the number of
    // edges of the cell across it (0 across the tissue boundary), then a flag per edge, 1 for
    // the cut edges i and j. Opens the files when needed; 1, or -1 when they cannot be opened.
    int WriteMitosisHistory(const Cell2D& cell, int i, int j);
    // Once per run: every clone id in ascending order with "CloneID", then the number of
    // edges of each clone's founding cell (0 when it is gone) with "Initial Number of Sides".
    int WriteCloneHeader();
    // One more cell in the clone, then a line of every clone's cell count.
    int RecordCloneDivision(int cloneId);
    // Fractions of Cell2D elements by number of sides: entry min(sides, length - 1), the
    // number of cells counted in entry 0. With no cell counted every entry is 0. Result 1.
    int GetSideDistribution(double* out, int length) const;
    int GetSideDistributionOfCells(const std::vector<int>& ids, double* out, int length) const;
    int GetEdgeCountHistogram(double* out, int length) const { return GetSideDistribution(out, length); }
    // The side distribution of the cells chosen to divide (GetSideDistributionOfCells over
    // 16 bins, bin 0 the number of Cell2D among them) into `histogram`; the "Mitosis" rule
    // keeps it in m_DivisionHistogram.
    void RecordDivisionSides(const std::vector<int>& chosen, std::vector<double>& histogram) const;
    static void ResizeVector(std::vector<double>& v, std::size_t n);
    static void ZeroVector(std::vector<double>& v, std::size_t n);

    // --- The step's sparse triplets (checked appends) ---
    // Elements and conditions add their share of the step's matrix only through AddTriplet,
    // never by writing the arrays. The assembler sizes the arrays once from the sum of the
    // announced counts (GetNumTriplets) and brackets every object's additions:
    //     model.BeginTriplets(total);
    //     model.BeginTripletShare(e.GetNumTriplets(), ElementTypeName(e.m_ElementType), e.m_ID);
    //     e.SetStiffness();                    // AddTriplet for each entry
    //     model.EndTripletShare();
    // (a condition passes its type word and its name: BeginTripletShare(n, "Function", -1, name)).
    // AddTriplet refuses (false, nothing written) an entry past the announced end of the open
    // share or past the arrays, so an object that adds too many never overwrites the entries of
    // the next object nor runs off the arrays. EndTripletShare compares the entries offered
    // (refused ones included) with the announcement; on a mismatch it writes
    //     "ERROR: <type> <id or name> announced <n> matrix entries but added <m>\n"
    // to the message log and fills the unused rest of the share with zero entries at (0, 0),
    // so no entry is left unset (a zero adds nothing to the summed matrix). The run goes on.
    // Outside a share, AddTriplet is bounded by the capacity alone.
    void BeginTriplets(int capacity);
    bool AddTriplet(int row, int column, double value)
    {
        if (m_TripletCursor >= m_TripletLimit) {
            ++m_TripletsRefused;
            return false;
        }
        const auto at = static_cast<std::size_t>(m_TripletCursor++);
        m_TripletRows[at] = row;
        m_TripletCols[at] = column;
        m_TripletValues[at] = value;
        return true;
    }
    // The pairs (row, columns[i], values[i]) and (columns[i], row, values[i]) for i = 0..n-1 in
    // that order, exactly as 2n calls of AddTriplet would add them when all of them fit; when
    // they do not, nothing is written and false returned (the caller adds them one by one, so
    // the refusals are counted as they always were).
    bool AddTripletPairs(int row, const int* columns, const double* values, std::size_t n)
    {
        if (static_cast<long long>(m_TripletLimit) - m_TripletCursor < 2 * static_cast<long long>(n)) return false;
        auto at = static_cast<std::size_t>(m_TripletCursor);
        int* rows = m_TripletRows.data();
        int* cols = m_TripletCols.data();
        double* vals = m_TripletValues.data();
        for (std::size_t i = 0; i < n; ++i, at += 2) {
            rows[at] = row;
            cols[at] = columns[i];
            vals[at] = values[i];
            rows[at + 1] = columns[i];
            cols[at + 1] = row;
            vals[at + 1] = values[i];
        }
        m_TripletCursor = static_cast<int>(at);
        return true;
    }
    // `type` and `name` must outlive the share (a literal, or the object's own name).
    void BeginTripletShare(int announced, std::string_view type, int id, std::string_view name = {})
    {
        // The common case (no share left open, the share fits) without the call; the rest,
        // with its message, out of line.
        if (m_TripletShareAnnounced < 0 && announced >= 0 &&
            static_cast<long long>(m_TripletCursor) + announced <= m_TripletCapacity) {
            m_TripletShareStart = m_TripletCursor;
            m_TripletShareAnnounced = announced;
            m_TripletShareType = type;
            m_TripletShareName = name;
            m_TripletShareID = id;
            m_TripletsRefused = 0;
            m_TripletLimit = m_TripletCursor + announced;
            return;
        }
        BeginTripletShareChecked(announced, type, id, name);
    }
    // Entries offered minus entries announced: 0 when the object kept its word.
    int EndTripletShare()
    {
        // A share that holds exactly what it announced closes without the call.
        if (m_TripletShareAnnounced >= 0 && m_TripletsRefused == 0 &&
            m_TripletCursor - m_TripletShareStart == m_TripletShareAnnounced) {
            m_TripletShareAnnounced = -1;
            m_TripletLimit = m_TripletCapacity;
            return 0;
        }
        return EndTripletShareChecked();
    }
    int TripletCount() const { return m_TripletCursor; }
    // Every entry before the cursor was written this step; those after it are zero once this
    // has run (a step that adds fewer entries than the last leaves its tail to clear). The
    // solve calls it before it reads the arrays.
    void ZeroTripletsAfterCursor();
    // An element whose matrix of this step holds a NaN or infinite entry logs its own message,
    // adds zeros in place of its entries (so the counts still agree) and reports its id here;
    // the driver refuses to solve a step while any is listed. BeginTriplets empties the list.
    void RefuseElementMatrix(int id) { m_RefusedMatrices.push_back(id); }
    bool HasRefusedMatrices() const { return !m_RefusedMatrices.empty(); }
    // While m_CollectBlockRuns is set (the driver's assembly), a cell's polygon drag takes its
    // 4 n^2 entries as one run of two 2 x 2 blocks (TripletBlockRun) instead of writing them:
    // the solve adds them to the matrix from the blocks. False, with nothing taken, when the
    // run does not fit the open share or a node has no equation (the caller then writes the
    // entries). BeginTriplets empties the runs.
    bool AddTripletBlockRun(const int* equations, int nodes, const double (&diagonal)[4], const double (&other)[4]);
    TripletBlockRuns BlockRuns() const
    {
        return {m_BlockRuns.data(), m_BlockRuns.size(), m_BlockRunEquations.data(), m_BlockRunEquations.size()};
    }
    // Writes the runs' entries into the triplet arrays, for a reader of the step's triplets
    // (the runs stay: the solve still takes them).
    void ExpandBlockRuns() { BlockRuns().Expand(m_TripletRows.data(), m_TripletCols.data(), m_TripletValues.data()); }

    // --- Permeability terms of the step's sparse system (XY mode) ---
    // Fluid exchange between the pressure rows of neighbouring Cell2D cells through their
    // shared edge, and out of a cell through its apical surface. A cell's pressure row follows
    // the node equations: m_TotalDofs + its area-constraint index (-1: no row). 0 outside XY.
    int CountPermeabilityTriplets();
    // 1; -1 (nothing added) outside the XY mode.
    int AddPermeabilityTriplets();

    // --- Counts, box, colours, moves and nearest node ---
    // Cell elements (Cell, Cell2D, Cell3D, Cell2DXYZ); with selectedOnly only selected ones;
    // with ofTypeOnly only Cell2D cells whose cell type is exactly typeName.
    int CountCells(bool selectedOnly, bool ofTypeOnly, const std::string& typeName) const;
    // The ids of the Cell2D cells whose cell type is exactly typeName, ascending; their count.
    int GetCell2DIDsOfType(const std::string& typeName, std::vector<int>& ids) const;
    // Mean over the Cell2D cells of perimeter / sqrt(signed node-polygon area) (not a number
    // for a cell wound clockwise); 0 without Cell2D cells. Empty node lists are rebuilt.
    double GetAveragePerimeterRatio();
    int CalculateBoundingBox();
    // Mean, sample standard deviation, minimum and maximum over the Cell3D cells of the radius
    // of the sphere of the cell's volume, (3 V / (4 pi))^(1/3); all 0 below two cells. 1.
    int GetCell3DRadiusStatistics(double& mean, double& sd, double& min, double& max);
    int ColorElementsByAge();
    void MoveSelectedNodes(int dx, int dy);
    void MoveMarkedNodes(int dx, int dy);
    int ToggleNodesInBox(double xMin, double xMax, double yMax, double yMin);
    int FindNearestNode(double x, double y, double& distance, bool tripleJunctionsOnly) const;
    bool IsPairListed(int first, int second) const;
    int GetNodeConditions(std::vector<BoundaryCondition*>& out) const;
    std::vector<int> GetSelectedElementIDs() const;

    // --- Colouring elements (Element::m_Color). Random draws come from the process-wide
    //     source (korvo::CrtRand); U(a, b) = a + draw (b - a) / 32767, truncated to an int. ---
    // Every element in id order draws its three components from the settings' ranges (in HLS
    // mode hue and the rest are capped at 239 and 240, and a saturation of 0 makes the hue
    // 160); with a separation s, 100 passes then push apart the hues of the cells on either
    // side of every edge and face (each pass sweeps all edges and faces once per element) until
    // neighbours differ by s where they can; in HLS mode the colours are then turned into RGB.
    // With selectedOnly, unselected elements keep their colours. Returns 1.
    int SetRandomColors(const RandomColorSettings& settings);
    // Red x U(1 - x, 1 + x), green and blue x U(0.9, 1.1), truncated and clamped to 0..255.
    void VaryElementColors(double x);
    // Every Cell2D of n edges: hue 30 n - 90 (at most 239), saturation 240, lightness 120.
    void ColorCellsBySideCount();
    // Every element: the palette colour of its id (GetPaletteColor).
    void ColorElementsByPalette();
    // The k-th element in id order (k from 1): grey 99 + k.
    void ColorElementsByOrder();
    // XY mode: every Quad keeps its stretches along x and y (current over initial distance of
    // its opposite side midpoints) and takes a grey by |max stretch - r| / r, r the larger
    // stretch of the Quad nearest the centre of the node box: below 1 % black, then 64, 128,
    // 192 per further percent, else 255. Returns 1 (nothing in other modes or without Quads).
    int ColorByStrain();

    // --- Random, directional and regional properties of edges and cells ---
    // Every 2D edge in id order: TonusAdjustFactor x a draw of mean m and deviation s (normal,
    // or log-normal with that mean and deviation), from a NormalDeviate seeded with `seed`;
    // each new factor is logged.
    void RandomizeEdgeTonus(int seed, double m, double s, bool logNormal);
    // The same for the viscosity adjustment factor of every Cell2D of that type itself (a
    // Cell2DXYZ saves no such factor); returns the number of cells given one.
    int RandomizeCellViscosity(int seed, double m, double s, bool logNormal);
    // Every 2D edge within maxAngle degrees (inclusive) of the direction at thetaDegrees:
    // TonusAdjustFactor x factor, logged.
    void ScaleTonusNearDirection(double factor, double thetaDegrees, double maxAngle);
    // Every Cell2D in id order takes the type name and colour of the group drawn by the
    // weights (RandomWeightedIndex). Returns 1.
    int AssignRandomCellTypes(const double weights[3], const std::string names[3], const int colors[3][3]);
    // Seeds the process-wide source from the clock, then moves every node's current x, then y,
    // by U(-a, a); initial coordinates stay.
    void JitterNodes(double a);
    // Thickness t for every Tri, Quad, Cell, Cell2D and Cell2DXYZ; other elements are left
    // alone. Returns the number of elements set.
    int SetElementThickness(double t);
    // Every 2D edge within maxAngle degrees (exclusive) of the y axis gets length L about its
    // midpoint.
    void SetVerticalEdgeLengths(double L, double maxAngle);
    // Every Cell2D marks its edges: basal (10000002) towards cell c, apical (10000003) on the
    // tissue boundary. Returns 1.
    int MarkEdgesTowardsCell(int c);
    // Special1Divisor of every lateral edge: the mean radial value of its cells over the
    // smallest such value of the model (radial value: mean of a cell's apical and basal
    // lengths). Returns 1.
    int ApplyRadialDivisionFactor();

    // --- Constraint numbering, orientation and look-up tables ---
    void NumberConstraintEquations();
    // The node an automatic node condition holds this step: for mode 0, 1 or 2 the node farthest
    // from the centre along x, y or z (distance above 0; the first found wins ties), for mode 7
    // the nearest, skipping the nodes in m_AutoIDNodes. The centre is the mean of the Cell3D
    // centroid nodes, which are searched first (all nodes when none qualifies); without Cell3D
    // cells it is the origin. 999888777 when no node qualifies or the mode is another.
    int PickConditionNode(int mode) const;
    // CSFace3DA::OrientCells on every face of type 0, in id order.
    void OrientFaces();
    // CSFace3DA::CreateCentreNode on every face of type 0, in id order.
    void CreateFaceCentreNodes();
    void RebuildNodeEdgeLookup();
    // RebuildNodeEdgeLookup for a model with two-dimensional edges whose nodes list none of them
    // ("Edge -1 -1 -1 -1": a model generated or converted and never run), without which no node
    // shows as a junction or on the tissue border; again for a model filled so before, whose
    // edges may have changed since. Slots filled from "-1" are not the model's own: its node
    // records are written with "-1" still (m_NodeEdgeSlotsNotWritten), as it was read or made,
    // until RebuildNodeEdgeLookup makes them its own. A model whose nodes list their edges is
    // left as it is. True when the slots were filled.
    bool FillMissingNodeEdgeLookup();
    void RebuildFaceLookups();
    // Keeps the listed Cell3D cells that exist with their centroid nodes, faces, face centre
    // nodes, edges and edge end nodes; every other node, edge, face and element goes. Then
    // rebuilds the node and edge slots of the kept faces and edges and clears every face's
    // periodic partner. The kept faces keep their cell ids (a face towards a dropped cell
    // still names it). Returns the number of cells kept.
    int KeepOnlyCells(const std::vector<int>& cellIds);
    void FillEmptySlotsWithOutside();
    void FillEmptySlotsWithPeriodic();
    void SaveInitialConfiguration();
    int FindEdgeBetweenNodes(int a, int b) const;
    bool FindFaceByCentreNode(int nodeId, int& faceId) const;

    // --- Selection and picking (model coordinates). Nearest searches walk ids ascending,
    //     start from 9999999999.0 and keep only a strictly nearer object, so the smallest id
    //     wins a tie; 999888777 when nothing is found. Boxes are strict on all four sides and
    //     take x minimum, x maximum, y maximum, y minimum. XY mode only unless said otherwise
    //     (elsewhere searches give 999888777, picks and boxes -1). Flags live in memory only.
    // The element whose node centroid is nearest (only Cell2D cells when cell2DOnly); a Cell2D
    // with an empty node list has it rebuilt from its edges first.
    int FindNearestCell(double x, double y, double& distance, bool cell2DOnly);
    // The first Cell2D, ascending, whose polygon contains the point.
    int FindCellContainingPoint(double x, double y);
    // Any mode, any edge type: the edge whose straight segment between its end nodes is nearest.
    int FindNearestEdge(double x, double y, double& distance) const;
    // Toggle the selected flag of the nearest node, element or 2D edge when it lies nearer than
    // the tolerance (strictly); 1 when toggled, -1 otherwise.
    int ToggleNodeAtPoint(double x, double y, double tolerance);
    int ToggleCellAtPoint(double x, double y, double tolerance);
    int ToggleEdgeAtPoint(double x, double y, double tolerance);
    // Toggle every element whose node centroid lies in the box.
    int ToggleCellsInBox(double xMin, double xMax, double yMax, double yMin);
    // Any mode (always 1): toggle every Edge2D edge whose straight midpoint lies in the box.
    int ToggleEdgesInBox(double xMin, double xMax, double yMax, double yMin);
    int DeselectAllNodes();
    int ClearNodeMarks();
    // Marks exactly the nodes that have periodic buddies.
    int MarkPeriodicNodes();
    // Clears the selection of Cell and Cell2D elements only.
    int DeselectAllCells();
    // Sets (not toggles) the selection of the listed elements of any type; ids not in the
    // model are skipped.
    int SelectCellsByIDs(const std::vector<int>& ids, bool deselectFirst);
    // Every selected cell takes the cell type and colour and is deselected.
    int SetSelectedCellsTo(const std::string& cellType, int red, int green, int blue);
    // Every selected 2D edge takes the value and is deselected.
    int SetSelectedEdgesTonusFactor(double factor);
    int MarkSelectedEdgesApical();   // Desc 10000003
    int MarkSelectedEdgesBasal();    // Desc 10000002
    // The selected 2D edges (ascending), then for each of them the trusses joining its two end
    // nodes (ascending); returns the number of ids.
    int GetTrussesOfSelectedEdges(std::vector<int>& ids) const;
    // Marks the node nearer than the tolerance to the point (clearing every other mark) and
    // keeps it in m_HoverNode; true when the node under the pointer changed.
    bool MarkNodeAtPoint(double x, double y, double tolerance);
    // One-line descriptions of the nearest node, element or edge at any distance. The node
    // text marks the node's periodic buddies; "" when no node is found.
    std::string GetNodeInfoText(double x, double y);
    std::string GetElementInfoText(double x, double y);
    std::string GetEdgeInfoText(double x, double y) const;

    // --- Whole-model rebuilds ---
    // Fills this model, which holds nothing yet, with the source's elements (all, or only the
    // selected ones), edges, nodes and element controls under the same ids and names: Cell2D
    // elements, Edge2D edges, nodes and ECCell controls whole, every other object in the
    // members of its base class only. With `selectedOnly`, nodes and edges no copied element
    // uses are dropped. Materials, conditions and run controls are not copied. Always 1.
    int CopyModel(const CMekonData& source, bool selectedOnly);
    // Every node-based Cell becomes a Cell2D under its id, bounded by new Edge2D edges (one
    // per side, made by the cell of smaller id along its own node order; a side towards the
    // outside by its cell); the centroid nodes and their conditions go.
    void ConvertCellsToCell2D();
    // Every Quad becomes a "Normal" Cell2D of material "VI1" and control "ECCell1"; "ECQuad1"
    // and "EL1" give way to a viscous "VI1" and a two-type "ECCell1" (a control "ECCell1" the
    // model has already is kept as it is). A model without Quad elements is left alone.
    void ConvertQuadsToCell2D();

    // --- Whole-model edits ---
    // Neighbour ids of Cell elements and cell ids of Edge2D edges that name no element become
    // the outside (100001 and 10000001); periodic sides stay. With `deleteUnused`, the nodes
    // and edges no element uses go as well. Always 1.
    int CleanUpReferences(bool deleteUnused);
    // The same after elements were deleted, with the nodes the elements used before
    // (DeleteUnusedNodesAndEdges with `usedBefore` and `dropped`).
    int CleanUpReferences(bool deleteUnused, const std::set<int>* usedBefore, std::vector<std::string>* dropped);
    // Deletes the selected elements (a Cell with its centroid node; a Cell2D first leaves its
    // edges to the outside), then cleans up references, unused nodes and edges, and the
    // conditions, contacts and protrusions that named only nodes of the deleted elements (said
    // in `dropped`, when given). Always 1.
    int DeleteSelectedElements(std::vector<std::string>* dropped = nullptr);
    // The same for the listed ids, in list order (a Cell keeps its centroid node); ids that
    // name no element are passed over. Always 1.
    int DeleteElements(const std::vector<int>& ids, std::vector<std::string>* dropped = nullptr);
    // Keeps the listed elements with everything their Cell3D cells use (centroid nodes, faces,
    // the faces' centre nodes and edges, the edges' end nodes) and deletes the rest of the
    // model; the node edge slots, edge face slots and face cells are rebuilt from what is left
    // and every face's orientation is reset. 1; 0 with nothing deleted and the reason in
    // LastError() when the list is empty or names an element the model does not hold.
    int KeepOnlyCell3DElements(const std::vector<int>& ids);
    // Gives a Cell2D a new id and colour, its edges following. -1 when the new id is taken, 0
    // when no Cell2D has the old id (nothing changes in either case), 1 when done.
    int ReplaceCellID(int oldId, int newId, int red, int green, int blue);
    // Selects every Cell2D with a node on the tissue boundary; other flags stay. Always 1.
    int SelectMediumElements();
    // Splits every edge present at the call at its midpoint (the halves made are not split
    // again); the second only edges with exactly one wound cell beside them.
    void DivideAllEdges();
    void DivideWoundEdges();
    // Exchanges every 2D edge with an end node of fewer than three edges until none is left;
    // the number of exchanges. An edge whose exchange is refused is passed over from then on.
    // The conditions of a node merged into another go with it (MoveConditionsToMergedNode);
    // `said`, when given, gains what became of them.
    int RemoveIntermediateNodes(MergedNodeConditions* said = nullptr);
    // Truss-material values shown and changed together by the truss property dialog.
    struct TrussPropertySet {
        double m_Tonus = 0.0, m_KKelvin = 0.0, m_CKelvin = 0.0, m_KMaxwell = 0.0, m_CMaxwell = 0.0;
        double m_TimeCoefficient = 0.0;
        bool m_Flags[6] = {false, false, false, false, false, false};   // the values above, in order
        bool m_Increment = false;
    };
    // The first named truss material's six values, each flagged when every other named
    // material has exactly that value. 0 for an empty list, else 1.
    int GetCommonTrussProperties(const std::vector<std::string>& names, TrussPropertySet& set) const;
    // Sets (or, with the increment flag, adds) each flagged value on every named truss
    // material. 0 for an empty list, else 1.
    int ApplyTrussProperties(const std::vector<std::string>& names, const TrussPropertySet& set);
    // Initial state := current, no neighbour exchange for "ECCell2" and "ECCell1", a "TR1"
    // truss on every edge (made once per edge; "TR1" made with K Maxwell 100, C Maxwell 1000
    // when the model has none).
    void AddMaxwellTrussesToAllEdges();
    // A BCEdgeF through the selected nodes (ascending), named `name` or "EdgeF<first>_<last>";
    // elements lying wholly on its nodes are deleted. -1 with fewer than three selected nodes,
    // 0 when a condition of that name exists (LastError says so; in both nothing changes),
    // else 1.
    int CreateEdgeForceFromSelectedNodes(const std::string& name = std::string());

    // --- Wounds: cells of type "Wound", material "VI2", control "ECCell2", colour (64, 129,
    //     19); "VI2", "TR2" and "ECCell2" are made from "VI1", "TR1" and "ECCell1" the first
    //     time. The output list gains the positions and pressures around the wound. ---
    // The cells on both sides of the edge (its truss takes "TR2"). -1 for a missing edge; 0,
    // with nothing changed and the reason in LastError() and the log, when the wound would
    // name a material or control the model neither holds nor can copy; else 1.
    int ApplyWoundToEdge(int edgeId);
    // The same for one Cell2D; -1 for a missing id or an element that is not a Cell2D.
    int ApplyWoundToCell2D(int elementId);

    // --- Truss networks ---
    // A Truss on every edge (or every selected one) with one new material "TR<n>" (the first
    // free n) of these constants; switches the length threshold of "ECCell2" and "ECCell1" to 0
    // (no neighbour exchange across trussed edges). No truss made, no material added.
    void AddTrussesToEdges(bool selectedOnly, double tonus, double kelvinStiffness, double kelvinViscosity,
                           double maxwellStiffness, double maxwellViscosity, double poissonRatio);
    // A Truss on every edge with exactly one wound cell beside it; the material is added
    // whether or not a truss was made.
    void AddTrussesToWoundEdges(double tonus, double kelvinStiffness, double kelvinViscosity,
                                double maxwellStiffness, double maxwellViscosity, double poissonRatio);
    // Ties every node of an apical edge (Desc 10000003) to a new centre node at the middle of
    // the bounding box by a "RigidString" truss of material "TRRigidCircle"; the centre is held
    // by the condition "FixedCenter1".
    void AddRigidStringCircle();
    // The material names of the listed elements, ascending, without repeats.
    void GetMaterialNames(const std::vector<int>& elementIds, std::vector<std::string>& names) const;
    // "TR<n>" for the smallest n >= 1 that no material has.
    std::string GetFirstFreeTrussMaterialName() const;

    // --- Node transform (XY mode): every node's current (x, y) is taken about the centre,
    //     scaled by (sx, sy), turned by the angle (degrees, counter-clockwise), put back about
    //     the centre and moved by (tx, ty); then the bounding box is recomputed. 1, or -1 (no
    //     change) in other modes. The initial coordinates and z stay.
    int TransformNodes(const Vector2& centre, double angleDegrees, double sx, double sy, double tx, double ty);
    // The same about the node's current (x, y); -1 when the model has no such node.
    int TransformNodesAboutNode(int nodeId, double angleDegrees, double sx, double sy, double tx, double ty);
    // Every edge, in id order, whose current direction lies within the tolerance (degrees,
    // inclusive) of the vertical is stretched or shrunk about its centre to the new length
    // (its nodes' current (x, y) move along the edge). Returns the number of edges changed,
    // or -1 (no change) in other modes than XY. The bounding box is recomputed.
    int TransformVerticalEdges(double newLength, double toleranceDegrees);

    // --- Deleting nodes, edges and faces; splitting an edge. Ids not in their map are ignored.
    //     Elements that use a deleted node or edge are left alone: callers change them first.
    void DeleteNode(int id);
    // Also removes the id from the buddy lists of its periodic buddies.
    void DeleteNodeAndBuddyLinks(int id);
    // An Edge2D leaves its end nodes' edge slots and takes its associated truss with it.
    void DeleteEdge(int id);
    // Also unlinks periodic partners: a 3D edge leaves its buddies' lists; a 2D partner that
    // names this edge forgets it and its periodic side (43211234) becomes the outside.
    void DeleteEdgeAndBuddyLinks(int id);
    void DeleteFace(int id);
    // Deletes every node no element uses and, when some cell lists edges, every edge no cell
    // lists (a model without 2D cells keeps its edges) with the truss it carries; the nodes that
    // conditions, contacts and protrusions name stay.
    void DeleteUnusedNodesAndEdges();
    // The same after an edit that deleted elements, given the nodes the elements used before it
    // (NodesElementsUse): the conditions that held nothing but nodes no element uses now, the
    // contacts with such a node and the protrusions that pull one (or whose cell went) go first,
    // each named in `dropped` ("condition "Hold4" (Node)", "contact 3", "protrusion 2").
    void DeleteUnusedNodesAndEdges(const std::set<int>* usedBefore, std::vector<std::string>* dropped);
    // The nodes the elements use: a Cell2D's through its edges (its node list rebuilt from them),
    // a node-based cell's centroid node, a foam cell's corners through its faces and its centroid.
    std::set<int> NodesElementsUse();
    // Cuts a 2D edge A -> B at a new node N (at `point`, else at the midpoint): the edge then
    // runs N -> B, a new edge A -> N joins the cells' edge lists next to it. XY and XYZ modes.
    // Returns the new edge's id; 999888777 when the edge is missing or cannot be split (logged).
    int SplitEdge(int edgeId, const std::optional<Vector3>& point = std::nullopt);

    // --- Trusses along edges (never duplicated: two nodes carry at most one generated truss) ---
    // The first Truss joining a and b in either order.
    bool FindTrussBetweenNodes(int a, int b, int& trussId) const;
    bool IsInterfaceTrussNode(int nodeId) const;
    bool IsBornInterfaceTrussNode(int nodeId) const;   // Birth not -1.0
    int FindInterfaceTrussOfNode(int nodeId) const;    // -1 when none
    // A new Truss of this material along the edge, which becomes its associated truss;
    // returns its id, 999888777 when the edge is missing.
    int CreateTrussForEdge(int edgeId, const std::string& materialName);
    // Unmarked boundary edges get truss mark 1 and, unless their nodes are joined already, a
    // "TRSide" truss; unmarked interior edges a "TRInt" truss unless joined already.
    void CreateSideTrusses();
    void CreateInteriorTrusses();
    // Trusses of edges between interface-truss nodes become "TRSide" (both free, mark 1) or
    // "TRTop" (both tethered or bonded, mark 2).
    void ClassifyEdgeTrusses();
    // Unmarked boundary edges along the top of the strip (both nodes at or above the y of the
    // last MAX Face3D plate's first node, 0.0 without one; or both ends of born interface
    // trusses) get truss mark 2 and, unless their nodes are joined already, a "TRTop" truss;
    // then the edge trusses are classified again.
    void CreateTopTrusses();
    // Unmarked boundary edges with both nodes at or below the last MIN Face3D plate's level
    // get truss mark 3 and, unless joined already, a "TRBot" truss.
    void CreateBottomTrusses();
    // A node that has left the model leaves the node list of every Face3D plate (remembered
    // among its former nodes); a node still present stays in the lists.
    void RemoveNodeFromFaceConditions(int nodeId);
    bool IsFaceConditionNode(int nodeId) const;
    // Gives the edge an associated truss of this material unless it has one on its two nodes.
    void AttachTrussToEdge(int edgeId, const std::string& materialName);
    // Deletes the truss joining the edge's nodes and clears the edge's truss mark.
    void RemoveEdgeTrusses(int edgeId);
    // RemoveEdgeTrusses for every 2D edge: before an exchange of a detaching strip, whose
    // trusses the driver makes again afterwards (the exchange moves edges' ends, and a truss
    // left on the old nodes would join nodes that no edge joins any more).
    void RemoveEdgeBridgeTrusses();

    // --- Services for the simulation driver. Ids in lists that name no object are skipped.
    // Gives all 2D edges between the same two cells (the outside and a periodic side count as
    // cells) one GroupID: 1, 2, ... by first occurrence in edge-id order. Returns 1.
    int NumberEdgeGroupsByCellPair();
    // Special3 of every Cell2D: a normal draw of deviation sigma for cell type exactly
    // "Tumor", 0 for every other Cell2D. Returns 1.
    int SetTumorSpecialValues(double sigma);
    // Edges bordering exactly one wound cell get a "TR2" truss when they have none; then
    // floor(N fraction - T) randomly drawn non-"TR1" trusses of them become "TR1" (green),
    // N the number of such edges, T those already "TR1". 1, or 7 when the candidates ran out
    // (the conversions made stay).
    int MaintainWoundTrusses(double fraction);
    // Appends the ids of the 2D edges (ascending) sharing the GroupID of edgeId. Returns 1.
    int GetEdgesOfGroup(int edgeId, std::vector<int>& out) const;
    double SumEdgeLengths(const std::vector<int>& edgeIds) const;   // 0 for an empty list
    // XY: from the triple junction nearest (x, y), the chain of edges best aligned with
    // (dx, dy) in the signed sense, until a far node lies more than maxDistance from the
    // start, more than maxGroups GroupIDs would be met, no edge goes on, or (useStopNodes) a
    // stop node is reached: one touching a "MyoEps" cell with IncludeMyoEpsForMedium, else a
    // boundary node. `out` is emptied first. Returns 1.
    int TraceEdgePath(std::vector<int>& out, double x, double y, double dx, double dy, double maxDistance,
                      bool useStopNodes, int maxGroups) const;
    // The same path from a given node (TraceEdgePath starts at the triple junction nearest a
    // point). Returns 1.
    int TraceEdgePathFrom(std::vector<int>& out, int startNode, double dx, double dy, double maxDistance,
                          bool useStopNodes, int maxGroups) const;
    // Total length of the listed edges (SumEdgeLengths): 0 for an empty list.
    double GetEdgesLength(const std::vector<int>& edgeIds) const { return SumEdgeLengths(edgeIds); }
    // XY: lengthens a lamellipod's edge group (`edges`, 2D edges) forward along `direction`:
    // from the group's end farthest along the direction, the edge path of TraceEdgePathFrom
    // (stopping at the tissue boundary) of at most maxGroups further edge groups within
    // maxDistance is appended to `edges` (edges already listed are not repeated). The number
    // of edges appended.
    int ExtendLamellipod(std::vector<int>& edges, const Vector2& direction, double maxDistance, int maxGroups) const;
    // Edges (ascending) whose end nodes lie strictly on opposite sides of the line at x.
    std::vector<int> GetEdgesCrossingX(double x) const;
    // For every interior node of three edges (ascending), three pairs (orientation of the
    // edge in slot k folded into [-90, 90] degrees, angle between the other two edges in
    // degrees) appended to `out` (not emptied); returns the size of `out`.
    int GetJunctionAngles(std::vector<std::pair<double, double>>& out) const;
    // Rebuilds the node edge look-ups, then: junctions = nodes with three edges, nodes =
    // node count, cellPairs = distinct cell pairs of the Edge2D edges, reduced = nodes +
    // edges (all types) - junctions. Returns 1.
    int CountPatchTopology(int& cellPairs, int& junctions, int& reduced, int& nodes);

    // --- Whole-model queries and per-step updates (current coordinates). Range queries give
    //     the minimum and maximum over their map and return 1; 0 (both 0) for an empty map.
    // CSEdge2DA::OrientCells on every 2D edge in id order.
    void OrientEdges();
    Vector2 GetNodeCentroid() const;    // mean (x, y) of the nodes; (0, 0) without nodes
    Vector2 GetNodeBoxCenter() const;   // centre of the nodes' (x, y) box; (0, 0) without nodes
    // The periods of a periodic tissue from its nodes' first periodic buddies (current
    // positions, node-id order): the width is |dx| of the first offset lying mostly along x
    // (|dy| < |dx|), the height |dy| of the first lying mostly along y (|dy| > |dx|); each stays
    // 0 when no such offset exists. A buddy the model does not hold is passed over.
    void GetPeriodicBoxSize(double& width, double& height) const;
    // Area-weighted centroid of the Cell2D cells (node lists rebuilt from the edges; each cell
    // by its fan centroid and area); (0, 0) when no cell has an area.
    Vector2 GetCellAreaCentroid();
    int GetElementSpecial1Range(double& min, double& max) const;
    int GetElementSpecial2Range(double& min, double& max) const;
    int GetElementSpecial3Range(double& min, double& max) const;
    // Over every edge's Special1, or over the tonus of the 2D edges, read as PeekTonus reads it
    // (taking a range draws and keeps nothing). Values that are no number are left out of
    // every range.
    int GetEdgeTonusRange(bool useSpecial1, double& min, double& max) const;
    // One value per edge: tonus + associated truss force (2D edges); else the percentage
    // |(that - Special1) / that| 100 (2D edges); else Special1, divided by the length when asked.
    int GetEdgeValueRange(bool tonusPlusTruss, bool percentDifference, bool divideByLength, double& min,
                          double& max) const;
    double GetAverageEdgeLength() const;   // over all edges; 0 without edges
    // Shape of a group of cells of a sheet in space (Cell2DXYZ and SuperCell; other listed ids
    // add nothing), measured in the plane of their mean normal n: the aspect ratio of their
    // summed second moments, and the angle (0 to 360 degrees about n) from their principal axis
    // to the direction from the group's centre to the nearest "AS" surface cell (0 without
    // one). The node of the group nearest its centre keeps the principal axis as its Special1.
    // Returns 1.
    int GetCellGroupShape(const std::vector<int>& cellIds, double& aspectRatio, double& angle);
    // Zeroes every node's Special1 vector (nodes) or every edge's Special1 (otherwise).
    void ResetSpecialValues(bool nodes);
    // Before assembly, XY only (true at once in other modes): when an ECCell control has
    // polarisation on outside its Global mode, every Cell2D refreshes its principal direction
    // (a Cell2DXYZ its centroid in space) and the result is true; false without such a control.
    bool UpdateCellPolarization();
    // Before assembly, XYZ only (true at once in other modes): when an ECCell control has
    // polarisation on in its Special mode, every Cell2DXYZ refreshes its special polarisation
    // vector (towards the nearest "AS" cell for a "GB" cell) and the result is true; false
    // without such a control.
    bool UpdateCellPolarization3D();
    // values: one per edge (id order) then one per cell (Cell, Cell2D, Cell3D, Cell2DXYZ); the
    // edges take the first values as Special1, the Cell2D cells (id order) the following ones.
    // -1 (nothing changed) when the count differs, else 1.
    int SetEdgeAndCellSpecial1(const std::vector<double>& values);
    // While ActiveTime lies in [timeMin, timeMax], logs "%d \t%f\t %f\n" for every node in the
    // closed box.
    void LogNodesInBox(double xMin, double yMin, double xMax, double yMax, double timeMin, double timeMax) const;
    // Corner tension and detachment of a strip ("VarnDetach"): for every border edge with a top
    // or bottom truss that meets a side edge, the corner force K = 2 sin(theta) x tension of the
    // side edge (its cells' edge property plus its truss's force) is compared, as a signed
    // number, with the threshold of the corner's quadrant; above it the cell detaches there
    // (Smooth or Rivet) and the quadrant moves to its next threshold and values. Logs the
    // tension, detachments and the nodes in the box as "VarnOutput" asks. The number of Rivet
    // detachments made.
    int CheckCornerDetachment();
    bool IsContactNode(int nodeId) const;   // held by a contact (m_PointContactNodes)
    // Over the nodes not in `skip`, d = node - point: mode 0, 1, 2 the largest |d.x|, |d.y|,
    // |d.z| (above 0), mode 7 the smallest |d|; the first in id order wins ties; 999888777
    // for other modes or when no node qualifies.
    int FindExtremeNode(double x, double y, double z, int mode, const std::vector<int>& skip) const;
    // The same search over the centroid nodes of the Cell3D cells; a node id or 999888777.
    int FindExtremeCellCentre(double x, double y, double z, int mode, const std::vector<int>& skip) const;
    // Mean position (initial or current) of the Cell3D cells' centroid nodes: 1, or -1 without
    // Cell3D cells (the point unchanged).
    int GetCellCentreMean(Vector3& point, bool initial) const;
    // The apico-basal height of the Cell3D of that id; 0 for another element or none.
    double GetCellHeight(int elementId) const;

    // --- Force inference on two-dimensional cell models (current coordinates) ---
    // Adds one record per interface, keyed by each 2D edge's cell-pair key (keyByCellPair) or
    // its GroupID: nodes, edges, junction ends, circle and line fits, type name, and the fits of
    // the first endWindow nodes walked from each junction end. Keyed by GroupID, the edge group
    // of each key (made when missing) takes the fit and the dimensionless curvature, average
    // cell radius / radius (0 for a straight interface); keyed by cell pair, the model's edge
    // groups (named by GroupID) are left as they are. Returns 1.
    int FitEdges(std::map<std::int64_t, EdgeFitRecord>& records, int endWindow, bool keyByCellPair);
    // Empties `out`, then one record per node of three edges (ascending): position, cell-pair
    // keys, circle-fit tangents, next-node directions and end-fit tangents, every y negated
    // (images count y downwards).
    void BuildTripleJunctions(std::vector<TripleJunction>& out, int endWindow);
    // The median over the nodes of three edges of the angle error between the interface
    // tangents and the angles the edges' tensions (tonus + associated truss force) ask for,
    // degrees; 0 (with a log line) when no junction gives one. Reported as "TripletAngleErrors".
    double GetMedianJunctionAngleError();
    // Adds each interface's dimensionless curvature to curvatureSums[type pair] and 1 to
    // counts[type pair], only where the maps already hold the name.
    void AccumulateInterfaceCurvature(std::map<std::string, double>& curvatureSums, std::map<std::string, int>& counts);
    // Inserts 0 for every pair of cell types of every Cell2D's control (entries present keep
    // their values), then AccumulateInterfaceCurvature. Returns 1.
    int SumCurvaturesByTypePair(std::map<std::string, double>& sums, std::map<std::string, int>& counts);
    // Tension of every interface from the force balance at the triple junctions, then the
    // pressure of every cell from the Laplace law of the curved interfaces, by least squares.
    // Logs its progress; writes "<model file up to its last '.'>_Output.csv" (through a
    // temporary file) and the results into the model's edges, nodes, cells and edge groups.
    // Every accepted junction's force-balance residual goes to "<same>_Residuals.csv"
    // ("JunctionNodeID,X,Y,Residual"), and the pressures of cells without any pressure
    // equation are left out. What the user should
    // look at (cells left out, junctions far out of balance) is logged as a warning and kept
    // in InferenceWarnings().
    // 1 on success. 0 when the run fails (a model the inference cannot use, no usable triple
    // junction, a singular system, a matrix error, no memory, an unwritable result file): the
    // log and LastError() name the model and the cause, and the model and any older result
    // file are left as they were.
    int InferForces2D(const EquilibraOptions& options);
    // Why the two-dimensional inference cannot use this model (no node, no Cell2D cell, a
    // single cell, a node not at a finite point, every node at one point, a 2D edge of length
    // 0), or "" when it can.
    std::string InferenceRefusal2D() const;
    // The warnings of the last InferForces2D, one line each without its line break.
    const std::vector<std::string>& InferenceWarnings() const { return m_InferenceWarnings; }

    // --- Wound, yolk and boundary-load helpers of plane Cell2D tissues (current coordinates)
    // The first Cell2D (ascending) of type "Wound" or "wound"; 999888777 when none.
    int FindWoundCell() const;
    // The mean of the node centroids of the Cell2D cells of exactly this type; false and
    // (0, 0) when there is none. Empty node lists are rebuilt from the edges.
    bool GetCentroidOfCellType(const std::string& typeName, Vector2& centroid);
    // The Cell2D with the most edges (the first on a tie) when no other cell is of type
    // "Yolk" and it has at least half as many edges as there are cells; otherwise -1 and
    // "Find Yolk Cell ID = Suspicious\n" in the log. -1 without a message without Cell2D cells.
    int FindYolkCell() const;
    // Walks the outline of a connected region of "Wound" cells from position start + step of
    // the cell's edge list, appending the edges that face other cells, crossing into the next
    // wound cell at a shared edge. 0 when the outline closed in the given cell, 1 when its
    // edges ran out or the walk went on in another wound cell, -1 when the cell is no Cell2D.
    int CollectWoundOutline(std::vector<int>& edges, int cellId, int start, int step) const;
    // Node b's current y becomes node a's (nothing when either is missing).
    void CopyNodeY(int a, int b);
    // The tractions of a uniaxial stress `sigma` along (dx, dy) on the tissue boundary, into
    // the applied-load vector: every boundary 2D edge carries (u . n) sigma u |e| t, u the unit
    // direction, n the edge's unit normal away from its cell, t the cell's thickness, half at
    // each end node. The cell is the edge's real cell (the first cell unless that is the
    // outside). A direction not longer than 1e-8, or a model with one degree of freedom per
    // node, adds nothing.
    void ApplyUniaxialStressToBoundary(double dx, double dy, double sigma);

    // --- Wound and ring statistics, tissue measures (current positions; nothing changes) ---
    // The shape of the cells around the first "Wound" Cell2D W (ring 1: its neighbours):
    // circularity over the cells that are neither W nor in ring 1, crinularity (edge turning)
    // over the cells without a tissue-boundary node, wedgeness of the ring-1 cells towards
    // "Wound" cells, iso-angularity 1 - (largest - smallest gap) / 360 of the three directions
    // at every three-edge node off W; means and sample deviations. W's area, circularity and
    // crinularity; summed areas of ring 1 and of the "Ring2" cells. Every output starts at 0.
    // 1; -1 and "Error: Wound Cell Not Detected\n" in the log when no Cell2D is a "Wound".
    int GetWoundShapeStatistics(double& circularityMean, double& circularitySDev, double& crinularityMean,
                                double& crinularitySDev, double& wedgenessMean, double& wedgenessSDev,
                                double& isoAngularityMean, double& isoAngularitySDev, double& woundArea,
                                double& ring1Area, double& woundCircularity, double& woundCrinularity,
                                double& ring2Area);
    // Mean Special1 (the tension force inference leaves there) of the edges between the given
    // wound cell and its neighbours (wound-border), between two neighbours (border-border),
    // between a neighbour and any other Cell2D (border-normal) and between two other Cell2D
    // cells (normal-normal). The classes are the call's own: no cell's type changes. A class
    // without an edge gives 0. 1; -1 (all 0) when the id is no element.
    int GetWoundTensionAverages(int woundCell, double& woundBorder, double& borderBorder, double& borderNormal,
                                double& normalNormal);
    // R as in Tau = R t: (T / N) (L / A) / ((V / N) 2 (H / N)), with N the "Normal" Cell2D
    // cells, A the total cell area, L the total edge length and V, H, T the sums over every
    // Cell and Cell2D of material viscosity, thickness and own-type edge property. -1.0
    // without a "Normal" Cell2D.
    double CalculateTauRatio();
    // Gamma = T / N as above; -1.0 without a "Normal" Cell2D.
    double CalculateGamma() const;
    // Aspect ratio, principal angle (degrees) and edge count of the outline of the region of
    // the start cell and the "Wound" cells reached from it. 1.
    int MeasureWoundRegion(int startCell, double& aspect, double& angle, int& edgeCount);
    // The outline edges of the wound region of the first wound cell (FindWoundCell), in
    // walking order; 1, or -1 and an empty list without a wound cell.
    int GetWoundBoundaryEdges(std::vector<int>& edges) const;
    // The Cell2D cells of the type in clusters of cells that touch across an edge: the first
    // cluster starts with the smallest id, and a cluster grows by its smallest-id cell that
    // touches a member. Returns the number of clusters (0 and an empty list for none).
    int GroupCellsOfType(const std::string& typeName, std::vector<std::vector<int>>& clusters) const;

    // --- Sums and shape statistics by cell type (keys: MakeTypePairName, or a type name).
    //     The maps are the caller's; keys already present keep their values when the keys are
    //     prepared. A mean over an empty group is 0. ---
    // Keys of every pair of the cell types of each Cell3D's ECCell3D control (0.0, 0), then
    // every face's area into its pair key. 1; -1 at the first face whose key was not prepared.
    int SumFaceAreasByTypePair(std::map<std::string, double>& areas, std::map<std::string, int>& counts);
    // The same with the ECCell controls of the Cell2D cells and the 2D edges' lengths.
    int SumEdgeLengthsByTypePair(std::map<std::string, double>& lengths, std::map<std::string, int>& counts);
    // "Avg_k1", "Avg_k2": the means of the Cell3D shape ratios. 1.
    int GetAverageCurvatures(std::map<std::string, double>& values);
    // The Cell3D k1 by fifths of the height between the two levels (the cell's centroid node's
    // z), by class: "A_CP_k1", "A_Med_k1", "A_Int_k1", "B_Med_k1", "B_Int_k1", "C_Med_k1",
    // "C_Int_k1". 1.
    int GetK1ByHeightBand(std::map<std::string, double>& values, double top, double bottom);
    // Per class of Cell3D (CP, Med, Int): mean k1 and k2, the mean angle between a Med cell's
    // first principal axis and its outside face's normal, and the k1, k2 of the class's summed
    // inertia tensor. 1.
    int GetCurvatureStatistics(std::map<std::string, double>& values);
    // The two levels of the Z-held "MAX" and "MIN" face conditions into GetK1ByHeightBand. 1.
    int GetPlaneCurvatureStatistics(std::map<std::string, double>& values);
    // The types of the first Cell3D's control (except "Medium"), then every Cell3D's volume
    // into its type. 1; -1 at the first cell whose type was not prepared.
    int SumCellVolumesByType(std::map<std::string, double>& volumes);
    // The apico-basal heights of the Cell3D cells that have both an apical and a basal face,
    // by cell type.
    void CollectCellHeightsByType(std::map<std::string, std::vector<double>>& heights);
    // Per type of the first Cell3D's control (except "Medium"): the faces between that type
    // and another type or the outside, their distinct edges and their distinct corner nodes.
    // 1.
    int CountFacesEdgesVerticesByType(std::map<std::string, int>& faces, std::map<std::string, int>& edges,
                                      std::map<std::string, int>& vertices);
    // Samples every "Red" Cell3D on a grid of spacing s (points inside the cell); perCell =
    // points / red cells (truncated; 0 without red cells), distance = mean distance over all
    // ordered pairs of points (0 without points). 1.
    int SampleRedCells3D(double& distance, double& perCell, double s);

    // --- Fields (declaration order of the model) ---
    std::string m_FileName;
    IdMap<Node> m_Nodes;
    IdMap<Element> m_Elements;
    IdMap<CSEdge> m_Edges;
    IdMap<CSFace> m_Faces;
    std::map<std::string, int> m_EdgeTypes;   // the edge type table's words (EdgeRegistry)
    std::map<std::string, int> m_FaceTypes;   // the face type table's words (FaceRegistry)
    std::map<std::string, int> m_ElementTypes;   // the element type table's words (ElementRegistry)
    IdMap<Contact> m_Contacts;
    IdMap<Protrusion> m_Protrusions;
    IdMap<EdgeGroup> m_EdgeGroups;
    std::map<std::string, int> m_ContactTypes;
    std::map<std::string, std::unique_ptr<SMaterial>> m_Materials;
    std::map<std::string, int> m_MaterialReferences;
    std::map<std::string, std::unique_ptr<ElementControl>> m_ElementControls;
    std::map<std::string, int> m_ControlReferences;
    std::map<std::string, std::unique_ptr<BoundaryCondition>> m_BoundaryConditions;
    std::map<std::string, int> m_BCTypes;
    ControlParameters m_Controls;
    std::map<std::string, int> m_DimensionTypes;
    std::unique_ptr<OutputVariables> m_pOutputVariables;
    std::unique_ptr<Voronoi2DParameters> m_pVoronoi2D;
    std::unique_ptr<Voronoi3DParameters> m_pVoronoi3D;
    std::map<int, int> m_PointContactNodes;            // node id -> contact id
    std::vector<int> m_AutoIDNodes;                    // chosen by AutoID conditions in this apply pass
    std::vector<int> m_PairList1First, m_PairList1Second;
    std::vector<int> m_PairList2First, m_PairList2Second;
    std::map<int, int> m_NodeIndexTable;               // node index -> node id
    std::map<double, std::map<int, double>> m_CMMTonus;   // time -> edge id -> tonus
    std::map<double, std::map<int, double>> m_CMMArea;    // time -> cell id -> target area
    std::map<std::pair<int, int>, double> m_EdgeValueCache;   // exact key of two ids, smaller first
    std::map<unsigned, double> m_GroupTonusFactors;     // edge GroupID -> tonus factor, kept for the model's life
    std::set<std::string> m_ExchangedNodePairs;         // "%d-%d" of the end nodes (smaller first) of every exchanged edge
    int m_Dimension = -1;
    bool m_InitialConfiguration = false;
    bool m_NodeEdgeSlotsNotWritten = false;   // set by FillMissingNodeEdgeLookup
    bool m_FirstStep = true;
    ModelFileReader m_Reader;
    std::string m_ReaderLine;
    int m_Timings[9] = {};                             // clock readings, milliseconds
    static constexpr int kTimingRunStart = 0;          // taken when the run started
    static constexpr int kTimingLatestStep = 8;        // the latest accepted step (the run start before any)
    std::string m_SnapshotName;
    // The decimals of the time in the output names of the run going on (or last run), fixed by
    // the driver when the run starts (RunTimeDecimals); -1 outside a run: the names then take
    // them from the run controls as they stand.
    int m_OutputTimeDecimals = -1;
    // Every time-named output of that run -> the time it holds: no output of the run takes a
    // name another of its outputs holds for another time (RunOutputName).
    std::map<std::string, double> m_RunOutputTimes;
    std::ofstream m_HistoryStream;
    std::string m_HistoryFileName;
    bool m_HistoryOpen = false;
    bool m_HistoryRow = true;
    std::ofstream m_MitosisHistoryStream;
    std::ofstream m_MitosisCloneStream;
    bool m_MitosisFilesOpen = false;
    double m_StepScaleFactor = 1.0;
    double m_CurrentStep = 0.0;
    int m_NumNodes = 0;
    int m_DofsPerNode = 0;
    int m_TotalDofs = 0;
    int m_ConstraintEquations = 0;
    int m_StiffnessEntries = 0;
    // The step's sparse system: triplets, compressed columns, right-hand side and solution.
    std::vector<int> m_TripletRows, m_TripletCols;
    std::vector<double> m_TripletValues;
    std::vector<double> m_RightHandSide, m_Solution;
    // The step system of the driver that runs or last ran this model (its compressed matrix
    // is what "AvgStiffness" reports); borrowed, cleared by that driver when it goes.
    const StepSystem* m_pStepSystem = nullptr;
    double m_ResidualLimit = 0.0;
    int m_TripletCapacity = 0, m_EquationCapacity = 0, m_MultiplierCapacity = 0;
    int m_TripletCursor = 0;
    int m_TripletWritten = 0;                  // entries from here on are zero (see BeginTriplets)
    int m_TripletLimit = 0;                    // end of the open share, else the capacity
    int m_TripletShareStart = 0;
    int m_TripletShareAnnounced = -1;          // -1: no share open
    int m_TripletsRefused = 0;                 // entries refused in the open share
    std::vector<int> m_RefusedMatrices;        // elements whose matrix was not finite this step
    std::string_view m_TripletShareType, m_TripletShareName;
    int m_TripletShareID = 0;
    bool m_CollectBlockRuns = false;
    std::vector<TripletBlockRun> m_BlockRuns;
    std::vector<int> m_BlockRunEquations;
    int m_EquationCursor = 0;
    std::vector<double> m_StepDisplacements;   // one per degree of freedom
    std::vector<double> m_Multipliers;
    std::vector<double> m_Coordinates;         // one per degree of freedom
    std::vector<double> m_BodyForces;
    std::vector<double> m_ElasticForces;       // one per degree of freedom
    std::vector<double> m_ViscousForces;       // one per degree of freedom
    std::vector<double> m_MaxwellForces;       // one per degree of freedom
    std::vector<double> m_TonusForces;
    double m_Version = 0.0;
    // The free text of the file before "BEGIN_FILE" (a title, how it was made), whole lines,
    // each ending in a line end; written back before "BEGIN_FILE" by every save.
    std::string m_LeadingText;
    double m_BoxMaxX = 0.0, m_BoxMinX = 0.0, m_BoxMaxY = 0.0, m_BoxMinY = 0.0, m_BoxMaxZ = 0.0, m_BoxMinZ = 0.0;
    double m_AverageCellRadius = 20.0;
    std::vector<int> m_StepIDs;
    int m_HoverNode = -1;
    int m_PreviousHoverNode = -1;
    std::map<int, int> m_CloneTable;   // clone id -> cells of the clone
    std::map<int, int> m_CloneSides;   // clone id -> the sides the clone file's header gives it
    bool m_CloneTableFilled = false;   // the table is known (counted, or read from the model's file)
    bool m_CloneHeaderWritten = false; // the clone file this run writes holds its header
    // The run goes on from a saved state (it began past step 0): its mitosis files add to the
    // whole run's where those are.
    bool m_RunGoesOn = false;
    double m_RunStartTime = 0.0;       // the time the run began at
    // The time of the last row of the step table a run going on opened to add to (its first
    // row is left out when it is that one); "" once the first row is written.
    std::string m_HistoryLastRowTime;
    // The step-table rows of the run that give the time of its last row as the table gives it
    // (six digits): that row's time, exactly and as written, and how many rows of the run in a
    // row gave it. Steps too short for six digits give one time to several rows; a snapshot says
    // which of them is its own (the run controls' StepTableRowsAtTime), so that a run going on
    // where the whole run lies tells the later rows from its own exactly.
    double m_LastRowExactTime = std::numeric_limits<double>::quiet_NaN();
    std::string m_LastRowTimeText;
    int m_RowsAtLastRowTime = 0;
    // Starts the count at the run's start: a run going on from its ActiveTime's row (the
    // controls' StepTableRowsAtTime of them, at least one), a run from its start from none.
    void StartStepTableRowCount();
    // Counts a row written at `time`, given in the table as `text`.
    void NoteStepTableRow(double time, const std::string& text);
    // Which of the rows giving its time the row of the state at `time` is (written with it, or
    // already when the last row is of that very time).
    int StepTableRowAt(double time) const;
    std::vector<double> m_DivisionHistogram = std::vector<double>(16, 0.0);
    // Where the traction grid's previous call found each node (by node id): its velocity table is
    // the way each node went since then, over the time since then.
    std::map<int, Vector2> m_TractionGridPositions;
    bool m_TractionGridSaved = false;
    double m_TractionGridTime = 0.0;
    std::vector<std::vector<int>> m_MitosisHistogram;   // the division kernel, square

private:
    // BeginTripletShare / EndTripletShare in full (a share left open, a share past the
    // arrays, a share that did not keep its word).
    void BeginTripletShareChecked(int announced, std::string_view type, int id, std::string_view name);
    int EndTripletShareChecked();

    // The conditions, contacts and protrusions left on nodes the elements used before an edit
    // (usedBefore) and use no longer (usedNow), deleted: see DeleteUnusedNodesAndEdges.
    void DropWhatHeldOnlyGoneNodes(const std::set<int>& usedBefore, const std::set<int>& usedNow,
                                   std::vector<std::string>* dropped);
    // Before a node leaves m_Nodes.
    void NodeLeaving(const Node& node);
    void NodeAdded(const Node& node);

    std::string m_LastError;
    std::vector<std::string> m_InferenceWarnings;
    // The largest node index as unsigned, valid while m_LargestNodeIndexKnown and the node
    // count is still m_LargestNodeIndexCount (a node added or removed behind the model's back
    // shows as another count).
    mutable unsigned m_LargestNodeIndex = 0;
    mutable bool m_LargestNodeIndexKnown = false;
    mutable std::size_t m_LargestNodeIndexCount = 0;
};

// "a-b" of two cell-type names with the smaller name (byte order) first, so both orders give
// the same name; the key of every measure by pair of cell types.
std::string MakeTypePairName(const std::string& a, const std::string& b);
