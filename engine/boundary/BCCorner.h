#pragma once

#include <cstdint>

#include "engine/boundary/BCNode.h"

// A node condition that follows its node, and in XY models its reference nodes, through their
// node numbers: before every Apply and every Write it re-binds to the nodes that carry those
// numbers, so it stays on the same corner of the mesh when topology changes replace nodes.
// Record as BCNode's, with "\tCorner\t".
class BCCorner : public BCNode {
public:
    static constexpr std::uint16_t kUnknownNumber = 65535;   // reference number not yet known

    BCCorner();

    void Write(std::ostream& out) override;
    void Apply() override;
    // Numbers the node from the second counter: its current number, or the counter's value
    // when it has none; the counter then moves past the number.
    void AssignNumbers(int& edgeCounter, int& cornerCounter) override;

    // The node becomes the first node (by id) that carries the corner number; kept when none
    // does, or when the corner has not been numbered yet.
    void UpdateNodeFromNumber();
    // XY models: an X or Y reference node that is itself a corner node (number 100 or more)
    // is remembered by its number and followed through it; any other reference node is kept
    // by id. A reference number that no node carries any more keeps the last reference node.
    void UpdateReferenceNodes();

    std::uint16_t m_CornerNumber = 0;   // 0: not numbered yet
    std::uint16_t m_XReferenceNumber = kUnknownNumber;
    std::uint16_t m_YReferenceNumber = kUnknownNumber;
};
