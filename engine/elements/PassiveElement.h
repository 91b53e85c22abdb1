#pragma once

#include <vector>

#include "engine/elements/Element.h"

// An element that takes no part in the mechanics: it adds no matrix entries and announces none,
// and puts no force into the model's vectors. Cells measured from other elements and groups of
// cells build on it.
class PassiveElement : public Element {
public:
    void UpdateGeometry() override {}
    void SetStiffness() override {}
    void SetBodyForce(const std::vector<double>&) override {}
    void SetElasticForce() override {}
    void SetMaxwellForce() override {}
    int GetNumTriplets() override { return 0; }
};
