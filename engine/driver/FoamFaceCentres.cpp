#include "engine/driver/FoamFaceCentres.h"

#include <cmath>
#include <limits>
#include <set>

#include "engine/boundary/BCPressure.h"
#include "engine/boundary/BCVolume.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "platform/ExactCast.h"
#include "platform/Vector3.h"

// A foam face is measured by the fan of triangles from its centre node to its sides, and the
// face tension pulls on the fan's area. Within the face's own plane that area does not change
// as the centre node moves, so nothing there holds the node near its corners: a face that is
// not quite flat slides it to where the fan's area is least, against one side of the face (a
// third of a mean edge from the corners' mean within ten steps on a 30-cell foam), and the
// fan's triangles there fold over each other or through the faces beside as soon as the
// corners move or an exchange gives the face another corner. Before each step the centre node
// goes back to its corners' mean within the face's plane, keeping how far it stands off that
// plane (what the tension, the planarity and the volume conditions act on). A centre node that
// a condition holds or ties to others keeps its place.

void RecentreFoamFaceCentres(CMekonData& model, const std::vector<int>* only)
{
    if (model.m_Dimension != 5) return;
    std::set<int> held;
    bool anyFace = false;
    for (const auto& [id, base] : model.m_Faces)
        if (korvo::DownCast<CSFace3DA>(base.get())) {
            anyFace = true;
            break;
        }
    if (!anyFace) return;
    {
        std::vector<int> named;
        for (const auto& [name, condition] : model.m_BoundaryConditions)
            if (!dynamic_cast<const BCVolume*>(condition.get()) && !dynamic_cast<const BCPressure*>(condition.get()))
                condition->AddNamedNodes(named);
        held.insert(named.begin(), named.end());
    }
    std::vector<int> corners;
    const std::set<int> listed = only ? std::set<int>(only->begin(), only->end()) : std::set<int>();
    for (auto& [id, base] : model.m_Faces) {
        if (only && !listed.count(id)) continue;
        const auto* face = korvo::DownCast<CSFace3DA>(base.get());
        if (!face || held.count(face->m_CentrenodeID)) continue;
        const bool ofCell = [&] {
            for (int c : {face->m_Cell1, face->m_Cell2})
                if (c >= 0 && c < CSEdge::kNoCell && IsOfType<Cell3D>(model.FindElement(c))) return true;
            return false;
        }();
        if (!ofCell) continue;
        Node* centre = model.FindNode(face->m_CentrenodeID);
        if (!centre) continue;
        corners.clear();
        face->GetNodeIDs(corners);
        if (corners.size() < 3) continue;
        Vector3 mean;
        std::size_t found = 0;
        for (int n : corners)
            if (const Node* corner = model.FindNode(n)) {
                mean += corner->GetXYZ();
                ++found;
            }
        if (found != corners.size()) continue;
        mean = mean / static_cast<double>(found);
        Vector3 normal = face->GetNormal();
        const double big = std::numeric_limits<double>::max();
        if (!(normal.Length() > 0.0) || normal.x == big || !std::isfinite(normal.x)) continue;
        normal.Normalize();
        const Vector3 place = mean + normal * (centre->GetXYZ() - mean).Dot(normal);
        centre->SetXYZ(place.x, place.y, place.z);
    }
}

