#pragma once

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Format.h"

namespace celltest {

// The model file text of a honeycomb of rows x columns node-based Cell elements (hexagons of
// side 1, viscous, edge tension 0.5 between cells and 1 towards the medium, area kept), two
// corners held; corners moved by up to `jitter` in x and y by a fixed sequence (no random
// source involved), so the same text comes out every time.
inline std::string CellHoneycombText(int rows, int columns, double jitter)
{
    std::map<std::pair<long long, long long>, int> ids;
    std::vector<std::pair<double, double>> points;
    std::vector<std::vector<int>> cells;
    unsigned state = 12345u;
    auto wobble = [&]() {
        state = state * 1103515245u + 12345u;
        return jitter * (2.0 * static_cast<double>((state >> 8) & 0xFFFF) / 65535.0 - 1.0);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double cx = std::sqrt(3.0) * (c + 0.5 * (r % 2)), cy = 1.5 * r;
            std::vector<int> cell;
            for (int k = 0; k < 6; ++k) {
                const double a = (30.0 + 60.0 * k) * 3.14159265358979 / 180.0;
                const double x = cx + std::cos(a), y = cy + std::sin(a);
                const auto key = std::make_pair(std::llround(x * 1e6), std::llround(y * 1e6));
                auto [it, added] = ids.emplace(key, static_cast<int>(points.size()) + 1);
                if (added) points.emplace_back(x + wobble(), y + wobble());
                cell.push_back(it->second);
            }
            cells.push_back(cell);
        }
    std::map<std::pair<int, int>, int> owner;
    for (std::size_t i = 0; i < cells.size(); ++i)
        for (int k = 0; k < 6; ++k) owner[{cells[i][k], cells[i][(k + 1) % 6]}] = static_cast<int>(i) + 1;
    std::string text = "A honeycomb of node-based cells.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\n"
                       "BEGIN_NODES\n";
    for (std::size_t i = 0; i < points.size(); ++i)
        text += korvo::Format("%d\t%.15g\t%.15g\t%.15g\t%.15g\n", static_cast<int>(i) + 1, points[i].first,
                              points[i].second, points[i].first, points[i].second);
    text += "\nBEGIN_ELEMENTS\n";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        text += korvo::Format("%d\tCell\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t0\n\tNodes",
                              static_cast<int>(i) + 1);
        for (int n : cells[i]) text += korvo::Format("\t%d", n);
        text += "\t\n\tNeighbours";
        for (int k = 0; k < 6; ++k) {
            auto it = owner.find({cells[i][(k + 1) % 6], cells[i][k]});
            text += korvo::Format("\t%d", it == owner.end() ? 100001 : it->second);
        }
        text += "\t\n";
    }
    text += "\nBEGIN_MATERIALS\nVICell\t1\t0.3\n\nBEGIN_ELEMENT_CONTROLS\n"
            "CellControl\tPlaneStress\t0\t0.3\t0.5\tVolumeConstraint\t1\nVICell\tMedium\n0.5\t1\n\t0\n\n"
            "BEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t3\tDX\t0\tDY\t0\nHold2\tNode\t4\tDX\t0\tDY\t0\n\n"
            "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t1\n";
    return text;
}

}  // namespace celltest
