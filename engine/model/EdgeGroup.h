#pragma once

#include <ostream>
#include <string>

#include "platform/Vector2.h"

class CMekonData;
class ModelFileInput;

// The circle or line fitted to one cell edge by the force inference, with a pressure residual.
// Owned by CMekonData (edge-group map, keyed by id; the id of the fitted edge).
class EdgeGroup {
public:
    // One line: id, the four carried values, Mid, the circle or the line, PressureResid when set.
    void Write(std::ostream& out) const;
    // Reads the record from the word stream (not as a line), then the next word into `token`.
    bool Read(ModelFileInput& in, int id, std::string& token);

    int m_ID = 0;
    unsigned m_U1 = 0, m_U2 = 0;
    int m_I1 = -1, m_I2 = -1;
    Vector2 m_Mid;
    Vector2 m_CircleCentre;
    double m_CircleRadius = 0.0;
    Vector2 m_PressureResid;   // zero vector = unset
    Vector2 m_LineOrigin;
    Vector2 m_LineDirection;
    bool m_Circle = true;
    double m_Value = 0.0;
    CMekonData* m_pOwner = nullptr;   // borrowed
};
