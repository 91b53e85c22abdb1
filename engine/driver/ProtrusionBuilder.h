#pragma once

#include <string>
#include <vector>

#include "platform/Vector2.h"

class CMekonData;
class ProtrusionSettings;

// The protrusion rules of a run ("Protrusions"), applied once per solve pass: protrusions
// whose lifetime has run out are removed, then the due number of new ones is made on cells
// drawn by their site weights (boundary, interior, wound border; wound cells none). It holds
// no data.
class ProtrusionBuilder {
public:
    // Removes every protrusion with "ActiveTime" - start time > lifetime from its cell's list
    // and from the model. The number removed.
    int RemoveExpiredProtrusions(CMekonData& model) const;
    // Makes the protrusions due in this pass (rate "Number": rate x dt; "Percent": "Normal"
    // cells x rate x dt; "Dimensionless": that times the tau ratio). 1; -1 when the cells have
    // no free site left for a due protrusion (the message is in `stopReason`; the protrusions
    // made before stay).
    int CreateProtrusions(CMekonData& model, ProtrusionSettings& settings, std::string& stopReason) const;
    // Along the segment from `point` to `target`, the distance from the point to the nearest
    // crossing of an edge bordering a wound cell, at most the segment's length (and 1e10).
    double DistanceToWound(const Vector2& point, const Vector2& target, const CMekonData& model) const;
    // The same over a given list of wound-border edges.
    double DistanceToWound(const Vector2& point, const Vector2& target, const CMekonData& model,
                           const std::vector<int>& woundEdges) const;
};
