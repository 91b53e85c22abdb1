#pragma once

#include <string>

class CMekonData;

// The settings of a ring-shaped epithelium: concentric rings of nodes around a yolk, one or
// more layers of cells, a mesoderm arc at the bottom and ectoderm elsewhere, and an optional
// rigid circle (the vitelline membrane) tying the outer surface to the centre.
struct CircEpitheliumSettings {
    // Geometry.
    double m_OuterRadius = 500.0;
    double m_InnerRadius = 333.0;
    int NumberCells = 96;
    int NumberLayers = 3;
    int m_numDivisions = 1;     // nodes per cell along a ring
    int NumberHalfMeso = 7;
    double m_ShiftX = 0.0;      // centre of the innermost ring
    double m_ShiftY = 0.0;
    // Run controls.
    int NumberSteps = 500;
    double StepSize = 0.1;
    int OutputEvery = 10;
    // Materials.
    double m_CytoplasmValue = 1.0;
    // Mesoderm (M) and ectoderm (E), apical (A), basal (B) and radial (R): tonus (T), tonus
    // time coefficient (TTD), Kelvin modulus (KK) and viscosity (CK), Maxwell modulus (KM) and
    // viscosity (CM).
    double m_MAT = 5.0, m_MATTD = 0.0, m_MAKK = 0.0, m_MACK = 0.0, m_MAKM = 0.0, m_MACM = 0.0;
    double m_MBT = 0.0, m_MBTTD = 0.0, m_MBKK = 0.0, m_MBCK = 0.0, m_MBKM = 0.0, m_MBCM = 0.0;
    double m_MRT = 0.0, m_MRTTD = 0.0, m_MRKK = 0.0, m_MRCK = 0.0, m_MRKM = 0.0, m_MRCM = 0.0;
    double m_EAT = 0.0, m_EATTD = 0.0, m_EAKK = 0.0, m_EACK = 0.0, m_EAKM = 0.0, m_EACM = 0.0;
    double m_EBT = 0.0, m_EBTTD = 0.0, m_EBKK = 0.0, m_EBCK = 0.0, m_EBKM = 0.0, m_EBCM = 0.0;
    double m_ERT = 0.0, m_ERTTD = 0.0, m_ERKK = 0.0, m_ERCK = 0.0, m_ERKM = 0.0, m_ERCM = 0.0;
    // Boundary conditions.
    int m_ContactCircle = 1;            // the rigid circle and its strings
    double m_StringStiff = 50000.0;
    int m_CytoVolumeConstraint = 1;     // cells keep their cytoplasm volume
    int m_ApplyYolkVolume = 1;          // 0 keep the yolk volume exactly, 1 press on the yolk
    double m_YolkPressureValue = 0.0005;

    // "" when the settings make a model; else why not, naming the field. Counts must be at
    // least 1 and every node id must stay below 10000 (edge ids are made of two node ids).
    std::string Validate() const;
    // "" when the model these settings make can run; else what stops it, to be said when the
    // model is made: without the contact circle nothing holds the ring along y.
    std::string Warning() const;
};

// The edge between two nodes: the smaller id times 10000 plus the larger.
int EdgeIDFromNodes(int p, int q);

// Builds the epithelium into a new, empty model. With a = cells x divisions nodes per ring
// and s = a + 1, node j of ring i has the id s i + j + 1 (ring 0 outer, the last ring inner),
// node 0 is the centre; elements are numbered in the order made: quadrilaterals, cells,
// apical, basal and radial trusses, the yolk, then the rigid strings.
class CCircEpithelium {
public:
    CCircEpithelium(const CircEpitheliumSettings& settings, CMekonData& model);

    // The whole model: header, nodes, elements, materials, controls, conditions, outputs and
    // run controls. The settings must have passed Validate().
    void Generate();

    void CreateNodes();
    void CreateElements();
    void CreateMaterials();
    void CreateElementControls();
    void CreateBoundaryConditions();
    void AddOutputVariables();
    // One truss with the next element id; with `create` its material is added when missing
    // and given the apical constants of its tissue. Returns its id.
    int AddTruss(int node1, int node2, const std::string& name, const std::string& description, bool create);

private:
    const CircEpitheliumSettings& m_s;
    CMekonData& m_model;
    int N, L, D, H, a, s, B, q1, q3, q5, c3;
};
