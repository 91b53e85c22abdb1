#pragma once

#include <string>
#include <vector>

#include "engine/elements/ElementControl.h"

// Control of the three-dimensional cells (type code 11): neighbour-change lengths of their
// edges and the tables of face properties between cell types (packed upper triangles over
// the cell-type names, as in ECCell).
//
// Record: a first line "name MinLength NewLength" with options; unless it names another
// control with FaceProperties, a line of cell-type names (empty for none), the
// FaceProperties table, and optionally a Variation table and a ChangeProbabilityPerStep seed
// with its table. Reading the seed reseeds the process-wide random source.
class ECCell3D : public ElementControl {
public:
    ECCell3D();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    // Lengths 10 and 11, the Green/Red/Medium table and a volume constraint of 10.
    void SetDefaults() override;

    // The FaceProperties entry of two cell types (0 for a name not in the list, or when the
    // referenced control is missing, is no ECCell3D or the references run in a circle).
    double GetFaceProperty(const std::string& typeA, const std::string& typeB) const;
    // The FaceProperties, Variation and ChangeProbabilityPerStep entries of two cell types;
    // the last two are 0 without the Variation flag or when the table has no such entry.
    void GetFacePropertyVariation(const std::string& typeA, const std::string& typeB, double& property,
                                  double& variation, double& changeProbability) const;

    double m_MinLength = 0.0;   // edge length threshold of the neighbour change
    double m_NewLength = 0.0;   // length of a new edge
    std::vector<double> m_FaceProperties;
    std::vector<double> m_Variation;
    std::vector<double> m_ChangeProbabilityPerStep;
    std::vector<std::string> m_CellTypeNames;
    double m_EdgeTonus = 0.0;
    bool m_VariationFlag = false;
    int m_RandomSeed = 0;
    bool m_TonusRandomVariation = false;
    double m_TonusRandomVariationValues[2] = {0.0, 0.0};
    double m_AppliedPressure = 0.0;
    bool m_FacePropertiesReference = false;
    std::string m_FacePropertiesControl;
    bool m_VolumePressure = false;
    double m_VolumePressureValue = 0.0;

private:
    const ECCell3D* Referenced() const;
    int PackedIndexOf(const std::string& typeA, const std::string& typeB) const;
};
