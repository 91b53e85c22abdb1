/*
 * Reads and writes a circular wall and prescribes the displacement increments that bring straying
 * nodes back onto the circle. The triplet count must come first in a step: it rebuilds the outside
 * list, from which both the equation count and Apply then work. GetProjection supplies the
 * right-hand sides from the current positions, so the nodes must not move between the count and
 * Apply.
 */
#include "engine/boundary/BCRigidBoundary.h"

#include <cmath>
#include <cstdint>
#include <sstream>

#include "engine/boundary/NodeIdWord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"

BCRigidBoundary::BCRigidBoundary() { m_Type = kRigidBoundary; }

bool BCRigidBoundary::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    int firstLine = 0;
    const std::string text = ReadRecordText(in, firstLine);
    LineScanner line(text, in, firstLine);
    std::string label;
    // The chain stops at the first value that fails, and then no node ids are read.
    if (line.ReadWord(label, "the Radius label") && line.ReadDouble(m_Radius, "the radius") &&
        line.ReadWord(label, "the Center label") && line.ReadDouble(m_CenterX, "the centre's x") &&
        line.ReadDouble(m_CenterY, "the centre's y") && line.ReadWord(label, "the Nodes label")) {
        std::string_view word;
        while (line.NextWord(word)) {
            m_NodeIDs.push_back(NodeIdFromWord(word, in, firstLine, name));
        }
    }
    if (!in.Failed() && m_Radius < 0.0) {
        // Every listed node then lies outside, and the ray from the centre through it meets the
        // circle's negative radius behind the centre: the wall throws the nodes across it. The
        // file stays readable; the user is told what the wall will do.
        std::ostringstream text;
        text << "its radius " << m_Radius << " is below 0: every listed node is put on the far side of the centre, "
             << -m_Radius << " from it, opposite where it was";
        Warn(text.str());
    }
    // With no nodes in the model yet, every listed id would count as absent, so the check is
    // skipped.
    if (!in.Failed() && !m_pOwner->m_Nodes.empty()) {
        // The node block comes first in a model file: an id it did not hold is reported now.
        std::string absent;
        for (int id : m_NodeIDs)
            if (!m_pOwner->FindNode(id)) absent += (absent.empty() ? "" : ", ") + std::to_string(id);
        if (!absent.empty()) Warn("the listed nodes " + absent + " are not in the model; the wall leaves them out");
    }
    in.NextWord(token);
    return !in.Failed();
}

void BCRigidBoundary::Write(std::ostream& out)
{
    out << m_Name << '\t' << TypeWord(m_Type) << "\tRadius " << m_Radius << " Center " << m_CenterX << ' ' << m_CenterY
        << " Nodes ";
    WriteIdList(out, m_NodeIDs);
    out << '\n';
}

void BCRigidBoundary::CollectOutsideNodes()
{
    m_OutsideNodes.clear();
    std::vector<int> missing;
    // The margin keeps a node that sits on the circle, give or take rounding, from being caught
    // again: with radius 10 only nodes beyond 10.001 count.
    const double limit = m_Radius + m_Radius / 10000.0;
    for (int id : m_NodeIDs) {
        const Node* node = m_pOwner->FindNode(id);
        if (!node) {
            missing.push_back(id);
            continue;
        }
        const double dx = node->m_Current[0] - m_CenterX, dy = node->m_Current[1] - m_CenterY;
        if (std::sqrt(dx * dx + dy * dy) > limit) m_OutsideNodes.push_back(id);
    }
    if (missing != m_ReportedMissing && !missing.empty()) {
        std::string ids;
        for (int id : missing) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
        Warn("the listed nodes " + ids + " are not in the model; the wall leaves them out");
    }
    // Stored even when empty, so an id that returns to the model and vanishes again is warned
    // about anew.
    m_ReportedMissing = std::move(missing);
}

int BCRigidBoundary::GetNumTriplets()
{
    // The wall holds x and y: a model without both (X, RZ) gets nothing from it.
    const int dimension = m_pOwner->m_Dimension;
    if (dimension != 1 && dimension != 5) {
        // An old list would still give equations through GetNumEquations and Apply, against a
        // triplet count of 0.
        m_OutsideNodes.clear();
        return 0;
    }
    CollectOutsideNodes();
    // Each node brings two equations of one coefficient, and each coefficient takes two triplets.
    return 4 * static_cast<int>(m_OutsideNodes.size());
}

Vector2 BCRigidBoundary::GetProjection(int nodeId) const
{
    const Node* node = m_pOwner->FindNode(nodeId);
    if (!node) return {};
    const Vector2 p(node->m_Current[0], node->m_Current[1]);
    const Vector2 d(p.x - m_CenterX, p.y - m_CenterY);
    const double length = std::sqrt(d.x * d.x + d.y * d.y);
    // A node at the centre has no direction to move in; the negated test also catches a NaN
    // length, before the division.
    if (!(length > 0.0)) return {};
    // With the centre at (0, 0) and radius 5, a node at (6, 8) has length 10 and target (3, 4), so
    // the move is (-3, -4).
    const Vector2 target(m_CenterX + d.x / length * m_Radius, m_CenterY + d.y / length * m_Radius);
    return {target.x - p.x, target.y - p.y};
}

void BCRigidBoundary::Apply()
{
    for (int id : m_OutsideNodes) {
        const Vector2 move = GetProjection(id);
        const int base = FirstDof(id);
        const double one = 1.0;
        // Both indices become -1 when the node has no unknowns; base + 1 alone would turn -1 into
        // 0, another unknown's index.
        const int dx = base < 0 ? -1 : base, dy = base < 0 ? -1 : base + 1;
        AddConstraintEquation(move.x, std::span<const double>(&one, 1), std::span<const int>(&dx, 1));
        RegisterConstraint(id, kRegisterX);
        AddConstraintEquation(move.y, std::span<const double>(&one, 1), std::span<const int>(&dy, 1));
        RegisterConstraint(id, kRegisterY);
    }
}
