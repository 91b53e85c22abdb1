#pragma once

class CMekonData;

// A protrusion of a cell that pushes on its surroundings for a while. Owned by CMekonData
// (protrusion map, keyed by id).
class Protrusion {
public:
    int m_ID = 0;
    CMekonData* m_pOwner = nullptr;   // borrowed
};
