/*
 * Measures how the first image's grid has deformed by the last image and stores the result as
 * rates. Run collects the entries, then CreateGrid, TrackAll and ComputeStrainRates work in that
 * order on the shared entry list and grid ids. A step that fails leaves its reason in m_failure
 * and stops the ones after it. The rates are appended to the centre point only when all three have
 * succeeded.
 */
#include "app/CStrainCalc.h"

#include "digitizing/CImageEntry.h"
#include "app/CKorvoDoc.h"
#include "app/PointTracking.h"
#include "app/ProgressState.h"
#include "digitizing/CStrain2.h"
#include "platform/Format.h"

#include <cmath>

// Needs a non-empty m_entries, which Run ensures. Works from the first image alone: both scales
// are checked before the mesh is touched, so a refused scale leaves the existing points as they
// were.
bool CStrainCalc::CreateGrid() {
    CImageEntry* first = m_entries.front();
    if (!first->m_pImage) {
        m_failure = "the first image is not loaded";
        return false;
    }
    const Image& image = *first->m_pImage;
    const int cx = image.GetWidth() / 2, cy = image.GetHeight() / 2;
    // The grid's half sizes are a quarter of the acquisition scales; one past a billion pixels
    // has no whole-pixel position (it wrapped to a grid on the far side of the image).
    const double scales[2] = {image.GetAcquisition().m_fXScale, image.GetAcquisition().m_fYScale};
    for (int k = 0; k < 2; ++k) {
        const char* key = k == 0 ? "XSCALE" : "YSCALE";
        // Written as a negated comparison so that a NaN scale is refused too; it also keeps the
        // casts to int below in range.
        if (!(std::fabs(scales[k] / 4) < 1e9)) {
            m_failure = korvo::Format("the acquisition scale %s %g of %s gives no grid (a quarter of it must be below "
                                      "1e9 pixels)",
                                      key, scales[k], first->m_strName.c_str());
            return false;
        }
        // A grid whose half size is no whole pixel has all its points on one spot (or one
        // line): no strain could be fitted, and the fit would say only that.
        if (static_cast<int>(scales[k] / 4) == 0) {
            m_failure = scales[k] == 0
                            ? korvo::Format("%s has no acquisition scale (%s 0: the image holds no acquisition "
                                            "settings); the strain grid's half sizes are a quarter of XSCALE and "
                                            "YSCALE, in pixels: set the image's acquisition settings",
                                            first->m_strName.c_str(), key)
                            : korvo::Format("the acquisition scale %s %g of %s gives a grid of no size (its half "
                                            "size, a quarter of %s, is below one pixel)",
                                            key, scales[k], first->m_strName.c_str(), key);
            return false;
        }
    }
    const int hx = static_cast<int>(scales[0] / 4);
    const int hy = static_cast<int>(scales[1] / 4);
    objectdata& mesh = first->m_ObjectData;
    // The corners lie one half size either side of the image centre: a 1000 x 800 image with both
    // scales 400 gives a grid from (400, 300) to (600, 500).
    if (!mesh.CreateStructureGrid(2, 2, cx - hx, cy - hy, cx + hx, cy + hy)) {
        m_failure = "the grid could not be made";
        return false;
    }
    // The ids of the grid just made, whatever ids the image had before.
    m_gridIds.clear();
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t r = 0; r < 3; ++r) m_gridIds.push_back(mesh.m_structureGrid(r, c));
    // This happens before any tracking, so a later step that fails does not undo the new grid.
    mesh.WriteObjectData(first->m_strObjectDataPath);
    return true;
}

// Goes pair by pair, each image serving as the source for the next, so a point's place in the last
// image builds on all the steps between. Stops at the first pair that fails.
bool CStrainCalc::TrackAll(CKorvoDoc& doc, ProgressSession* session) {
    std::vector<int> ids;
    // Takes all the points of the first image, not just the grid's, but only a lost grid point
    // makes the run fail in the check below.
    m_entries.front()->m_ObjectData.GetAllPoints(ids);
    CSearchParam params;
    params.m_source.m_u = params.m_search.m_u = Vector2(20, 0);
    params.m_source.m_v = params.m_search.m_v = Vector2(0, 20);
    params.SetMatrix(Matrix2::Identity());
    params.m_subPixel = 1.0;
    TrackOptions options;
    options.breakout = true;
    options.threshold = 0.8;
    options.refineSize = 5;
    if (session) {
        session->State().SetRange(0, static_cast<int>(m_entries.size() * ids.size()), 1);
        session->State().SetText("Tracking...");
    }
    for (std::size_t k = 0; k + 1 < m_entries.size(); ++k) {
        const int result = doc.TrackPoints(ids, m_entries[k], m_entries[k + 1], params, options, session);
        if (result == -1) {
            m_failure = "the tracking was cancelled";
            return false;
        }
        if (result != 1) {
            m_failure = "the tracking into " + m_entries[k + 1]->m_strName + " could not run";
            return false;
        }
        // A point the search could not place (score -1: no candidate inside the image, or
        // none with any variation) keeps its predicted place; a strain from such points
        // would be one the images never showed.
        const auto& points = m_entries[k + 1]->m_ObjectData.m_points;
        for (int id : m_gridIds) {
            const auto it = points.find(id);
            // The negated test also rejects a NaN score, and a point absent from the image counts
            // as lost.
            if (it == points.end() || !(it->second.value > -1.0)) {
                m_failure = "grid point " + std::to_string(id) + " could not be tracked into " +
                            m_entries[k + 1]->m_strName + " (no match in the image; score -1)";
                return false;
            }
        }
    }
    return true;
}

// Compares only the first and last images; those between matter just for the tracking. Relies on
// the nine ids that CreateGrid put in m_gridIds.
bool CStrainCalc::ComputeStrainRates() {
    const CImageEntry* first = m_entries.front();
    const CImageEntry* last = m_entries.back();
    std::vector<Vector2> reference, current;
    const int centre = m_gridIds[4];
    auto position = [&](const CImageEntry* e, int id, Vector2& p) {
        const auto it = e->m_ObjectData.m_points.find(id);
        if (it == e->m_ObjectData.m_points.end()) return false;
        p = Vector2(it->second.x, it->second.y);
        return true;
    };
    Vector2 c0, c1;
    if (!position(first, centre, c0) || !position(last, centre, c1)) {
        m_failure = "the centre point of the grid is missing from " + last->m_strName;
        return false;
    }
    for (std::size_t k = 0; k < m_gridIds.size(); ++k) {
        // The centre's offset from itself is zero in both images, so it would add nothing to the
        // fit.
        if (k == 4) continue;
        Vector2 a, b;
        if (!position(first, m_gridIds[k], a) || !position(last, m_gridIds[k], b)) {
            m_failure = "grid point " + std::to_string(m_gridIds[k]) + " is missing from " + last->m_strName;
            return false;
        }
        // Offsets from the centre remove any shift of the whole grid: if the centre goes from
        // (500, 400) to (510, 400) and a point from (600, 400) to (612, 400), the pair is (100, 0)
        // and (102, 0), leaving only the stretch of 2. Both vectors must be filled in the same
        // order, since entries are matched by index.
        reference.push_back(a - c0);
        current.push_back(b - c1);
    }
    CStrain2 strain(&reference, &current);
    double dir[2] = {0, 0};
    // Writes straight into the members, so strain1 and strain2 are already set if the time check
    // below fails.
    if (strain.GetPrincipalStrains(&strain1, &strain2, dir) != 1) {
        m_failure = "no strain could be fitted: " + strain.FailureReason();
        return false;
    }
    direction = Vector2(dir[0], dir[1]);
    const int dt = last->m_nSequenceNumber - first->m_nSequenceNumber;
    // Dividing by a zero interval would give infinite or NaN rates.
    if (dt == 0) {
        m_failure = "the first and the last image have the same time (sequence number " +
                    std::to_string(first->m_nSequenceNumber) + "), so no rate can be given";
        return false;
    }
    // strain1 is a double, so the division keeps its fraction. 60 turns minutes into hours and 100
    // gives per cent: a strain of 0.02 over 40 minutes is 3 per cent per hour.
    rate1 = strain1 / dt * 60 * 100;
    rate2 = strain2 / dt * 60 * 100;
    return true;
}

int CStrainCalc::Run(CKorvoDoc& doc, ProgressSession* session) {
    // Clears what an earlier run left, so the same object can be used again; CreateGrid resets the
    // grid ids itself.
    m_failure.clear();
    m_entries.clear();
    for (int i = 0; i < doc.GetEntryCount(); ++i)
        if (CImageEntry* e = doc.GetEntry(i)) m_entries.push_back(e);
    if (m_entries.size() < 2) {
        m_failure = "strain rates need at least two images";
        return 0;
    }
    // The short-circuit keeps the order: tracking needs the grid's points, and the fit needs the
    // tracked positions.
    if (!CreateGrid() || !TrackAll(doc, session) || !ComputeStrainRates()) return 0;
    const int centre = m_gridIds[4];
    for (CImageEntry* e : m_entries) {
        // The centre keeps one id through the sequence, so the same lookup serves each image.
        const auto it = e->m_ObjectData.m_points.find(centre);
        if (it == e->m_ObjectData.m_points.end()) continue;
        std::vector<double>& misc = it->second.misc;
        // Added after whatever misc already holds, so the four values are the last ones, in this
        // order.
        misc.insert(misc.end(), {rate1, rate2, direction.x, direction.y});
        e->m_ObjectData.WriteObjectData(e->m_strObjectDataPath);
    }
    return 1;
}
