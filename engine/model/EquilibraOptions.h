#pragma once

#include <string>

// The switches and numbers of one force-inference run (two-dimensional on a cell model,
// three-dimensional on a junction table). A plain record: the inference reads it and never
// changes it; callers copy their controls into it before each run.
struct EquilibraOptions {
    // Unit tangent of an interface at a junction: 0 circle fit, 1 next node, 2 chord.
    int m_TangentMethod = 0;
    // 0 least squares with a normalising constraint, 1 log least squares ratio.
    int m_SolutionMethod = 0;
    // Leave out junctions on the tissue boundary and pressure equations of interfaces that
    // touch it; the pressures then sum to the reference sum.
    bool m_ExcludeOutsideEdges = true;
    // Use a junction only when each of its three interfaces has more than two nodes.
    bool m_ExcludeTwoNodeEdges = false;
    bool m_SolveTensions = true;    // the tension system is solved when this or pressures is set
    bool m_SolvePressures = true;   // pressures need the tensions
    bool m_ConditionNumbers = false;
    bool m_StandardErrors = false;  // adds the "stdError" column to the result file
    bool m_Residuals = false;
    // Known-answer mode: the model carries its true edge tensions and cell pressures.
    bool m_SyntheticMesh = false;
    // Gaussian noise on fitted radii (always) and junction tangents (known-answer mode only).
    bool m_ApplyNoise = false;
    double m_NoiseAmplitude = 10.0;   // standard deviation: degrees for tangents, percent for radii
    bool m_AngleErrors = false;       // known-answer mode: expected junction angles and their errors
    // Least squares only: equal mean tension in the four quadrants of the tissue.
    bool m_QuadrantConstraints = false;
    // Least squares only: the tension-weighted first moments about the centroid vanish.
    bool m_MomentBalancing = false;
    // Least squares only: constrain the boundary interfaces instead of the mean tension.
    bool m_RaggedEdgeConstraints = false;
    // 0 every boundary interface 1, 1 their mean 1, 2 every one but m_RaggedEdgeGroupID 1.
    int m_RaggedEdgeMode = 0;
    int m_RaggedEdgeGroupID = 0;
    // Least squares, two dimensions: junction right-hand sides from the "_dF.csv" file.
    bool m_UseForceFile = false;
    // Result file of the three-dimensional inference (the 2D one derives its name from the model).
    std::string m_OutputFileName;
};
