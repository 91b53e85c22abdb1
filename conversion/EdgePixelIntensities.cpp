#include "conversion/EdgePixelIntensities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>

#include "digitizing/CImageEntry.h"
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
    // The box is the set of points M + s h + t w with s and t in [-1, 1]. On row y both s and
    // t are linear in x, so the row's inside pixels form one interval, found without testing
    // each pixel (boundaries count as inside). h lies along the edge and w across it, so s and
    // t are the projections on the edge's unit vectors divided by the box's half length and
    // half width: no product of the two sizes, which a very wide box (a span of 1e308) would
    // overflow into a box without pixels.
    const double along = std::sqrt(hx * hx + hy * hy);
    const double ex = hx / along, ey = hy / along;
    const double across = std::fabs(span);
    const double extentX = std::fabs(hx) + std::fabs(wx), extentY = std::fabs(hy) + std::fabs(wy);
    const int width = image.GetWidth(), height = image.GetHeight();
    // Rows and columns are bounded by the image before they become ints.
    const auto bounded = [](double v, int size) { return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(size))); };
    const int y0 = std::max(0, bounded(std::ceil(my - extentY - 1e-9), height));
    const int y1 = std::min(height - 1, bounded(std::floor(my + extentY + 1e-9), height));
    constexpr double kEdge = 1e-9;   // rounding at the boundary counts as inside
    const bool mono16 = image.GetType() == kImageMono16, mono8 = image.GetType() == kImageMono8;
    double sum = 0.0;
    long long count = 0;
    for (int y = y0; y <= y1; ++y) {
        const double py = y - my;
        // s(x) = ((x - mx) * ex + py * ey) / along, t(x) = ((x - mx) * nx + py * ny) / across.
        double lo = mx - extentX - 1.0, hi = mx + extentX + 1.0;
        const auto clip = [&](double a, double c) {
            // -1 <= a * (x - mx) + c <= 1
            if (std::fabs(a) < 1e-300) {
                if (std::fabs(c) > 1.0 + kEdge) hi = lo - 1.0;
                return;
            }
            double u = (-1.0 - kEdge - c) / a, v = (1.0 + kEdge - c) / a;
            if (u > v) std::swap(u, v);
            lo = std::max(lo, mx + u);
            hi = std::min(hi, mx + v);
        };
        clip(ex / along, py * ey / along);
        clip(nx / across, py * ny / across);
        const int l = std::max(0, bounded(std::ceil(lo), width));
        const int r = std::min(width - 1, bounded(std::floor(hi), width));
        if (r < l) continue;
        count += r - l + 1;
        // Grey images are read straight from their rows; other kinds through Get.
        const std::uint8_t* row = image.GetBuffer() ? image.GetBuffer() + image.GetIndex(0, y) * (mono16 ? 2 : 1) : nullptr;
        if (row && mono16) {
            std::uint64_t rowSum = 0;
            for (int x = l; x <= r; ++x) {
                std::uint16_t v;
                std::memcpy(&v, row + 2 * static_cast<std::size_t>(x), 2);
                rowSum += v;
            }
            sum += static_cast<double>(rowSum);
        } else if (row && mono8) {
            std::uint64_t rowSum = 0;
            for (int x = l; x <= r; ++x) rowSum += row[x];
            sum += static_cast<double>(rowSum);
        } else {
            for (int x = l; x <= r; ++x) sum += image.Get(x, y);
        }
    }
    return count ? sum / static_cast<double>(count) : -1.0;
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

void MeasureEdgePixelIntensities(CImageEntry& entry, double span, double reduction) {
    objectdata& mesh = entry.m_ObjectData;
    for (auto& [id, edge] : mesh.m_edges) {
        const ZPoint* a = mesh.FindPoint(edge.first);
        const ZPoint* b = mesh.FindPoint(edge.second);
        edge.value = entry.m_pImage && a && b ? EdgeBoxMean(*entry.m_pImage, a->x, a->y, b->x, b->y, span, reduction)
                                              : -1.0;
    }
}

std::vector<std::string> EdgePixelIntensityTableFiles(const std::string& firstImagePath) {
    const std::string stem = korvo::PathBeforeLastDot(firstImagePath);
    std::vector<std::string> files{stem + "_PixIntensityAll.csv", stem + "_PixVFMAll.csv"};
    for (const Group& g : Groups()) {
        if (g.intensityFile) files.push_back(stem + g.intensityFile);
        files.push_back(stem + g.pairingFile);
    }
    return files;
}

int WriteEdgePixelIntensityTables(const std::vector<CImageEntry*>& entries, double span, std::string* error) {
    if (entries.empty()) {
        if (error) *error = "no image to measure";
        return -1;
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

int GetEdgePixelIntensities(const std::vector<CImageEntry*>& entries, double span, double reduction,
                            std::string* error) {
    for (CImageEntry* entry : entries) MeasureEdgePixelIntensities(*entry, span, reduction);
    return WriteEdgePixelIntensityTables(entries, span, error);
}
