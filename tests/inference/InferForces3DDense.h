#pragma once

#include <map>
#include <string>

#include "inference/InferForces3D.h"

// The dense reference of InferForces3D (same records, options and result file): builds the whole
// 3J x E equation matrix and takes a full singular value decomposition of every group of
// junctions. Its time and memory grow with the cube and the square of the tissue; it is kept only
// to check the sparse solve's numbers against and to time it beside.
int InferForces3DDense(std::map<int, JunctionRecord>& junctions, std::map<int, InterfaceRecord>& interfaces,
                       const EquilibraOptions& options, std::string* error = nullptr, std::string* note = nullptr);
