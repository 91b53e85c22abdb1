#pragma once

#include <ostream>
#include <string>

class CMekonData;
class ModelFileInput;

// Abstract base of the named materials. Owned by CMekonData (material map, keyed by name)
// and deleted through this base. Material type codes come from the first two letters of
// the name: TR 0 TrussMaterial, VE 1 ViscoElastic, EL 2 Elastic, VI 3 Viscous, NL 4
// NLElastic, CP 5 Patch, TI 6 Tissue.
//
// Records: the block reader has read the name; Read reads the values (numbers separated by
// any white space), then the next word into `token` (the next record's name or the block's
// end). Write writes the whole record, name first, tab separated, at the stream's precision
// (the model file writer sets 15 significant digits).
class SMaterial {
public:
    virtual ~SMaterial() = default;

    // False when the input failed (the message, with file and line, is in the input).
    virtual bool Read(ModelFileInput& in, const std::string& name, std::string& token) = 0;
    virtual void Write(std::ostream& out) = 0;

    std::string m_Name;
    int m_Type = 0;
    CMekonData* m_pOwner = nullptr;   // borrowed
};

// The material type code of a name from its first two letters (case-sensitive); -1 for a name
// that starts with none of them (the caller reports it with the file and line where the name
// stands and refuses the model; nothing ends the process).
int MaterialTypeFromName(const std::string& name);
