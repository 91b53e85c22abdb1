/*
 * Gives one node a load or a prescribed displacement increment on each coordinate axis, and
 * converts that setting to and from its text record. Read fills one kind, value and reference per
 * axis. In each step Apply settles which node is meant, refreshes the values that depend on its
 * position and hands every counting axis to ApplyAxis, which adds a nodal load or a
 * one-coefficient constraint equation. GetNumEquations and Apply both work from CountingAxes and
 * the stored kinds, so neither may change between counting and applying.
 */
#include "engine/boundary/BCNode.h"

#include <cmath>
#include <cstdint>

#include "engine/boundary/NodeIdWord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/DimensionCode.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

constexpr char kAxisLetters[BCNode::kAxes] = {'X', 'Y', 'Z', 'A', 'B', 'C'};

int AxisFromLetter(char letter)
{
    for (int a = 0; a < BCNode::kAxes; ++a)
        if (kAxisLetters[a] == letter) return a;
    return -1;
}

// Must name the same kinds for which ApplyAxis calls AddAxisConstraint; otherwise GetNumEquations
// and the equations Apply adds would differ.
bool AddsEquation(int kind)
{
    return kind == BCNode::kDisplacement || kind == BCNode::kVelocity || kind == BCNode::kStrainRate ||
           kind == BCNode::kReturn;
}

// Decides both whether Read expects a node id before the value and whether WriteRecord writes one,
// so the two keep the same record shape.
bool TakesReference(int kind) { return kind == BCNode::kStrainRate || kind == BCNode::kDistanceLoad; }

}  // namespace

BCNode::BCNode() { m_Type = kNode; }

int BCNode::KindFromLetter(char letter)
{
    switch (letter) {
    case 'N': return kFree;
    case 'F': return kLoad;
    case 'D': return kDisplacement;
    case 'V': return kVelocity;
    case 'S': return kStrainRate;
    case 'R': return kDistanceLoad;
    case 'Z': return kTimeLoad;
    case 'X': return kReturn;
    default: return kUnknownKind;
    }
}

// The table is indexed by the kind code, so its order must follow the Kind enum. Codes outside 0
// to 7 give '?', which KindFromLetter turns back into the unknown kind.
char BCNode::LetterFromKind(int kind)
{
    static const char kLetters[] = {'N', 'F', 'D', 'V', 'S', 'R', 'Z', 'X'};
    return kind >= 0 && kind < static_cast<int>(sizeof kLetters) ? kLetters[kind] : '?';
}

// Without an owner the dimension code passed on is -1, which is no known code, so no axis counts.
int BCNode::CountingAxes() const
{
    return ComponentsOfDimension(m_pOwner ? m_pOwner->m_Dimension : -1);
}

// In an XY model with the entries "DX", "FY" and "DZ" the result is 1: a load adds no equation,
// and Z does not count.
int BCNode::GetNumEquations()
{
    int n = 0;
    for (int a = 0; a < CountingAxes(); ++a)
        if (AddsEquation(m_Axes[a].m_Kind)) ++n;
    return n;
}

bool BCNode::AddsEquationOnAxis(int axis) const
{
    return axis >= 0 && axis < CountingAxes() && AddsEquation(m_Axes[axis].m_Kind);
}

bool BCNode::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    int recordLine = 0;
    const std::string record = ReadRecordText(in, recordLine);
    LineScanner line(record, in, recordLine);

    std::string_view nodeWord;
    if (!line.NextWord(nodeWord)) {
        line.Fail("expected a node id or AutoID in the " + name + " condition, found the end of the line");
    } else if (nodeWord == "AutoID") {
        // Keeps AddNamedNodes from reporting a node before Apply has chosen one.
        m_NodeID = kNotFound;
        m_AutoID = true;
        m_AutoIDAxis = kAutoIDNearest;
    } else {
        m_NodeID = NodeIdFromWord(nodeWord, in, recordLine, name);
    }

    while (!line.AtEnd()) {
        char kindLetter = 0, axisLetter = 0;
        if (!line.ReadChar(kindLetter, "a kind letter") || !line.ReadChar(axisLetter, "an axis letter")) break;
        const int axis = AxisFromLetter(axisLetter);
        if (axis < 0) {
            line.Fail(std::string("expected an axis letter (X, Y, Z, A, B or C) after '") + kindLetter + "', found '" +
                      axisLetter + "'");
            break;
        }
        // An axis given twice keeps the later entry: "DX 1 FX 2" ends as a load of 2.
        AxisEntry& entry = m_Axes[axis];
        entry.m_Kind = KindFromLetter(kindLetter);
        // A free entry has no number after its letters. An unknown kind letter does not end here:
        // its value is still read and kept.
        if (entry.m_Kind == kFree) continue;
        if (TakesReference(entry.m_Kind)) {
            unsigned reference = 0;
            if (!line.ReadUInt(reference, "a reference node id")) break;
            entry.m_Reference = static_cast<int>(reference);
        }
        if (!line.ReadDouble(entry.m_Value, "the value of an axis entry")) break;
    }

    // Decided only once all entries are in, because an axis left out of the record is free too.
    // With "AutoID DX 0" X is taken and Y is not, so the axis is 1.
    if (m_AutoID) {
        if (m_Axes[0].m_Kind == kFree) m_AutoIDAxis = 0;
        else if (m_Axes[1].m_Kind == kFree) m_AutoIDAxis = 1;
        else if (m_Axes[2].m_Kind == kFree) m_AutoIDAxis = 2;
        else m_AutoIDAxis = kAutoIDNearest;
    }
    in.NextWord(token);
    return !in.Failed();
}

void BCNode::WriteRecord(std::ostream& out, const char* typeWord) const
{
    out << m_Name << '\t' << typeWord << '\t';
    // An AutoID condition chooses its node in every step: the word, not the last choice,
    // is what the record must keep.
    if (m_AutoID) out << "AutoID";
    else out << m_NodeID;
    out << '\t';

    const int counting = CountingAxes();
    bool endsWithTab = true;
    auto entry = [&](int a) {
        const AxisEntry& e = m_Axes[a];
        // Only the Z entry of an XYZ model leaves its end without a tab, so an A, B or C entry
        // after it has to put one first.
        if (!endsWithTab) out << '\t';
        out << LetterFromKind(e.m_Kind) << kAxisLetters[a];
        if (a == 2 && counting == 3) {
            // The Z entry of an XYZ model: no tab after the letters, none after the value.
            if (TakesReference(e.m_Kind)) out << e.m_Reference << '\t';
            if (e.m_Kind != kFree) out << '\t' << e.m_Value;
            endsWithTab = false;
            return;
        }
        out << '\t';
        if (TakesReference(e.m_Kind)) out << e.m_Reference << '\t';
        if (e.m_Kind != kFree) out << e.m_Value << '\t';
    };
    // Counting axes are written even when free, as "NX" for example.
    for (int a = 0; a < counting; ++a) entry(a);
    // Entries of the axes that do not count are written only when they hold something, so
    // that reading the record back restores them.
    for (int a = counting; a < kAxes; ++a)
        if (m_Axes[a].m_Kind != kFree) entry(a);
    out << '\n';
}

void BCNode::Write(std::ostream& out) { WriteRecord(out, TypeWord(m_Type)); }

// Leaves m_AutoID as it is: on an AutoID condition Apply would still replace node id 0 by its own
// choice.
void BCNode::SetDefaults()
{
    m_NodeID = 0;
    m_Axes[0].m_Kind = m_Axes[1].m_Kind = kDisplacement;
    m_Axes[0].m_Value = m_Axes[1].m_Value = 0.0;
    if (m_pOwner && m_pOwner->m_Dimension == 5) {
        m_Axes[2].m_Kind = kDisplacement;
        m_Axes[2].m_Value = 0.0;
    }
}

namespace {

// Taken from the current coordinates, so the result changes as the model deforms. The absolute
// value makes it the same on either side of the reference.
double AxisDistance(const CMekonData& model, int nodeId, int referenceId, int axis)
{
    const Node* node = model.FindNode(nodeId);
    const Node* reference = model.FindNode(referenceId);
    if (!node || !reference) return 0.0;
    return std::fabs(reference->m_Current[axis] - node->m_Current[axis]);
}

}  // namespace

// With the node at (1, 2) and the reference at (4, 7), "S" gives 3, the distance along X, and "R"
// gives 5, the distance across it.
double BCNode::GetReferenceDistanceX(int nodeId, int referenceId, int kind) const
{
    if (kind == kStrainRate) return AxisDistance(*m_pOwner, nodeId, referenceId, 0);
    if (kind == kDistanceLoad) return AxisDistance(*m_pOwner, nodeId, referenceId, 1);
    return 0.0;
}

double BCNode::GetReferenceDistanceY(int nodeId, int referenceId, int kind) const
{
    if (kind == kStrainRate) return AxisDistance(*m_pOwner, nodeId, referenceId, 1);
    if (kind == kDistanceLoad) return AxisDistance(*m_pOwner, nodeId, referenceId, 0);
    return 0.0;
}

double BCNode::GetReferenceDistanceZ(int nodeId, int referenceId, int kind) const
{
    return kind == kStrainRate ? AxisDistance(*m_pOwner, nodeId, referenceId, 2) : 0.0;
}

// Registers under m_NodeID, so an AutoID condition must have picked its node before this is
// called.
void BCNode::AddAxisConstraint(double coefficient, double value, int dof, int axis)
{
    AddConstraintEquation(value, std::span<const double>(&coefficient, 1), std::span<const int>(&dof, 1));
    RegisterConstraint(m_NodeID, axis);
}

// The value is a reference into the axis entry, so zeroing it after "D" or "X" lasts into later
// steps, while the other kinds keep theirs and act again each step. A velocity of 2 with a step of
// 0.1 prescribes 0.2; a strain rate of 0.05 over a distance of 10 with that step prescribes 0.05.
void BCNode::ApplyAxis(int kind, double& value, int dof, double distance, int axis)
{
    switch (kind) {
    case kDisplacement:
    case kReturn:
        AddAxisConstraint(1.0, value, dof, axis);
        value = 0.0;
        break;
    case kLoad: AddNodalLoad(value, dof); break;
    case kTimeLoad: AddNodalLoad(value * m_pOwner->m_Controls.m_ActiveTime, dof); break;
    case kVelocity: AddAxisConstraint(1.0, value * m_pOwner->GetTimeStep(), dof, axis); break;
    case kStrainRate: AddAxisConstraint(1.0, value * distance * m_pOwner->GetTimeStep(), dof, axis); break;
    case kDistanceLoad: AddNodalLoad(value * distance, dof); break;
    default: break;   // "N" and unknown kinds
    }
}

void BCNode::Apply()
{
    CMekonData& model = *m_pOwner;
    // The choice comes first because the return values, the degrees of freedom, the distances and
    // the constraint register below all use m_NodeID.
    if (m_AutoID) {
        m_NodeID = model.PickConditionNode(m_AutoIDAxis);
        model.m_AutoIDNodes.push_back(m_NodeID);
        if (m_NodeID == kNotFound) Warn("AutoID found no node to hold");
    }
    // Computed anew in each step, since ApplyAxis zeroes the value after use. A node that started
    // at 5 and now stands at 5.3 gets -0.3, which takes it back.
    if (const Node* node = model.FindNode(m_NodeID)) {
        for (int a = 0; a < 3; ++a)
            if (m_Axes[a].m_Kind == kReturn) m_Axes[a].m_Value = node->m_Initial[a] - node->m_Current[a];
    }
    const int base = FirstDof(m_NodeID);
    const int counting = CountingAxes();
    for (int a = 0; a < counting; ++a) {
        AxisEntry& e = m_Axes[a];
        // A reference node that is not there (a typed id, or one a topology change removed)
        // would make the entry's distance 0 and its node stand still or go unloaded: said.
        if ((e.m_Kind == kStrainRate || e.m_Kind == kDistanceLoad) && !model.FindNode(e.m_Reference))
            Warn(korvo::Format("the reference node %d of its %c%c entry is not in the model; its distance is taken as 0",
                               e.m_Reference, e.m_Kind == kStrainRate ? 'S' : 'R', "XYZ"[a]));
        const double distance = a == 0   ? GetReferenceDistanceX(m_NodeID, e.m_Reference, e.m_Kind)
                                : a == 1 ? GetReferenceDistanceY(m_NodeID, e.m_Reference, e.m_Kind)
                                         : GetReferenceDistanceZ(m_NodeID, e.m_Reference, e.m_Kind);
        // A missing degree of freedom is passed as -1 on every axis. Adding the axis to a base of
        // -1 would give 0 for Y and 1 for Z, which are real unknowns of another node.
        ApplyAxis(e.m_Kind, e.m_Value, base < 0 ? -1 : base + a, distance, a);
    }
}
