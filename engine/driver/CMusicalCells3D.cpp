#include "engine/driver/CMusicalCells3D.h"

#include "engine/model/CMekonData.h"

CMusicalCells3D::CMusicalCells3D(CMekonData& model, double newEdgeLength)
    : m_Model(&model), m_NewEdgeLength(newEdgeLength) {}

CMusicalCells3D::~CMusicalCells3D() = default;
