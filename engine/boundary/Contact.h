#pragma once

#include <ostream>
#include <string>
#include <vector>

class CMekonData;
class ModelFileInput;

// Abstract base of the contacts (0 ContactLine "Line", 1 ContactTri "Tri"). Owned by
// CMekonData (contact map, keyed by id) and deleted through this base.
class Contact {
public:
    virtual ~Contact() = default;

    virtual bool Read(ModelFileInput& in, int id, std::string& token) = 0;
    virtual void Write(std::ostream& out) = 0;

    int m_ID = 0;
    int m_Type = 0;
    std::vector<int> m_NodeIDs;       // 2 or 3 ids
    std::string m_ControlName;
    std::string m_GroupName;
    CMekonData* m_pOwner = nullptr;   // borrowed
};
