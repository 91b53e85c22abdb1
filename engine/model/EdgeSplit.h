#pragma once

#include <optional>

#include "platform/Vector3.h"

class CMekonData;

// CMekonData::SplitEdge without its last step, the rebuild of every node's edge slots: for a
// pass that splits many edges and rebuilds the slots once at its end (the slots of the nodes
// the split touched are left as they were until then). The new edge's id, or
// CMekonData::kNotFound when nothing was split.
int SplitEdgeLeavingSlots(CMekonData& model, int edgeId, const std::optional<Vector3>& point = std::nullopt);
