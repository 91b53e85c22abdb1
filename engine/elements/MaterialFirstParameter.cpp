/*
 * Finds one representative number for a material by trying a chain of class casts and returning a
 * field of the first class that matches. A null pointer is answered before the casts, and a
 * material that matches none of them gives 0.
 */
#include "engine/elements/MaterialFirstParameter.h"

#include "engine/elements/Elastic.h"
#include "engine/elements/Patch.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/Tissue.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements/ViscoElastic.h"
#include "engine/elements/Viscous.h"
#include "platform/ExactCast.h"

double MaterialFirstParameter(const SMaterial* m)
{
    if (!m) return 0.0;
    if (auto* v = korvo::DownCast<const Viscous>(m)) return v->m_Viscosity;
    if (auto* e = korvo::DownCast<const Elastic>(m)) return e->m_ElasticModulus;
    if (auto* ve = korvo::DownCast<const ViscoElastic>(m)) return ve->m_ElasticModulus;
    if (auto* t = korvo::DownCast<const TrussMaterial>(m)) return t->m_Tonus;
    if (auto* ti = korvo::DownCast<const Tissue>(m)) return ti->m_Viscosity;
    if (auto* p = korvo::DownCast<const Patch>(m)) return p->m_PatchTonus;
    return 0.0;
}
