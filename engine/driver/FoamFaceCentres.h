#pragma once

#include <vector>

class CMekonData;

// Puts the centre node of every face of a foam's cells back at its corners' mean within the
// face's plane, keeping how far it stands off that plane (before each step, after the exchanges
// that give faces new corners, and while an exchange weighs where to put its new nodes); only
// the faces listed in `only` when it is given. A centre node a condition holds keeps its place.
void RecentreFoamFaceCentres(CMekonData& model, const std::vector<int>* only = nullptr);
