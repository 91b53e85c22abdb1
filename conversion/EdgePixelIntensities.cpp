#include "conversion/EdgePixelIntensities.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "app/CImageEntry.h"
#include "digitizing/CTemplate.h"
#include "digitizing/TextFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "images/Image.h"
#include "platform/PathUtil.h"

namespace {

struct Group {
    const char* intensityFile;   // null: the group has no brightness table
    const char* pairingFile;
    std::vector<int> ids;
};

const std::vector<Group>& Groups() {
    static const std::vector<Group> groups = {
        {"_PixIntensityApicalLeft.csv", "_PixVFMApicalLeft.csv", {123, 124, 131, 138, 145, 152, 159, 166}},
        {"_PixIntensityApicalRight.csv", "_PixVFMApicalRight.csv", {166, 173, 180, 187, 194, 201, 208, 215, 216}},
        {nullptr, "_PixVFMBasalLeft.csv", {40, 35, 32, 29, 10, 7, 4, 11}},
        {nullptr, "_PixVFMBasalRight.csv", {14, 17, 22, 23, 26, 297, 295, 292}},
    };
    return groups;
}

// The measure of edge `id` in an entry's digitisation; -1 when it has no such edge.
double EdgeValue(const CImageEntry& entry, int id) {
    const auto it = entry.m_ObjectData.m_edges.find(id);
    return it == entry.m_ObjectData.m_edges.end() ? -1.0 : it->second.value;
}

}  // namespace

double EdgeBoxMean(const Image& image, double ax, double ay, double bx, double by, double span, double reduction) {
    const double mx = (ax + bx) / 2.0, my = (ay + by) / 2.0;
    const double dx = bx - mx, dy = by - my;
    const double half = std::sqrt(dx * dx + dy * dy);
    if (reduction > half) return -1.0;
    double nx = dy, ny = -dx;
    const double n = std::sqrt(nx * nx + ny * ny);
    if (n > 1e-8) {
        nx /= n;
        ny /= n;
    } else {
        nx = ny = 0.0;
    }
    const double hx = half > 0.0 ? dx / half * (half - reduction) : 0.0;
    const double hy = half > 0.0 ? dy / half * (half - reduction) : 0.0;
    const double wx = nx * span, wy = ny * span;
    // A box without area holds no pixel; the parallelogram test would take the whole
    // bounding box for one.
    if (std::fabs(hx * wy - hy * wx) < 1e-12) return -1.0;
    CTemplate box;
    box.m_centre = Vector2(mx, my);
    // The inside test solves along the first half-axis, which must not be vertical; the
    // parallelogram is the same with the two half-axes swapped.
    if (std::fabs(hx) >= std::fabs(wx)) {
        box.m_u = Vector2(hx, hy);
        box.m_v = Vector2(wx, wy);
    } else {
        box.m_u = Vector2(wx, wy);
        box.m_v = Vector2(hx, hy);
    }
    return box.MeanImageValue(&image, 1);
}

std::string PixIntensityTable(const std::vector<CImageEntry*>& entries, const std::vector<int>& edgeIds, double span) {
    std::ostringstream out;
    out << "Mean Pixel Value in a box of Length = Edge Length -- Half Width = " << span << "\n";
    out << "Time";
    for (int id : edgeIds) out << ",Edge" << id;
    out << "\n";
    for (const CImageEntry* entry : entries) {
        out << entry->m_nSequenceNumber;
        for (int id : edgeIds) out << "," << EdgeValue(*entry, id);
        out << "\n";
    }
    return out.str();
}

std::string PixVFMTable(const std::vector<CImageEntry*>& entries, const std::vector<int>& edgeIds) {
    std::ostringstream out;
    out << "Time,Edge,PixIntensity,VFM\n";
    for (const CImageEntry* entry : entries) {
        for (int id : edgeIds) {
            const double value = EdgeValue(*entry, id);
            if (!(value >= 0.0)) continue;   // missing, or no measure
            out << entry->m_nSequenceNumber << "," << id << "," << value << ",";
            // -1 when the image has no model or its model no such edge.
            const CSEdge* edge = entry->m_pModel ? entry->m_pModel->FindEdge(id) : nullptr;
            if (edge) out << edge->m_Special1;
            else out << -1;
            out << "\n";
        }
    }
    return out.str();
}

int GetEdgePixelIntensities(const std::vector<CImageEntry*>& entries, double span, double reduction,
                            std::string* error) {
    if (entries.empty()) {
        if (error) *error = "no image to measure";
        return -1;
    }
    for (CImageEntry* entry : entries) {
        objectdata& mesh = entry->m_ObjectData;
        for (auto& [id, edge] : mesh.m_edges) {
            const ZPoint* a = mesh.FindPoint(edge.first);
            const ZPoint* b = mesh.FindPoint(edge.second);
            edge.value = entry->m_pImage && a && b
                             ? EdgeBoxMean(*entry->m_pImage, a->x, a->y, b->x, b->y, span, reduction)
                             : -1.0;
        }
    }
    std::vector<int> all;
    for (const auto& [id, edge] : entries.front()->m_ObjectData.m_edges) all.push_back(id);
    const std::string stem = korvo::PathBeforeLastDot(entries.front()->m_strPath);
    const auto write = [&](const std::string& suffix, const std::string& text) {
        if (korvo::WriteFileAtomically(korvo::ToForwardSlashes(stem + suffix), text)) return true;
        if (error) *error = stem + suffix + ": cannot be created";
        return false;
    };
    if (!write("_PixIntensityAll.csv", PixIntensityTable(entries, all, span))) return -1;
    if (!write("_PixVFMAll.csv", PixVFMTable(entries, all))) return -1;
    for (const Group& g : Groups()) {
        if (g.intensityFile && !write(g.intensityFile, PixIntensityTable(entries, g.ids, span))) return -1;
        if (!write(g.pairingFile, PixVFMTable(entries, g.ids))) return -1;
    }
    return 1;
}
