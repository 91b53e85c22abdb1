#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ObjectPool.h"
#include "platform/Vector2.h"
#include "platform/Vector3.h"
#include "platform/matrixT.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/ElementMatrix.h"

class CMekonData;
class ModelFileInput;
class SMaterial;
class ElementControl;
class BCFunction;

// Abstract base of every finite element of the engine model. Owned by CMekonData (element
// map, keyed by id) and deleted through this base; copied member by member (the pointer to
// the model included) when a cell is duplicated. An element does not own its nodes, its
// material or its control: it looks them up by id or name in its model each time.
//
// Per step the driver calls, for every element: UpdateGeometry; GetNumTriplets (summed with
// the conditions' counts to size the step's matrix); SetStiffness, bracketed by the model's
// BeginTripletShare / EndTripletShare (SetStiffnessChecked does the bracketing); after the
// solve SetMaxwellForce, SetElasticForce, AddElementForce; DeleteConstraints; after an
// accepted step CheckAfterStep, then UpdateCellBehaviour.
//
// Equation numbers: degree of freedom p (0 x, 1 y, 2 z) of a node has the global equation
// (node index) * d + p, with d = 1, 2, 3 in the X, XY and XYZ dimension modes.
class Element {
public:
    using Matrix = ElementMatrix;   // dense, row-major, one block (see ElementMatrix.h)

    virtual ~Element();
    // Pooled: objects of one size lie together in 2 MiB chunks (see platform/ObjectPool.h).
    static void* operator new(std::size_t size) { return korvo::PoolAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { korvo::PoolFree(p, size); }

    // Reads the rest of the record after the id and the type word; leaves the following word
    // in `token`. False when the input failed (the message is in the input).
    virtual bool Read(ModelFileInput& in, int id, std::string& token) = 0;
    // Writes the record, starting with the id and the type word, ending with a line end.
    virtual void Write(std::ostream& out) = 0;
    // Polygon lines of the surface mesh file (XYZ mode only) and their count; an element
    // without surface polygons writes none.
    virtual void WriteFaces(std::ostream&) {}
    virtual int GetNumFaces() { return 0; }
    // Start of a step: lengths, areas, reference values; may create per-step constraints.
    virtual void UpdateGeometry() = 0;
    // Appends the step's element matrices to the model's triplets (exactly GetNumTriplets()).
    virtual void SetStiffness() = 0;
    // Adds a body force (x, y[, z] per unit of the element's measure) to its nodes.
    virtual void SetBodyForce(const std::vector<double>& force) = 0;
    virtual void SetElasticForce() = 0;
    virtual void SetMaxwellForce() = 0;
    // Viscous force of the step's element matrix; elements whose matrix enters only the
    // system add nothing here.
    virtual void AddElementForce() {}
    // -1 aborts the run, 3 starts the inverted-edge back-up, anything else continues.
    virtual int CheckAfterStep() { return 1; }
    // -1 aborts the run.
    virtual int UpdateCellBehaviour() { return 1; }
    // Number of matrix entries SetStiffness appends this step.
    virtual int GetNumTriplets() = 0;

    // SetStiffness inside a checked share of the model's triplets announced by
    // GetNumTriplets; returns entries added minus announced (0 when they agree).
    int SetStiffnessChecked();

    // --- Node list and colour ---
    // i + n for i < 0, i - n for i >= n (one wrap only), i otherwise; n = number of nodes.
    int GetCyclicNodeIndex(int i) const;
    // The node id at GetCyclicNodeIndex(i). 0 for an element without nodes.
    int GetNodeID(int i) const;
    // First position of the node id in the node list, -1 when absent.
    int FindNodeIndex(int nodeId) const;
    void SetColor(int red, int green, int blue) { m_Color[0] = red; m_Color[1] = green; m_Color[2] = blue; }
    // Stores a hue in the red component, clamped to 0..239.
    void SetHue(int h) { m_Color[0] = h < 0 ? 0 : (h > 239 ? 239 : h); }
    void SetFirstColor(int red) { SetHue(red); }

    // --- Assembly into the model's step system ---
    // Each appends through CMekonData::AddTriplet; d as above; nothing in other modes.
    // Every entry of the (n d) x (n d) matrix, zeros included, in the order: row node, column
    // node, column component, row component (fastest).
    void AddToGlobalTriplets(const Matrix& Ke);
    // The same with the equation numbers already at hand: eq holds node index x d for each
    // node (-1 for a node without one), d the degrees of freedom per node (0 adds nothing).
    void AddToGlobalTriplets(const Matrix& Ke, const std::vector<int>& eq, int d);
    void AddMatrixToGlobalTriplets(const matrixT<double>& Ke);
    // `value` on the diagonal of each of the element's n d degrees of freedom.
    void AddDiagonalToGlobalTriplets(double value);
    // F[eq] += Fe(d a + p, 0) for each node a and component p (Fe at least n d rows).
    void AddVectorToGlobal(const matrixT<double>& Fe, std::vector<double>& F) const;
    void AddVectorToGlobal(const std::vector<double>& Fe, std::vector<double>& F) const;
    // Total displacement (current minus initial) of every degree of freedom, node by node.
    void SetElementTotalDisp(std::vector<double>& u) const;
    // 1 when every entry of the (n d)^2 block of Ke is finite, -1 at the first that is not.
    int IsMatrixFinite(const Matrix& Ke) const;
    // The number of degrees of freedom per node of the model's dimension mode: 1, 2, 3, or 0.
    int DofsPerNode() const;

    // --- Material and control parameters (0 when the material type has none) ---
    double GetElasticModulus() const;
    double GetViscosity() const;
    double GetMaxwellModulus() const;
    double GetMaxwellViscosity() const;
    double GetPoissonRatio() const;
    double GetMinLengthFraction() const;
    double GetMinLengthStiffness() const;
    double GetMaxLengthFraction() const;
    double GetMaxLengthStiffness() const;
    int GetShrinkSteps() const;
    double GetShrinkTargetFraction() const;
    double GetLengthTonus() const;
    // Tonus + TonusRate * StepSize * ActiveStep (nominal elapsed time, not the run's clock).
    double GetTonus() const;
    // The tonus table at the element's age (AgeTonus) or at the model's time (TimeTonus).
    double GetTableTonus() const;
    // The control's VolumeConstraint flag for Tri, Quad, Cell, Cell2D, Brick, Penta, Tetra,
    // Cell3D and Cell2DXYZ; false for the other types.
    bool HasVolumeConstraint() const;
    // The same with the element's control (GetControl) already found.
    bool HasVolumeConstraint(const ElementControl* control) const;
    double GetVolumeConstraint() const;
    // Settings of the element's ECCell control (false or 0 when it has none).
    bool GetModifyThickness() const;
    bool HasRandom() const;
    int GetRandomMinSteps() const;
    int GetRandomMaxSteps() const;
    double GetRandomAmplitude() const;
    // The material and control of the element in its model (nullptr when absent).
    SMaterial* GetMaterial() const;
    ElementControl* GetControl() const;

    // --- Node coordinates (ids of nodes of the model) ---
    double GetNodeX(int id) const;
    double GetNodeY(int id) const;
    double GetNodeZ(int id) const;
    void MoveNodeX(int id, double d);
    void MoveNodeY(int id, double d);
    void MoveNodeZ(int id, double d);
    // Coordinate of node b minus that of node a.
    double GetDeltaX(int a, int b) const;
    double GetDeltaY(int a, int b) const;
    double GetDeltaZ(int a, int b) const;
    double GetInitialDeltaX(int a, int b) const;
    double GetInitialDeltaY(int a, int b) const;
    double GetInitialDeltaZ(int a, int b) const;
    // The current coordinates of the nodes in node order.
    void GetNodeXYLists(std::vector<double>& xs, std::vector<double>& ys) const;
    void GetNodeXYZLists(std::vector<double>& xs, std::vector<double>& ys, std::vector<double>& zs) const;

    // --- Lengths, areas, centroids ---
    // Distance in the dimension mode (|dx| in X, planar in XY, spatial in XYZ); -1 otherwise.
    double GetLength(int a, int b) const;
    double GetInitialLength(int a, int b) const;
    // Signed shoelace area over the current x and y (positive counter-clockwise); 0 below 3 nodes.
    double GetPolygonArea() const;
    // The same from the node coordinates as the model file keeps them (Node::AsWritten): the
    // area a reload of the saved model computes.
    double GetPolygonAreaAsWritten() const;
    // The mean current x and y in the XY mode: 1 (NaN for no nodes); otherwise -1, outputs unset.
    int GetNodeCentroidXY(double& x, double& y) const;
    // The same in the XYZ mode.
    int GetNodeCentroidXYZ(double& x, double& y, double& z) const;
    Vector2 GetNodeCentroid() const;
    Vector3 GetNodeCentroidPoint3D() const;
    // XYZ mode: the mean (the largest double in each component without nodes) and 1; else -1.
    int GetNodeCentroid3D(Vector3& v) const;
    // XY mode: xMin < cx < xMax and yMin < cy < yMax (strict); false in other modes.
    bool IsCentroidInRange(double xMin, double xMax, double yMin, double yMax) const;
    // XY mode: |axis_i . (c - centre)| <= extent_i for both axes (the border is inside).
    bool IsCentroidInBox(const Vector2& centre, const Vector2 axes[2], const double extents[2]) const;
    // The node most nearly opposite the given one as seen from the XY centroid; the given id
    // when no node makes a positive angle with it.
    int GetOppositeNodeID(int nodeId) const;

    // --- Per-step constraints (function conditions in the model's condition map) ---
    // Area of the node polygon (XY mode): coefficients dA/dx, dA/dy per node, value `value`.
    void CreateAreaConstraint(double value);
    // Area constraint with the value dt * target * rate (|rate| > 1e-5), else
    // (target - current) / V for the control's VolumeConstraint V > 0, else 0. XY mode, or a
    // Tri in the XYZ mode (forward differences of the triangle's area).
    void CreateVolumeConstraint(double current, double target, double rate);
    // As the XY case, from 2D points in the element's own plane (one per node).
    void CreateLocalVolumeConstraint(const std::vector<Vector2>& points, double current, double target, double rate);
    // Length of two nodes (forward differences with a unit step); returns its name
    // "Length<a>-<b>", which the caller appends to m_ConstraintNames.
    std::string CreateLengthConstraint(int nodeA, int nodeB, double value);
    // Removes the element's conditions of the step from the model.
    void DeleteConstraints();
    // DeleteConstraints of every element of the model, in one walk over its conditions where
    // the names allow (the same outcome).
    static void DeleteStepConstraints(CMekonData& model);

    // --- Random growth draws (the control's Random settings; no reseeding). Defined beside
    //     the Cell2D growth (Cell2DGrowth.cpp), CondenseCentreNode beside the Cell2D drag. ---
    // floor(RandomUniform(RandomMinSteps, RandomMaxSteps) + 0.5).
    int DrawRandomSteps() const;
    // g = RandomGaussian(1) x RandomAmplitude: |g| for kind 1, -|g| for kind 2, g otherwise.
    double DrawRandomGrowthRate(int kind) const;

    // Static condensation of a centre node: Q is (n + 1) 2 square with the centre node's two
    // dofs first; K (2n square, sized by the caller) = Q11 - Q10 Q00^-1 Q01. Only with two
    // dofs per node (K is left alone otherwise); a singular Q00 gives non-finite entries.
    void CondenseCentreNode(const Matrix& Q, Matrix& K) const;

    // --- Fields ---
    int m_ID = 0;
    double m_Age = 0.0;
    int m_Color[3] = {0, 0, 0};
    std::string m_MaterialName;               // its first two letters give the material type
    std::string m_ControlName;
    int m_ElementType = 0;
    int m_MaterialType = 0;                   // 0 TR, 1 VE, 2 EL, 3 VI, 4 NL, 5 CP, 6 TI
    int m_ControlType = 0;
    std::vector<int> m_NodeIDs;
    double m_GrowthRate = 0.0;                // area (volume) growth per unit time
    std::string m_VolumeConstraintName;       // "Volume<id>" (or "Vol<id>" for the 3-D elements)
    std::vector<std::string> m_ConstraintNames;   // the other conditions of the step
    double m_Special1 = 0.0, m_Special2 = 0.0, m_Special3 = 0.0;
    CMekonData* m_pOwner = nullptr;           // borrowed
    // A control kept outside the model's control map (borrowed; nullptr for none). While set,
    // GetControl answers it instead of looking up ControlName: a temporary element built
    // inside another element's step reads its settings without the control entering the model.
    ElementControl* m_pHeldControl = nullptr;
    bool m_Selected = false;
    std::string m_Description;

protected:
    // The current strain used for a curve material's tangent modulus: (L - L0) / L0 of the
    // first two nodes. A rod truss overrides it with L - L0.
    virtual double CurrentStrain() const;

    // --- Two-node bars (Truss, InterfaceTruss) ---
    // One step of controlled shortening: once L / L0 has fallen to the material's minimum length
    // fraction, a length constraint takes the bar towards ShrinkTargetFraction x L0 over the
    // ShrinkSteps left (`shrinkStep` counts those done; "Making Short" is logged once, while
    // `reportShort` holds). Nothing without ShrinkSteps.
    void ShrinkTowardsTarget(int& shrinkStep, bool& reportShort);
    // Adds the body force per unit volume `force` (one value per component) into the model's
    // body forces: A L f / 2 at each end node; nodes without an equation number get nothing.
    void AddBarBodyForce(const std::vector<double>& force, double crossSection);
    // Registers a new function condition (an existing name keeps its condition); returns the
    // new condition, or nullptr when the name was taken or the model has no such class.
    BCFunction* RegisterConstraint(const std::string& name, bool elementFlag);

protected:
    // Deletes the model's condition named `name`, whatever its kind (as
    // CMekonData::DeleteBoundaryCondition), and keeps the place where a condition of that name
    // belongs for this element's next RegisterConstraint of the same name, so that a step's
    // area condition walks the model's conditions once for both. Only for a span in which
    // nothing else changes the conditions; ForgetConditionPlace ends it.
    // Inside a StepConditionBatch the deletion and the next registration of the element's own
    // area condition wait for the batch (same outcome, the map walked once for all cells).
    void DeleteConditionKeepingPlace(const std::string& name);
    void ForgetConditionPlace()
    {
        m_ConditionPlace.valid = false;
        m_ConditionPlace.deferred = false;
    }

private:
    // First equation of each node (node index * d) into the scratch list; d as returned.
    int EquationNumbers(std::vector<int>& eq) const;
    // The kept condition (m_SpareConstraint, not empty) emptied and named `name` for this step.
    BCFunction* RefillSpareConstraint(const std::string& name);
    // The step's area (volume) condition, taken out of the model's conditions by
    // DeleteConstraints and put back, emptied, by the next step's RegisterConstraint: its map
    // entry, name and coefficient lists are reused instead of being allocated and freed for
    // every cell at every step, which with thousands of cells cost more than the element's own
    // mechanics. Out of the map it is invisible to everything that reads the conditions. A
    // copy of the element (a model copy, a renumbered cell) starts without one: the spare
    // belongs to the element that parked it.
    struct SpareConstraint : std::map<std::string, std::unique_ptr<BoundaryCondition>>::node_type {
        using Handle = std::map<std::string, std::unique_ptr<BoundaryCondition>>::node_type;
        SpareConstraint() = default;
        SpareConstraint(const SpareConstraint&) : Handle() {}
        SpareConstraint(SpareConstraint&&) = default;
        SpareConstraint& operator=(const SpareConstraint&) { return *this; }
        SpareConstraint& operator=(SpareConstraint&&) = default;
        SpareConstraint& operator=(Handle&& handle)
        {
            Handle::operator=(std::move(handle));
            return *this;
        }
    };
    SpareConstraint m_SpareConstraint;
    // The place kept by DeleteConditionKeepingPlace: `at` is where a condition named `name`
    // goes (the name is not in the map). Used once; a copy of the element starts without one.
    struct ConditionPlace {
        ConditionPlace() = default;
        ConditionPlace(const ConditionPlace&) {}
        ConditionPlace& operator=(const ConditionPlace&)
        {
            valid = false;
            deferred = false;
            return *this;
        }
        std::map<std::string, std::unique_ptr<BoundaryCondition>>::iterator at;
        std::string name;
        bool valid = false;
        bool deferred = false;   // the deletion waits in the step's batch; `at` is not used
    };
    ConditionPlace m_ConditionPlace;

    friend class StepConditionBatch;
};

// The start of a step puts every cell's area condition back into the model's conditions (each
// cell first deletes the one of its last step, then registers the new one). Done cell by cell,
// that is two descents of the name-keyed map per cell; while a batch is open for the model, a
// plain two-dimensional cell's deletion and registration of its own "Volume<id>" wait in the
// batch instead, and Flush applies all of them in one walk over the map in name order. The
// cells' names are their own and distinct, so the order in which they go in does not change
// the outcome. Anything else that changes the conditions (another element type, a cell
// without a kept condition, a length condition) first flushes what waits, so it sees the
// conditions as it always did. One batch per thread at a time; the destructor flushes.
class StepConditionBatch {
public:
    explicit StepConditionBatch(CMekonData& model);
    ~StepConditionBatch();
    StepConditionBatch(const StepConditionBatch&) = delete;
    StepConditionBatch& operator=(const StepConditionBatch&) = delete;

    // Before an element's UpdateGeometry: only a plain two-dimensional cell may leave its
    // condition in the batch; before any other element what waits goes in.
    void Before(Element& element);
    void Flush();

private:
    friend class Element;
    struct Pending {
        int id;
        Element* element;
        // The cell's kept condition, refilled and named "Volume<id>", which goes in after the
        // deletion (empty: a deletion alone). Held here, the merge need not visit the cells.
        std::map<std::string, std::unique_ptr<BoundaryCondition>>::node_type node;
    };
    CMekonData& m_Model;
    Element* m_Current = nullptr;
    std::vector<Pending> m_Pending;
    StepConditionBatch* m_Outer = nullptr;
};

// The keyword of an element type code ("Truss" 0, "Tri" 1, ...); "Element" for other codes.
const char* ElementTypeName(int code);
// Adds n while a < 0, subtracts n while a >= n (n >= 1; 0 for n < 1).
int CyclicIndex(int a, int n);
// Signed shoelace area of a polygon; 0 below 3 points.
double PolygonArea(const std::vector<Vector2>& points);
// Area of a triangle in space; the arguments are the three x, then the three y, then the z.
double TriangleArea3D(double x1, double x2, double x3, double y1, double y2, double y3, double z1, double z2,
                      double z3);
