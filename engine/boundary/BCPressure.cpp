/*
 * Reads and writes a pressure record and, in each step, turns the pressure into nodal loads along
 * the sides of its polygon. Apply works from the current node positions, so the loads turn and
 * grow with the deforming polygon. The warning flag is kept between steps, so a lasting problem is
 * logged once.
 */
#include "engine/boundary/BCPressure.h"

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

BCPressure::BCPressure() { m_Type = kPressure; }

bool BCPressure::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    std::string nodesWord;   // written as "Nodes"
    if (!in.ReadDouble(m_Pressure, "the pressure of a pressure condition") ||
        !in.ReadWord(nodesWord, "the word Nodes of a pressure condition") || !ReadIdList(in, m_NodeIDs, name))
        return false;
    // Leaves the first word after the node list in token for the caller to go on from.
    in.NextWord(token);
    return !in.Failed();
}

void BCPressure::Write(std::ostream& out)
{
    out << m_Name << '\t' << TypeWord(m_Type) << '\t' << m_Pressure << " Nodes ";
    WriteIdList(out, m_NodeIDs);
    out << '\n';
}

void BCPressure::Apply()
{
    const CMekonData& model = *m_pOwner;
    if (model.m_DofsPerNode < 2) {
        // With one degree of freedom per node the y load would land on the next node's x.
        if (!m_MissingWarned) Warn("a pressure needs x and y degrees of freedom; this model has one per node, so it adds no load");
        m_MissingWarned = true;
        return;
    }
    const std::size_t n = m_NodeIDs.size();
    int missing = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The modulo closes the polygon. A single node gives a side of length 0, and two nodes
        // give two opposite sides whose loads cancel.
        const int a = m_NodeIDs[i], b = m_NodeIDs[(i + 1) % n];
        const Node* na = model.FindNode(a);
        const Node* nb = model.FindNode(b);
        if (!na || !nb) {
            if (missing == 0) missing = na ? b : a;
            continue;
        }
        const double ex = nb->m_Current[0] - na->m_Current[0];
        const double ey = nb->m_Current[1] - na->m_Current[1];
        if (ex * ex + ey * ey <= 1e-16) continue;   // no direction (the geometry kit's 1e-8)
        // p L n with n = (t.y, -t.x): (p e.y, -p e.x), in full at both ends.
        const double fx = m_Pressure * ey, fy = -m_Pressure * ex;
        for (int id : {a, b}) {
            const int base = FirstDof(id);
            // A negative base stays -1 for y too, since -1 + 1 would name unknown 0.
            AddNodalLoad(fx, base < 0 ? -1 : base);
            AddNodalLoad(fy, base < 0 ? -1 : base + 1);
        }
    }
    if (missing != 0 && !m_MissingWarned)
        Warn(korvo::Format("node %d of its polygon is not in the model; the sides at it add no load", missing));
    // Clears once every side has its nodes, so a later loss is reported again.
    m_MissingWarned = missing != 0;
}

void BCPressure::AssignNumbers(int& edgeCounter, int& cornerCounter)
{
    (void)edgeCounter;
    (void)cornerCounter;
    WarnMissingNodes(m_NodeIDs, "node %d of its polygon is not in the model",
                     "%zu nodes of its polygon are not in the model (%s)");
}
