#pragma once

#include <ostream>
#include <string>

class CMekonData;
class ModelFileInput;

// Abstract base of the named materials. Owned by CMekonData (material map, keyed by name)
// and deleted through this base. Material type codes come from the first two letters of
// the name: TR 0, VE 1, EL 2, VI 3, NL 4, CP 5, TI 6.
class SMaterial {
public:
    virtual ~SMaterial() = default;

    // Reads the rest of the record after the name; leaves the following word in `token`.
    virtual bool Read(ModelFileInput& in, const std::string& name, std::string& token) = 0;
    // Writes the record, starting with the name.
    virtual void Write(std::ostream& out) = 0;

    std::string m_Name;
    int m_Type = 0;
    CMekonData* m_pOwner = nullptr;   // borrowed
};

// The material type code of a name from its first two letters; -1 for a name that starts with
// none of them (the caller reports it with the file and line where the name stands).
int MaterialTypeFromName(const std::string& name);
