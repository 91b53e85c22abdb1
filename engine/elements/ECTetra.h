#pragma once

#include <string>

#include "engine/elements/ElementControl.h"

// Control of the tetrahedra (type code 10). Record: the name and optional
// "VolumeConstraint value" pairs; the first other word ends it.
class ECTetra : public ElementControl {
public:
    ECTetra();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    // Writes nothing when m_DoNotWrite is set.
    void Write(std::ostream& out) override;

    bool m_DoNotWrite = false;   // set on the controls of a 3D cell's sub-elements
};
