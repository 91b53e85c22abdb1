#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CMekonData;
class ModelFileInput;

// Abstract base of the named boundary conditions: constraint equations, loads and checks after
// a step. Owned by CMekonData (condition map, keyed by name; every pass over the conditions runs
// in byte order of the names) and deleted through this base, which releases whatever the
// condition of any class owns.
//
// The step's system, as the conditions see it: unknowns are first the displacement increments
// of the node degrees of freedom (index = node index x degrees of freedom per node + axis,
// 0 x, 1 y, 2 z), then one multiplier per constraint equation, in the order the conditions add
// them. Constraint equation k sits at row and column N + k (N = number of node unknowns, the
// model's m_TotalDofs); it is stored symmetrically, its prescribed value in the right-hand
// side at N + k. Loads go into the model's applied-load vector (m_BodyForces), which the
// driver clears every step and adds to the right-hand side.
//
// Per step the driver asks GetNumTriplets and GetNumEquations of every condition, sizes the
// arrays from the sums, then calls Apply of every condition: Apply must add exactly the counted
// number of equations and matrix entries, through the checked appends of the model.
class BoundaryCondition {
public:
    // Type codes of the model's condition table. 1 ("Contact"), 2 ("DL") and 3 ("AngleRoller")
    // stand in the table without a class.
    enum TypeCode {
        kNode = 0,
        kFunction = 4,
        kBodyForce = 5,
        kEdgeN = 6,
        kEdgeTN = 7,
        kEdgeF = 8,
        kFace3D = 9,
        kNodeDrag = 10,
        kCorner = 11,
        kPointTriN = 12,
        kVolume = 13,
        kFriction = 14,
        kPeriodic = 15,
        kRigidBoundary = 16,
        kPressure = 17,
        kStress = 18,
        kEllipsoid = 19,
        kContactControl = 20,
        kCustom = 21,
    };
    // Codes of the constraint register (the kind of each equation).
    enum RegisterCode { kRegisterX = 0, kRegisterY = 1, kRegisterZ = 2, kRegisterCell = 7, kRegisterOther = 9 };

    static constexpr int kNotFound = 999888777;

    virtual ~BoundaryCondition() = default;

    // Reads the rest of the record after the name and the type word, then the first word of
    // the next record into `token`. False when the input failed (its message names the file
    // and the line).
    virtual bool Read(ModelFileInput& in, const std::string& name, std::string& token) = 0;
    // Writes the whole record: the name, the type word between tabs, the fields, a line break.
    virtual void Write(std::ostream& out) = 0;
    // A usable default state for a condition made in code.
    virtual void SetDefaults() {}
    // Adds this step's constraint equations, matrix entries and loads.
    virtual void Apply() {}
    // The numbering pass: labels the condition and its nodes from the two running counters
    // (the first from 1 for edge conditions, the second from 101 for corner nodes).
    virtual void AssignNumbers(int& edgeCounter, int& cornerCounter)
    {
        (void)edgeCounter;
        (void)cornerCounter;
    }
    // The exact number of matrix entries and of constraint equations Apply adds this step.
    virtual int GetNumTriplets() { return 0; }
    virtual int GetNumEquations() { return 0; }
    // After an accepted step; 27 means the condition changed the model's nodes or contacts.
    virtual int CheckAfterStep() { return 0; }
    // Appends the ids of the nodes the condition's record names (a model file keeps every one
    // of them); none for a condition that names no node.
    virtual void AddNamedNodes(std::vector<int>& ids) const { (void)ids; }
    // Appends the ids of the nodes the record names as references to measure from (the node a
    // strain rate or a distance load is taken against), which the condition does not hold.
    virtual void AddReferenceNodes(std::vector<int>& ids) const { (void)ids; }

    // The type word of a code ("Node", "Function" ...); "?" for a code outside the table.
    static const char* TypeWord(int code);

    // Adds one constraint equation: the value at the right-hand side of row r = N + constraint
    // counter, then for each coefficient c on degree of freedom d the entries (r, d, c) and
    // (d, r, c), in list order; the constraint counter advances by one. A degree of freedom
    // outside the node unknowns (a node that is missing or has no index) gets the zero entries
    // (r, r, 0) instead, so the count stays exact, and a warning goes to the message log; when
    // no term reaches a node, the first of them is (r, r, 1) and the value 0, so the equation
    // holds its multiplier at zero instead of leaving the matrix singular.
    void AddConstraintEquation(double value, std::span<const double> coefficients, std::span<const int> dofs);
    // Adds the value to the applied-load vector at the degree of freedom (ignored, with a
    // warning, outside the vector).
    void AddNodalLoad(double value, int dof);
    // Appends one entry (this condition's name, id, code) to the constraint register.
    void RegisterConstraint(int id, int code);

    // The node's 16-bit number, zero-extended; 0 for a node the model does not hold.
    int GetNodeNumber(int nodeId) const;
    // Stores the low 16 bits of the number in the node.
    void SetNodeNumber(int nodeId, int number);
    // The first node, by increasing id, whose number equals the low 16 bits of `number`; 0
    // when none carries it.
    int FindNodeByNumber(int number) const;
    // The numbering pass's rule for a corner node: the node's number, or the second counter's
    // value when it has none; the counter then moves past the number.
    int TakeCornerNumber(int nodeId, int& cornerCounter) const;
    // Removes the ids the model does not hold from the list, with one warning: the printf
    // format `one` (a %d, the id) when a single id is missing, else `many` (a %zu, how many,
    // then a %s, the first of them).
    void DropMissingNodes(std::vector<int>& ids, const char* one, const char* many) const;
    // The same warning, the list left as it is.
    void WarnMissingNodes(const std::vector<int>& ids, const char* one, const char* many) const;
    // The index of the node's first degree of freedom (node index x degrees of freedom per
    // node); -1 when the model does not hold the node or the node has no index yet.
    int FirstDof(int nodeId) const;

    int m_Type = 0;
    std::string m_Name;
    CMekonData* m_pOwner = nullptr;   // borrowed

    // Record helpers for long lists of ids. ReadRecordText takes the rest of the current
    // line; while a line holds the word "CONT", the text before that word is kept and the next
    // line continues the record. `firstLine` gets the number of the record's first line.
    static std::string ReadRecordText(ModelFileInput& in, int& firstLine);
    // The ids of ReadRecordText's text, appended to `ids`. A word that is not a whole integer
    // is read by its leading digits (0 when it has none), with a warning naming the condition,
    // the word and the record's line.
    static bool ReadIdList(ModelFileInput& in, std::vector<int>& ids, const std::string& condition);
    // Each id followed by a single space, with "CONT\n\t\t\t" before the 21st, 41st ... id.
    static void WriteIdList(std::ostream& out, std::span<const int> ids);

protected:
    // Writes a warning about this condition to the message log.
    void Warn(std::string_view text) const;
};
