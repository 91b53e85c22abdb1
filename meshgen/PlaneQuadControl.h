#pragma once

class CMekonData;

// Adds the generators' element control "ECQuad1" for plane quads: plane state 0, two Gauss
// points, no volume constraint.
void AddPlaneQuadControl(CMekonData& model);
