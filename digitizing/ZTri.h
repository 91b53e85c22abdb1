#pragma once

#include <array>
#include <string>

#include "platform/Vector3.h"

// One triplet (triple junction): a centre point with three arm points, by id. Also the
// row of the force inference's triplet table. A triplet made by the mesh numbers its
// points centre c and arms c + 1, c + 2, c + 3; the centre id identifies the triplet.
class ZTri {
public:
    int arm1 = 0;
    int arm2 = 0;
    int arm3 = 0;
    int centre = 0;
    bool selected = false;    // not stored in the file
    int spare1 = 0;           // carried with the record, not interpreted
    int spare2 = 0;
    // 0: centre position (x, y, 0); 1..3: arm point minus centre (z = 0);
    // 4: tensions of arms 1..3 ((-1, -1, -1) until solved); 5..7: unit arm directions.
    std::array<Vector3, 8> vectors{};
    int zStack = 0;           // slice number
    int time = 0;             // time index
    int c12 = -1;             // cell type between arms 1 and 2 (-1 unset)
    int c13 = -1;             // cell type between arms 1 and 3
    int c23 = -1;             // cell type between arms 2 and 3
    double weight = 1.0;
    std::string comment;

    ZTri() { vectors[4] = Vector3(-1.0, -1.0, -1.0); }
    ZTri(int centreId, int arm1Id, int arm2Id, int arm3Id)
        : arm1(arm1Id), arm2(arm2Id), arm3(arm3Id), centre(centreId) {
        vectors[4] = Vector3(-1.0, -1.0, -1.0);
    }
    ZTri(const ZTri&) = default;
    ZTri& operator=(const ZTri&) = default;
    ZTri(ZTri&&) noexcept = default;
    ZTri& operator=(ZTri&&) noexcept = default;
    virtual ~ZTri() = default;
};
