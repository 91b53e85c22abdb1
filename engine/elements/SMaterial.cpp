/*
 * Finds a material's type code by searching a prefix table.
 */
#include "engine/elements/SMaterial.h"

int MaterialTypeFromName(const std::string& name)
{
    // Position is the code, so order matters: "NLx" gives 4.
    static const char* const kPrefixes[] = {"TR", "VE", "EL", "VI", "NL", "CP", "TI"};
    if (name.size() < 2) return -1;
    for (int code = 0; code < 7; ++code)
        if (name.compare(0, 2, kPrefixes[code]) == 0) return code;
    return -1;
}
