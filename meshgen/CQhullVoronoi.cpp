#include "meshgen/CQhullVoronoi.h"

#include <new>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"
#include "platform/Vector3.h"

namespace {

// qhull writes its complaints to a C stream; they are gathered in memory and handed to the
// engine log in one piece.
class ErrorText {
public:
    ErrorText() { m_file = open_memstream(&m_buffer, &m_size); }
    ~ErrorText() {
        if (m_file) std::fclose(m_file);
        std::free(m_buffer);
    }
    FILE* File() const { return m_file ? m_file : stderr; }
    std::string Take() {
        if (!m_file) return {};
        std::fflush(m_file);
        std::string text(m_buffer ? m_buffer : "", m_size);
        return text;
    }

private:
    FILE* m_file = nullptr;
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
};

}  // namespace

struct CQhullVoronoi::Impl {
    CQhullVoronoi& self;
    qhT* qh;
    int n;
    const double* points;   // the caller's coordinates, for the sites' own nodes
    Vector3 centre;         // qhull saw (p - centre) / scale
    double scale;

    // A Voronoi centre back in the points' own units.
    Vector3 Unscaled(const coordT* c) const { return {centre.x + scale * c[0], centre.y + scale * c[1], centre.z + scale * c[2]}; }

    int PointIndex(vertexT* vertex) const { return qh_pointid(qh, vertex->point); }

    void BuildModel()
    {
        qh_clearcenters(qh, qh_ASvoronoi);
        qh_vertexneighbors(qh);
        CMekonData& model = *self.m_pModel;
        model.m_Version = 2.0;
        model.m_Dimension = 5;
        model.m_DofsPerNode = 3;
        model.m_InitialConfiguration = true;
        // The Voronoi numbers come with the ridge marking; centres are made where the printing
        // left none.
        boolT isLower = False;
        int numCenters = 0;
        setT* sites = qh_markvoronoi(qh, qh->facet_list, nullptr, False, &isLower, &numCenters);
        if (self.m_Progress)
            self.m_Progress(korvo::Format("qhull done: the %d cells and their %d Voronoi corners", n, numCenters));
        AddCellsAndVertices();
        VisitSites(sites, true, true);
        qh_settempfree(qh, &sites);
        model.CreateFaceCentreNodes();
    }

    void AddCellsAndVertices()
    {
        CMekonData& model = *self.m_pModel;
        vertexT* vertex;
        FORALLvertices {
            const int i = PointIndex(vertex);
            if (i < 0 || i >= n) continue;
            model.AddElement(Cell3D::kTypeCode, i);
            const double* p = points + 3 * static_cast<std::size_t>(i);
            model.AddNodeXYZ(i, p[0], p[1], p[2]);
            if (auto* cell = dynamic_cast<Cell3D*>(model.FindElement(i))) {
                cell->m_ID = i;
                cell->m_CentroidNode = i;
                cell->m_MaterialName = "VI1";
                cell->m_MaterialType = 3;
                cell->m_ControlName = "ECCell3D1";
            }
            facetT *neighbor, **neighborp;
            FOREACHneighbor_(vertex) {
                if (neighbor->upperdelaunay || neighbor->visitid == 0) continue;
                const int id = n + static_cast<int>(neighbor->visitid);
                if (model.FindNode(id)) continue;
                if (!neighbor->center) neighbor->center = qh_facetcenter(qh, neighbor->vertices);
                const Vector3 c = Unscaled(neighbor->center);
                model.AddNodeXYZ(id, c.x, c.y, c.z);
            }
        }
    }

    int VisitSites(setT* sites, bool innerOnly, bool build)
    {
        vertexT* vertex;
        FORALLvertices vertex->seen = False;
        int total = 0;
        const int count = qh_setsize(qh, sites);
        int told = 0;
        for (int i = 0; i < count; ++i) {
            if (auto* site = static_cast<vertexT*>(SETelem_(sites, i))) total += EachVoronoi(site, false, innerOnly, build);
            // A large diagram takes minutes here: its progress in tenths.
            if (build && self.m_Progress && count > 0) {
                const int tenth = static_cast<int>(10LL * (i + 1) / count);
                if (tenth > told && tenth < 10) {
                    told = tenth;
                    self.m_Progress(korvo::Format("faces of the cells built for %d0%% of the %d points", tenth, count));
                }
            }
        }
        return total;
    }

    // qhull's walk over the Voronoi ridges of one site, building each ridge's face instead of
    // printing it. A site stays seen after its walk, so each ridge is met once.
    int EachVoronoi(vertexT* atvertex, bool visitAll, bool innerOnly, bool build)
    {
        qh->vertex_visit++;
        atvertex->seen = True;
        if (visitAll) {
            vertexT* vertex;
            FORALLvertices vertex->seen = False;
        }
        facetT *neighbor, **neighborp, *neighborA, **neighborAp;
        FOREACHneighbor_(atvertex) {
            if (neighbor->visitid < static_cast<unsigned>(qh->num_facets)) neighbor->seen = True;
        }
        int total = 0;
        FOREACHneighbor_(atvertex) {
            if (!neighbor->seen) continue;
            vertexT *vertex, **vertexp;
            FOREACHvertex_(neighbor->vertices) {
                if (vertex->visitid == qh->vertex_visit || vertex->seen) continue;
                vertex->visitid = qh->vertex_visit;
                int count = 0;
                bool firstInfinite = true;
                FOREACHneighborA_(vertex) {
                    if (!neighborA->seen) continue;
                    if (neighborA->visitid) ++count;
                    else if (firstInfinite) {
                        ++count;
                        firstInfinite = false;
                    }
                }
                if (count < qh->hull_dim - 1) continue;
                const bool unbounded = !firstInfinite;
                if (innerOnly && unbounded) continue;
                ++total;
                if (qh->IStracing > 3)
                    qh_fprintf(qh, qh->ferr, 9999, "qh_eachvoronoi: Voronoi ridge of %d vertices between sites %d and %d\n",
                               count, PointIndex(atvertex), PointIndex(vertex));
                if (build) {
                    setT* centers = qh->hull_dim == 4 ? qh_detvridge3(qh, atvertex, vertex) : qh_detvridge(qh, vertex);
                    AddRidgeFace(atvertex, vertex, centers);
                    qh_settempfree(qh, &centers);
                }
            }
        }
        FOREACHneighbor_(atvertex) neighbor->seen = False;
        return total;
    }

    void AddRidgeFace(vertexT* siteA, vertexT* siteB, setT* centers)
    {
        CMekonData& model = *self.m_pModel;
        const int a = PointIndex(siteA), b = PointIndex(siteB);
        auto* cellA = dynamic_cast<Cell3D*>(model.FindElement(a));
        auto* cellB = dynamic_cast<Cell3D*>(model.FindElement(b));
        if (!cellA && !cellB) return;
        std::vector<int> nodes;
        facetT *facet, **facetp;
        FOREACHfacet_(centers) nodes.push_back(n + static_cast<int>(facet->visitid));
        if (nodes.size() < 3) return;
        const int id = model.GetNextFaceID();
        model.AddFace(CSFace3DA::kTypeCode, id);
        auto* face = static_cast<CSFace3DA*>(model.FindFace(id));
        face->m_ID = id;
        face->m_Cell1 = a;
        face->m_Cell2 = b;
        const std::size_t m = nodes.size();
        for (std::size_t k = 0; k < m; ++k) GetOrAddEdge(*face, nodes[k], nodes[(k + 1) % m]);
        if (cellA) cellA->m_Faces.push_back(id);
        if (cellB) cellB->m_Faces.push_back(id);
    }

    void GetOrAddEdge(CSFace3DA& face, int a, int b)
    {
        CMekonData& model = *self.m_pModel;
        const std::int64_t key = EdgeKey(a, b);
        int id;
        if (const auto it = self.m_EdgeKeys.find(key); it != self.m_EdgeKeys.end()) {
            id = it->second;
        } else {
            id = model.GetNextEdgeID();
            model.AddEdge(CSEdge3DA::kTypeCode, id, a, b);
            self.m_EdgeKeys.emplace(key, id);
        }
        face.m_Edges.push_back(id);
    }
};

std::int64_t CQhullVoronoi::EdgeKey(int a, int b)
{
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    return static_cast<std::int64_t>(static_cast<double>(lo) * 1e9 + hi);
}

std::string CQhullVoronoi::CommandFor(double halfExtent)
{
    // A merge radius of a millionth of a unit on a cloud a few millionths across took most
    // of its cells, and a millionth of the half-extent still merged corners of a cloud a unit
    // across that the same cloud in millimetres keeps: below kReferenceHalfExtent the radius
    // is the one that cloud would have at that size.
    const double cap = kMergeRadius / kReferenceHalfExtent;
    const double radius =
        halfExtent > 0.0 && std::isfinite(halfExtent) ? std::min(kMergeRadius / halfExtent, cap) : cap;
    return korvo::Format("qhull v Qbb Fv p FN C-%.17g", radius);
}

bool CQhullVoronoi::Run(int n, const double* points, CMekonData& model)
{
    m_LastError.clear();
    m_Built = false;
    m_OutOfMemory = false;
    m_EdgeKeys.clear();
    if (n < 5 || !points) {
        m_LastError = korvo::Format("qhull needs at least 5 points for a 3-d Voronoi diagram; %d given", n);
        MessageLog::Instance()->Write("ERROR " + m_LastError + "\n");
        return false;
    }
    // qhull works on a copy moved to the origin and scaled to unit size, which keeps its
    // arithmetic alike for a cloud far from the origin or in any unit; the merge radius is
    // scaled with it (CommandFor), so that qhull merges what it would merge in the points'
    // own units. The caller's array stays as it is.
    Vector3 lo(points[0], points[1], points[2]), hi = lo;
    for (int i = 1; i < n; ++i) {
        const double* p = points + 3 * static_cast<std::size_t>(i);
        lo = {std::min(lo.x, p[0]), std::min(lo.y, p[1]), std::min(lo.z, p[2])};
        hi = {std::max(hi.x, p[0]), std::max(hi.y, p[1]), std::max(hi.z, p[2])};
    }
    const Vector3 centre = (lo + hi) * 0.5;
    double scale = 0.5 * std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
    std::vector<coordT> copy;
    try {
        m_EdgeKeys.reserve(static_cast<std::size_t>(n) * 16);
        copy.resize(3 * static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        m_OutOfMemory = true;
        m_LastError = korvo::Format("no memory for the Voronoi diagram of %d points", n);
        return false;
    }
    for (std::size_t k = 0; k < copy.size(); ++k) copy[k] = (points[k] - centre[static_cast<int>(k % 3)]) / scale;
    FILE* discard = std::fopen("/dev/null", "w");
    ErrorText errors;
    qhT qhData;
    qhT* qh = &qhData;
    qh_zero(qh, errors.File());
    std::string commandText = CommandFor(scale);
    std::vector<char> command(commandText.begin(), commandText.end());
    command.push_back('\0');
    const int exitCode = qh_new_qhull(qh, m_Dimension, n, copy.data(), False, command.data(), discard, errors.File());
    bool ok = exitCode == 0;
    if (ok) {
        m_pModel = &model;
        Impl impl{*this, qh, n, points, centre, scale};
        // A fault inside qhull's own routines jumps back here instead of ending the program.
        qh->NOerrexit = False;
        switch (setjmp(qh->errexit)) {
        case 0:
            // The model's own allocations fail by exception: caught here, so qhull's memory is
            // still given back below.
            try {
                impl.BuildModel();
                m_Built = true;
            } catch (const std::bad_alloc&) {
                ok = false;
                m_OutOfMemory = true;
                m_LastError = korvo::Format("no memory for the Voronoi cells of %d points", n);
            }
            break;
        case qh_ERRmem:
            ok = false;
            m_OutOfMemory = true;
            m_LastError = korvo::Format("qhull found no memory for the Voronoi cells of %d points", n);
            break;
        default:
            ok = false;
            m_LastError = "qhull failed while the Voronoi cells were built";
            break;
        }
        qh->NOerrexit = True;
        m_pModel = nullptr;
    } else if (exitCode == qh_ERRmem) {
        m_OutOfMemory = true;
        m_LastError = korvo::Format("qhull found no memory for the Voronoi diagram of %d points", n);
    } else {
        m_LastError = korvo::Format("qhull refused the %d points (exit code %d)", n, exitCode);
    }
    if (discard) std::fclose(discard);
    qh_freeqhull(qh, !qh_ALL);
    int curLong = 0, totLong = 0;
    qh_memfreeshort(qh, &curLong, &totLong);
    if (curLong || totLong) {
        std::fprintf(errors.File(), "qhull internal warning (user_eg, #2): did not free %d bytes of long memory (%d pieces)\n",
                     totLong, curLong);
        ok = false;
        if (m_LastError.empty()) m_LastError = "qhull did not free all of its memory";
    }
    const std::string text = errors.Take();
    if (!text.empty()) MessageLog::Instance()->Write(text.back() == '\n' ? text : text + "\n");
    if (!ok && !m_LastError.empty()) MessageLog::Instance()->Write("ERROR " + m_LastError + "\n");
    return ok;
}
