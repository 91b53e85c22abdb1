#pragma once

#include <ostream>
#include <string>

class CMekonData;
class ModelFileInput;

// Abstract base of the named element controls. Owned by CMekonData (element-control map,
// keyed by name) and deleted through this base. Type codes: 1 ECTri, 2 ECQuad, 3 ECCell,
// 4 ECBrick, 5 ECPenta, 9 ECContact, 10 ECTetra, 11 ECCell3D, 13 ECInterface.
class ElementControl {
public:
    virtual ~ElementControl() = default;

    virtual bool Read(ModelFileInput& in, const std::string& name, std::string& token) = 0;
    virtual void Write(std::ostream& out) = 0;
    virtual void SetDefaults() {}

    int m_Type = 0;
    std::string m_Name;
    bool m_VolumeConstraint = false;
    double m_VolumeConstraintValue = 0.0;
    CMekonData* m_pOwner = nullptr;   // borrowed
};
