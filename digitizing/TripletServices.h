#pragma once

#include <functional>

class ZTri;

namespace korvo {
class Profile;
}

// What the meshes of a document borrow to make and store triplets: the application profile
// (section "Data" holds the last saved triplet, section "Triplets" the per-stack id counters),
// the application's triplet-direction mode and the way to the triplet table. Owned by the
// document; every mesh of it points here.
struct TripletServices {
    korvo::Profile* profile = nullptr;        // null: the application's profile
    const int* directionSet = nullptr;        // 1 next-node directions, 2 end-fit tangents,
                                              // else tangents; null: tangents
    // Files a copy of a triplet in the triplet table: 1 when delivered, -1 when there is no
    // table. Empty: no table.
    std::function<int(const ZTri&)> sendToTable;
};
