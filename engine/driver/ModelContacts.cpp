#include <algorithm>
#include <cmath>

#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/BCFrictionForce.h"
#include "engine/boundary/BCPointTriN3D.h"
#include "engine/boundary/Contact.h"
#include "engine/driver/Model.h"
#include "engine/model/CMekonData.h"
#include "engine/model/ContactSearch.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// Holds the node the contact search has just recorded against its contact with a
// "PointContact_<node>_<contact>" constraint: on the contact's line in a plane model, on its
// triangle in space, there with a friction partner "Fr_<name>" when either of the pair's contact
// values (a viscous coefficient, a friction factor) is above 0. A constraint that cannot be made
// is reported in the log; the node stays recorded, so it is not caught again.
void HoldPointContact(CMekonData& model, int node, double value1, double value2)
{
    const auto held = model.m_PointContactNodes.find(node);
    if (held == model.m_PointContactNodes.end()) return;
    const int contactId = held->second;
    const auto contact = model.m_Contacts.find(contactId);
    if (contact == model.m_Contacts.end()) return;
    const Contact& c = *contact->second;
    const std::string name = PointContactName(node, contactId);
    if (model.m_Dimension == 5) {
        std::string refusal;
        BCPointTriN3D* point = BCPointTriN3D::CreatePointContact(model, node, contactId, &refusal);
        if (!point) {
            Log("The point contact could not be made: " + refusal + "\n");
            return;
        }
        Log("Creating Contact Constraint " + name + "\n");
        point->m_HasCompanion = false;
        if (value1 > 0.0 || value2 > 0.0) {
            // A friction factor asks for the property tables, which report the friction.
            if (value2 > 0.0) model.m_Controls.m_OutputPropertyFiles = true;
            if (!BCFrictionForce::CreatePartner(model, *point, contactId, value1, value2, &refusal))
                Log("The friction partner of " + name + " could not be made: " + refusal + "\n");
        }
        model.NumberConstraintEquations();
        return;
    }
    if (c.m_NodeIDs.size() != 2 || !model.AddBoundaryCondition(BoundaryCondition::kEdgeN, name)) {
        Log(korvo::Format("The point contact %s could not be made.\n", name.c_str()));
        return;
    }
    auto& line = static_cast<BCEdgeN&>(*model.m_BoundaryConditions.at(name));
    line.m_FirstNodeID = c.m_NodeIDs[0];
    line.m_LastNodeID = c.m_NodeIDs[1];
    line.m_InteriorNodeIDs.push_back(node);
    model.NumberConstraintEquations();
    Log("Creating Contact Constraint " + name + "\n");
}

}  // namespace

bool Model::CheckContacts(double& scaleFactor, bool& outputFlag, bool backUp)
{
    CMekonData& model = *m_pModel;
    std::vector<double>& U = model.m_Coordinates;
    const std::vector<double>& du = model.m_StepDisplacements;
    const std::size_t nE = std::min(U.size(), du.size());

    if (backUp) {
        // Put the nodes back where they were before the pass and solve it again.
        for (std::size_t i = 0; i < nE; ++i) U[i] -= du[i];
        UpdateNodeCoordinates();
        // The next pass starts from the forces of these positions, not of the rejected ones.
        ForcesAtFraction(0.0);
        if (!ReassembleSystem()) m_SystemFailed = true;
        return false;
    }

    outputFlag = false;
    // Held nodes that slid off their contact are freed before the search.
    ReleasePointContacts(model);
    int node = 0;
    double value1 = 0.0, value2 = 0.0;
    const double f = FindFirstContact(model, node, value1, value2);
    if (f >= 0.5) {
        // The pairs released in this pass become the pairs released before.
        model.m_PairList2First = std::move(model.m_PairList1First);
        model.m_PairList2Second = std::move(model.m_PairList1Second);
        model.m_PairList1First.clear();
        model.m_PairList1Second.clear();
    }
    if (!(f < 1.0)) return true;   // no violation; an undefined fraction counts as none

    // A violation: the model goes back to the moment of first contact and the rest of the step
    // is solved in a further pass with the shorter time step.
    MessageLog::Instance()->Write(korvo::Format("Found Violation, GoodFraction = %f\n", f));
    for (std::size_t i = 0; i < nE; ++i) U[i] -= (1.0 - f) * du[i];
    const std::size_t nC = std::min(model.m_Multipliers.size(), static_cast<std::size_t>(std::max(model.m_ConstraintEquations, 0)));
    for (std::size_t j = 0; j < nC; ++j) model.m_Multipliers[j] *= f;
    UpdateNodeCoordinates();
    // The next pass is pushed by the forces at the moment of first contact, not by those of
    // the positions just rejected.
    ForcesAtFraction(f);
    HoldPointContact(model, node, value1, value2);
    model.m_Controls.m_ActiveTime += model.m_CurrentStep * f;
    scaleFactor *= (1.0 - f);
    if (model.m_Controls.m_OutputOnViolation) model.OutputTimeStep();
    if (!ReassembleSystem()) m_SystemFailed = true;
    return false;
}
