// The load-time checks of the solid elements (Penta, Brick): what their step cannot do
// without is refused with the model, naming the element and its line.

#include "engine/elements/ECBrick.h"
#include "engine/elements/ECPenta.h"
#include "engine/elements3d/Brick.h"
#include "engine/elements3d/Penta.h"
#include "engine/io/ModelFileReader.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"

bool ModelFileReader::CheckSolidElements(const CMekonData& model)
{
    for (const auto& [id, element] : model.m_Elements) {
        const auto* solid = dynamic_cast<const SolidElement*>(element.get());
        if (!solid) continue;
        auto line = m_ElementLines.find(id);
        const int at = line != m_ElementLines.end() ? line->second : 0;
        const char* type = ElementTypeName(solid->m_ElementType);
        for (int node : solid->m_NodeIDs) {
            if (model.FindNode(node)) continue;
            m_Input.FailAt(at, korvo::Format("%s %d names node %u, which the model does not have", type, id,
                                             static_cast<unsigned>(node)));
            return false;
        }
        int gauss = 0;
        bool found = false;
        auto control = model.m_ElementControls.find(solid->m_ControlName);
        if (control != model.m_ElementControls.end()) {
            if (const auto* c = dynamic_cast<const ECPenta*>(control->second.get()); c && IsOfType<Penta>(solid)) {
                found = true;
                gauss = c->m_GaussPoints;
            } else if (const auto* b = dynamic_cast<const ECBrick*>(control->second.get());
                       b && IsOfType<Brick>(solid)) {
                found = true;
                gauss = b->m_GaussPoints;
            }
        }
        if (!found) {
            m_Input.FailAt(at, korvo::Format("%s %d names the element control \"%s\", which the model does not have "
                                             "as an EC%s control",
                                             type, id, solid->m_ControlName.c_str(), type));
            return false;
        }
        if (gauss < 1 || gauss > 5) {
            m_Input.FailAt(at, korvo::Format("%s %d: its element control \"%s\" asks for %d Gauss points; the "
                                             "rules have 1 to 5 points",
                                             type, id, solid->m_ControlName.c_str(), gauss));
            return false;
        }
    }
    return true;
}
