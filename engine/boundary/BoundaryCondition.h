#pragma once

#include <ostream>
#include <string>

class CMekonData;
class ModelFileInput;

// Abstract base of the named boundary conditions. Owned by CMekonData (condition map, keyed
// by name) and deleted through this base. Type codes follow the model's condition table
// ("Node" 0, "Function" 4 ... "Custom" 21).
class BoundaryCondition {
public:
    virtual ~BoundaryCondition() = default;

    // Reads the rest of the record after the name and the type word; leaves the following
    // word in `token`.
    virtual bool Read(ModelFileInput& in, const std::string& name, std::string& token) = 0;
    // Writes the record, starting with the name and the type word between tabs.
    virtual void Write(std::ostream& out) = 0;
    virtual void SetDefaults() {}
    // Takes the equation numbers the condition needs from the two running counters.
    virtual void AssignNumbers(int& edgeCounter, int& cornerCounter) { (void)edgeCounter; (void)cornerCounter; }

    int m_Type = 0;
    std::string m_Name;
    CMekonData* m_pOwner = nullptr;   // borrowed
};
