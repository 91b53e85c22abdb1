#include "engine/io/OutputVariables.h"

#include <cstdlib>

const std::vector<OutputVariables::Item>& OutputVariables::Items()
{
    static const std::vector<Item> items = {
        {"ForceX", 0, true}, {"ForceY", 1, true}, {"ForceZ", 2, true}, {"Pressure", 7, true},
        {"Pressure_All", 8, false}, {"Proportional", 9, true}, {"EdgeForce", 10, true},
        {"EdgeForceX", 11, true}, {"EdgeForceY", 12, true}, {"AvgPressure", 13, false},
        {"AvgPressureByType", 14, false}, {"NumNeighbourChange", 15, false}, {"NumPseudopods", 16, false},
        {"CellShape", 17, false}, {"CellInfo", 18, true}, {"MultiCellInfo", 19, true},
        {"PatchShape", 20, true}, {"AvgPatchShape", 21, false}, {"EdgeLength", 22, true},
        {"EdgeAngle", 23, true}, {"Stretch", 24, true}, {"StressX", 25, true}, {"StressY", 26, true},
        {"PatchY", 27, false}, {"PatchX", 28, false}, {"AvgStiffness", 29, false},
        {"ElemSpecial1", 30, false}, {"ElemSpecial2", 31, false}, {"NumCells", 32, false}, {"R", 33, false},
        {"MFLength", 34, false}, {"MitosisLength", 35, false}, {"MFStress", 36, false},
        {"DetailedMFStress", 37, false}, {"PeriodicBoxSize", 38, false}, {"InterfaceStats", 39, false},
        {"InterfaceStats2D", 40, false}, {"AngleStats2D", 41, false}, {"ShapeStats", 42, false},
        {"PShapeStats", 43, false}, {"EShapeStats", 44, false}, {"NumEdgesHistogram", 45, false},
        {"VolumeStats", 46, false}, {"AccEulerStats", 47, false}, {"AvgEulerStats", 48, false},
        {"RedDCLStats", 49, false}, {"CellHeight", 50, true}, {"AvgCellHeight", 51, false},
        {"NodePos", 52, true}, {"CellPos", 53, true}, {"MeshCentroid", 54, false},
        {"TensionTable", 55, false}, {"Area", 56, true}, {"NodeNodeDistance", 57, true},
        {"VFMSummary", 58, true}, {"GeometricParameters", 59, false}, {"CWCurv", 60, true},
        {"WoundInfo", 61, false}, {"Energy", 62, false}, {"ProtrusionShapeMeasures", 63, false},
    };
    return items;
}

const OutputVariables::Item* OutputVariables::FindItem(const std::string& word)
{
    for (const Item& item : Items())
        if (word == item.word) return &item;
    return nullptr;
}

const OutputVariables::Item* OutputVariables::FindItem(int code)
{
    for (const Item& item : Items())
        if (item.code == code) return &item;
    return nullptr;
}

int OutputVariables::FindVariableIndex(int code, const std::string& name) const
{
    if (code == 8 || (code >= 13 && code <= 24) || (code >= 27 && code <= 63)) return 0;
    const std::size_t n = m_RegisterKinds.size();
    if (code == 7) {
        const int id = std::atoi(name.c_str());
        for (std::size_t i = 0; i < n && i < m_RegisterIDs.size(); ++i)
            if (m_RegisterKinds[i] == 7 && m_RegisterIDs[i] == id) return static_cast<int>(i);
        return -1;
    }
    const int kind = code == 25 ? 0 : code == 26 ? 1 : code;
    for (std::size_t i = 0; i < n && i < m_RegisterNames.size(); ++i)
        if (m_RegisterKinds[i] == kind && m_RegisterNames[i] == name) return static_cast<int>(i);
    return -1;
}
