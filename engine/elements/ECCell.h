#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/elements/ElementControl.h"

// Control of the polygonal cell elements (type code 3): plane state, neighbour-change
// lengths, random growth, the tables of edge properties and permeabilities between cell
// types, polarization and the switches of the cell stiffness.
//
// Record (one first line of options, optional Polarization and KappaStressFiberPairs lines,
// then the cell-type names and the packed tables, unless the record names another control
// with EdgeProperties):
//     name  PlaneStress 1  5 7  Random 5 10 0.1 ...
//         Polarization TimeValuePairs [(0,1),(10,3)]  Global (1,0)
//         A  B
//         2P0.5  1
//                3
// A record without cell-type names is written with an empty names line, which the reader
// recognises (a blank line where the names should stand).
class ECCell : public ElementControl {
public:
    ECCell();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;

    // Edge property between two cell types: the packed entry plus its rate times StepSize
    // times ActiveStep. With a reference to another control, that control's answer (0 when it
    // is missing, is no ECCell or the references run in a circle). 0 for a name that is not
    // in the list, which is logged once per name when the control lists any cell types.
    double GetEdgeProperty(const std::string& typeA, const std::string& typeB) const;
    // The control whose tables this one uses (itself without a reference); nullptr as above.
    const ECCell* TablesOwner() const { return Referenced(); }
    // The place of a cell type among the names of the tables (the first place); -1 when absent.
    int TypeIndexOf(const std::string& type) const;
    // The edge property of entry k of the packed table, its rate included; on the control
    // that holds the tables (TablesOwner). 0 outside the table.
    double EdgePropertyAt(int k) const;
    // Permeability between two cell types (0 without a Permeability table); references as above.
    double GetPermeability(const std::string& typeA, const std::string& typeB) const;
    // Whether the (referenced) control has a permeability table at all.
    bool HasPermeability() const;
    // Polarization amplitude at a time, interpolated in PolarizationPairs (0 for no pairs).
    double GetTimeValue(double time) const;
    // Stress-fibre value at a cell measure, interpolated in KappaStressFiberPairs.
    double GetKappaStressFiber(double value) const;

    int m_PlaneState = -1;              // 0 plane stress, 1 plane strain, -1 neither
    double m_PlaneValue = 0.0;
    double m_MinLength = 0.0;           // neighbour-change length threshold
    double m_NewLength = 0.0;           // length of the new edge of a neighbour change
    double m_MaxLength = 0.0;
    double m_MinFlipAge = 0.0;
    bool m_GlobalAvg = false;
    double m_GlobalAvgValues[2] = {0.0, 0.0};
    bool m_Random = false;              // random changes of the growth rate
    int m_RandomMinSteps = 5;
    int m_RandomMaxSteps = 10;
    double m_RandomAmplitude = 0.1;
    bool m_ModifyThickness = false;
    bool m_AlwaysUseCentroidNode = false;
    bool m_FlipConstraint = false;
    int m_FlipSteps = 0;
    int m_FlipHoldSteps = 0;
    bool m_FlipOnShrinking = false;
    int m_FlipOnShrinkingSteps = 0;
    bool m_EdgeTonusLengthDepend = false;
    std::vector<double> m_EdgeProperties;          // packed upper triangle over m_CellTypeNames
    std::vector<std::string> m_CellTypeNames;
    bool m_EdgePropertiesReference = false;        // the tables of another control are used
    std::string m_EdgePropertiesControl;
    std::vector<double> m_EdgePropertyRates;       // per entry, growth per unit time (0 none)
    std::vector<double> m_Permeability;            // packed as m_EdgeProperties
    bool m_TonusRandomVariation = false;
    double m_TonusRandomVariationValues[2] = {0.0, 0.0};   // relative variation, largest rate per time
    bool m_TonusRandomVariationLamelOnly = false;
    double m_ApicalPermeability = 0.0;
    double m_ApicalTension = 0.0;
    bool m_Polarization = false;
    bool m_Global = false;
    double m_GlobalDirection[3] = {1.0, 0.0, 0.0};
    bool m_Special = false;
    std::map<double, double> m_PolarizationPairs;   // amplitude by time
    bool m_KappaStressFiberPairsFlag = false;
    std::map<double, double> m_KappaStressFiberPairs;
    bool m_AlternateStiffness = false;
    double m_AlternateStiffnessValue = 0.0;
    bool m_StiffnessAgeFactor = false;
    double m_StiffnessAgeFactorValues[3] = {0.0, 10.0, 1.0};   // start age, end age, final factor
    bool m_BackgroundStiffness = false;
    double m_BackgroundStiffnessValue = 1.0;
    bool m_UseQuadStiffness = false;
    bool m_UseTriStiffness = false;
    bool m_UseAnisoStiffness = false;
    bool m_VolumePressure = false;
    double m_VolumePressureValue = 0.0;

private:
    const ECCell* Referenced() const;
    mutable std::set<std::string> m_UnlistedTypesReported;   // names GetEdgeProperty has logged
    int PackedIndexOf(const std::string& typeA, const std::string& typeB) const;
    bool ReadOptions(ModelFileInput& in);
    void ReadPolarizationLine(ModelFileInput& in, std::string_view line);
};

// Lists the cell types `names` in place of the control's own: type k of the new list takes the
// rows of type source[k] of the present list in the edge-property table, its rates and the
// permeabilities (a table that does not match the present list is left as it is).
void RetypeCellTypeTables(ECCell& control, std::vector<std::string> names, const std::vector<int>& source);

// A run retypes "Normal" cells on the tissue's boundary "Border2" and later "Border"; a control
// that lists neither would give their edges no tonus (with a warning at every run). Adds both
// types, when missing, to a control that lists "Normal", with the rows of "Normal" in its edge
// property table, its rates and its permeabilities, so border cells pull as they did. Call it
// after the table of the listed types is filled.
void AddBorderCellTypes(ECCell& control);
