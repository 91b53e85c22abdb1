/*
 * Keeps a node condition on its corner by number: AssignNumbers stores the number, and Apply and
 * Write look up its present carrier before they use the node id.
 */
#include "engine/boundary/BCCorner.h"

#include "engine/model/CMekonData.h"

BCCorner::BCCorner() { m_Type = kCorner; }

void BCCorner::AssignNumbers(int& edgeCounter, int& cornerCounter)
{
    (void)edgeCounter;
    if (!m_pOwner->FindNode(m_NodeID)) return;   // nothing to number
    const int number = TakeCornerNumber(m_NodeID, cornerCounter);
    SetNodeNumber(m_NodeID, number);
    // Stored in 16 bits; 0 means not numbered, and UpdateNodeFromNumber then leaves the node
    // alone.
    m_CornerNumber = static_cast<std::uint16_t>(number & 0xFFFF);
}

void BCCorner::UpdateNodeFromNumber()
{
    if (m_CornerNumber == 0) return;
    const int found = FindNodeByNumber(m_CornerNumber);
    if (found != 0) m_NodeID = found;
}

void BCCorner::UpdateReferenceNodes()
{
    if (m_pOwner->m_Dimension != 1) return;
    std::uint16_t* numbers[2] = {&m_XReferenceNumber, &m_YReferenceNumber};
    for (int a = 0; a < 2; ++a) {
        int& reference = m_Axes[a].m_Reference;
        if (reference == kUnsetReference) continue;
        std::uint16_t& number = *numbers[a];
        // An unknown number is tried again on each call until the reference node carries 100 or
        // more. If node 12 carries 104, then 104 is stored, and a later call moves the reference
        // to whichever node carries 104.
        if (number == kUnknownNumber) {
            const int carried = GetNodeNumber(reference);
            if (carried >= 100) number = static_cast<std::uint16_t>(carried);
        } else if (const int found = FindNodeByNumber(number); found != 0) {
            reference = found;
        }
    }
}

void BCCorner::Apply()
{
    UpdateNodeFromNumber();
    UpdateReferenceNodes();
    BCNode::Apply();
}

void BCCorner::Write(std::ostream& out)
{
    UpdateNodeFromNumber();
    UpdateReferenceNodes();
    WriteRecord(out, TypeWord(m_Type));
}
