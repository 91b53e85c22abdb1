#pragma once

// A model's dimension code (CMekonData::m_Dimension): 0 X, 1 XY, 5 XYZ.
// The components of a node's position in that mode, which are also its degrees of freedom
// per node: 1, 2 or 3; 0 for any other code.
inline int ComponentsOfDimension(int dimension)
{
    return dimension == 0 ? 1 : dimension == 1 ? 2 : dimension == 5 ? 3 : 0;
}
