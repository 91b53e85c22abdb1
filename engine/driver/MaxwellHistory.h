#pragma once

#include <vector>

class Element;

// The Maxwell branch's nodal force history that an element's SetMaxwellForce carries from pass to
// pass; nullptr for an element without one.
std::vector<double>* MaxwellHistory(Element& element);
