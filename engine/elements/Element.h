#pragma once

#include <ostream>
#include <string>
#include <vector>

class CMekonData;
class ModelFileInput;

// Abstract base of every finite element of the engine model. Owned by CMekonData (element
// map, keyed by id) and deleted through this base. The element type code follows the
// model's element type table ("Truss" 0, "Tri" 1, "Quad" 2, "Cell" 3, "Cell2D" 4, ...).
class Element {
public:
    virtual ~Element() = default;

    // Reads the rest of the record after the id and the type word; leaves the following word
    // in `token`. False when the input failed.
    virtual bool Read(ModelFileInput& in, int id, std::string& token) = 0;
    // Writes the record, starting with the id and the type word.
    virtual void Write(std::ostream& out) = 0;

    // Stores the three ints as the colour (no clamping).
    void SetColor(int red, int green, int blue) { m_Color[0] = red; m_Color[1] = green; m_Color[2] = blue; }
    // Stores the first colour component, clamped to 0..239.
    void SetFirstColor(int red) { m_Color[0] = red < 0 ? 0 : (red > 239 ? 239 : red); }

    int m_ID = 0;
    double m_Age = 0.0;
    int m_Color[3] = {0, 0, 0};
    std::string m_MaterialName;               // its first two letters give the material type
    std::string m_ControlName = "InvalidControl";
    int m_ElementType = 0;
    int m_MaterialType = 0;
    int m_ControlType = 0;
    std::vector<int> m_NodeIDs;
    double m_SecondNumber = 0.0;
    double m_Special1 = 0.0, m_Special2 = 0.0, m_Special3 = 0.0;
    CMekonData* m_pOwner = nullptr;           // borrowed
    bool m_Selected = false;
    unsigned char m_Flag2 = 0;
    std::string m_Description;
};
