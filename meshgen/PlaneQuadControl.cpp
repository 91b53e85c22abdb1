/*
 * Asks the model to add the element control "ECQuad1", then presets its plane-quad fields if the
 * entry of that name is an ECQuad.
 */
#include "meshgen/PlaneQuadControl.h"

#include "engine/elements/ECQuad.h"
#include "engine/model/CMekonData.h"

void AddPlaneQuadControl(CMekonData& model)
{
    model.AddElementControl(2, "ECQuad1");
    if (auto* c = dynamic_cast<ECQuad*>(model.m_ElementControls["ECQuad1"].get())) {
        c->m_PlaneState = 0;
        c->m_PlaneValue = 0.0;
        c->m_GaussPoints = 2;
        c->m_QuadValue = 0.0;
        c->m_VolumeConstraint = false;
        c->m_VolumeConstraintValue = -1.0;
    }
}
