#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/images/GreyTiff.h"
#include "tests/platform/Ffprobe.h"
#include "tests/tools/KorvoProgram.h"

// An image series taken the whole way a researcher takes it: points digitised by clicks on
// the first image, tracked to the next image and the next, the digitisations exported as
// tables, the strains of the tracked points, the movie of the set, and the strain rates of a
// multi-view recording of the same frames. The frames are one membrane pattern stretched by a
// known amount from frame to frame, so every number has its true value.

namespace {

using namespace korvoprogram;

constexpr int kSide = 300;
constexpr double kCentre = 150.0;

// Frame k (0, 1, ...) shows the reference point X at c + A (X - c) + t: stretched by 3 % a
// frame along x, shortened by 2 % along y, moved by (1.5, 1) pixels.
std::array<double, 2> Moved(double x, double y, int k) {
    return {kCentre + (1 + 0.03 * k) * (x - kCentre) + 1.5 * k, kCentre + (1 - 0.02 * k) * (y - kCentre) + 1.0 * k};
}

// Frame k of a membrane pattern (bright walls between the cells of a jittered grid, 30 pixels
// apart): each pixel shows the pattern at the reference point that frame k moves onto it.
std::vector<std::uint8_t> Frame(int k) {
    constexpr int kCell = 30, n = kSide / kCell + 5;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(0.2, 0.8);
    std::vector<double> sx, sy;
    for (int j = -2; j < n - 2; ++j)
        for (int i = -2; i < n - 2; ++i) {
            sx.push_back((i + jitter(random)) * kCell);
            sy.push_back((j + jitter(random)) * kCell);
        }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSide * kSide));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double X = kCentre + (x - kCentre - 1.5 * k) / (1 + 0.03 * k);
            const double Y = kCentre + (y - kCentre - 1.0 * k) / (1 - 0.02 * k);
            double d1 = 1e18, d2 = 1e18;
            for (std::size_t s = 0; s < sx.size(); ++s) {
                if (std::fabs(sx[s] - X) > 3 * kCell || std::fabs(sy[s] - Y) > 3 * kCell) continue;
                const double d = std::hypot(X - sx[s], Y - sy[s]);
                if (d < d1) d2 = d1, d1 = d;
                else if (d < d2) d2 = d;
            }
            const double gap = (d2 - d1) / 2;
            pixels[static_cast<std::size_t>(y * kSide + x)] = static_cast<std::uint8_t>(30 + 200 * std::exp(-gap * gap / 4.5));
        }
    return pixels;
}

// The acquisition settings of the frames: 100 pixels a unit, so the strain rates' grid is 25
// pixels across.
const char* const kScale =
    "EXPOSE 0 GAIN 0 OFFSET 0 SHUTTER 0 BIN 1 COOL 0 XSCALE 100.000000 YSCALE 100.000000 XPOS 0 YPOS 0 "
    "XFULL 300 YFULL 300 CAMERA None LIGHT None 0 0 TEMP 0.000000";

using Positions = std::map<int, std::pair<double, double>>;

// The principal strains of the least-squares deformation gradient that takes the offsets of
// the points from the first id in `from` onto those in `to` (the stretches are the singular
// values of the gradient).
std::array<double, 2> Strains(const Positions& from, const Positions& to) {
    const auto& [a0, b0] = *from.begin();
    double A[2][2] = {}, B[2][2] = {};
    for (const auto& [id, p] : from) {
        if (id == a0) continue;
        const double X[2] = {p.first - b0.first, p.second - b0.second};
        const double x[2] = {to.at(id).first - to.at(a0).first, to.at(id).second - to.at(a0).second};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) {
                A[r][c] += X[r] * X[c];
                B[r][c] += x[r] * X[c];
            }
    }
    const double det = A[0][0] * A[1][1] - A[0][1] * A[1][0];
    const double inv[2][2] = {{A[1][1] / det, -A[0][1] / det}, {-A[1][0] / det, A[0][0] / det}};
    double F[2][2];
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) F[r][c] = B[r][0] * inv[0][c] + B[r][1] * inv[1][c];
    const double c00 = F[0][0] * F[0][0] + F[1][0] * F[1][0], c11 = F[0][1] * F[0][1] + F[1][1] * F[1][1],
                 c01 = F[0][0] * F[0][1] + F[1][0] * F[1][1];
    const double mean = (c00 + c11) / 2, spread = std::sqrt((c00 - c11) * (c00 - c11) / 4 + c01 * c01);
    return {std::sqrt(mean + spread) - 1, std::sqrt(mean - spread) - 1};
}

TEST(KorvoProgramTrackedSeries, PointsClickedOnAFrameAreTrackedThroughTheSetAndTheirStrainsAndRatesWritten) {
    const Folder folder("tracked_series");
    const fs::path root = folder / "Embryo";
    std::string files;
    for (int k = 0; k < 4; ++k) {
        const std::vector<std::uint8_t> frame = Frame(k);
        const std::string name = "cells.00" + std::to_string(k + 1) + ".tif";
        ASSERT_TRUE(greytiff::Write8(folder / name, kSide, kSide, frame, kScale));
        files += (k ? " ; " : "") + name;
        // The same frames as one view of a recording, ten minutes apart.
        fs::create_directories(root / ("T0" + std::to_string(k + 1)));
        ASSERT_TRUE(greytiff::Write8(root / ("T0" + std::to_string(k + 1)) / ("Embryo_T000_P013.00" + std::to_string(k) + "0.tif"),
                                     kSide, kSide, frame, kScale));
    }

    // Nine points clicked on the first frame, each tracked to the next frame and the view
    // stepped on with ".", then the tables of every frame.
    const char* const tracking = "dialog set Search Region (um): X half size = 10\n"
                                 "dialog set Search Region (um): Y half size = 10\n"
                                 "dialog set Source Template (um): X half size = 12\n"
                                 "dialog set Source Template (um): Y half size = 12\n"
                                 "dialog ok\ncommand Track All Points to Next Image\nkey .\nexpect points 9\n";
    {
        std::ofstream steps(folder / "track.txt");
        steps << "command Node\ncommand Add\n";
        for (int y = 100; y <= 200; y += 50)
            for (int x = 100; x <= 200; x += 50) steps << "click " << x << " " << y << "\n";
        steps << "expect points 9\n" << tracking << tracking << tracking << "expect title cells.004.tif\n"
              << "command Export to CSV (All Images)\n";
    }
    KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "track.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());

    // The table holds every frame's points where the frame moved the clicked ones, within a
    // pixel and a quarter after three steps: each step tracks a point from where the step
    // before put it, between pixels, and the pattern stretches under its template.
    std::vector<Positions> tracked;
    {
        std::istringstream table(ReadAll(folder / "ObjectData" / "Points.csv"));
        std::string header, row;
        std::getline(table, header);
        ASSERT_EQ(header.rfind("Time,2X,2Y,3X,3Y,", 0), 0u) << header;
        while (std::getline(table, row) && !row.empty() && row != "\r") {
            std::istringstream cells(row);
            std::string cell;
            std::getline(cells, cell, ',');
            EXPECT_EQ(std::stoi(cell), static_cast<int>(tracked.size()) + 1) << row;
            Positions frame;
            for (int id = 2; id <= 10; ++id) {
                std::string x, y;
                std::getline(cells, x, ',');
                std::getline(cells, y, ',');
                frame[id] = {std::stod(x), std::stod(y)};
            }
            tracked.push_back(frame);
        }
    }
    ASSERT_EQ(tracked.size(), 4u);
    for (int k = 0; k < 4; ++k)
        for (const auto& [id, p] : tracked[k]) {
            const auto truth = Moved(tracked[0].at(id).first, tracked[0].at(id).second, k);
            EXPECT_LT(std::hypot(p.first - truth[0], p.second - truth[1]), 1.25) << "frame " << k + 1 << ", point " << id;
        }
    // The digitisation files the steps wrote are the table's.
    EXPECT_EQ(DigitisedPoints(folder / "ObjectData" / "cells.003.O"), tracked[2]);

    // The four frames as one set: the points selected with a band, their strains from the
    // first frame to each later one, and the movie of the set.
    std::ofstream(folder / "strains.txt") << "dialog set Files = " << files << "\ndialog ok\ncommand Open File Set\n"
                                          << "expect entries 4\nexpect points 9\ncommand Node\ncommand Select\n"
                                          << "drag 80 80 220 220\ncommand Compute Strains Selected Points\n"
                                          << "dialog set File = " << (folder / "set.avi").string()
                                          << "\ndialog ok\ncommand Save &As...\n";
    run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "strains.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    std::map<int, std::array<double, 2>> said;   // frame -> strains the window wrote
    {
        std::istringstream out(run.out);
        for (std::string line; std::getline(out, line);) {
            int frame = 0;
            double s1 = 0, dx = 0, dy = 0, s2 = 0;
            if (std::sscanf(line.c_str(), "output: %d\tStrain1 =\t%lf\t(%lf,%lf),\tStrain2 =\t%lf", &frame, &s1, &dx, &dy, &s2) == 5)
                said[frame] = {s1, s2};
        }
    }
    ASSERT_EQ(said.size(), 3u) << run.out;
    for (int k = 1; k < 4; ++k) {
        const std::array<double, 2> strains = Strains(tracked[0], tracked[k]);
        EXPECT_NEAR(said[k + 1][0], strains[0], 2e-6) << "frame " << k + 1;
        EXPECT_NEAR(said[k + 1][1], strains[1], 2e-6) << "frame " << k + 1;
        EXPECT_NEAR(said[k + 1][0], 0.03 * k, 0.02) << "frame " << k + 1;
        EXPECT_NEAR(said[k + 1][1], -0.02 * k, 0.02) << "frame " << k + 1;
    }
    // One frame an image, at the movie's default binning of 2.
    korvo::testing::ExpectVideo(folder / "set.avi", "mjpeg", kSide / 2, kSide / 2, 10, 4);

    // The recording's strain rates: a grid of nine points (25 pixels apart, a quarter of the
    // scale) tracked through the four times, the rates of its strains from the first time to
    // the last (30 minutes) stored with the grid's centre in every time's digitisation.
    std::ofstream(folder / "rates.txt") << "dialog set Time Directory 1 = " << (root / "T01").string()
                                        << "\ndialog set Time Directory2 = " << (root / "T04").string()
                                        << "\ndialog ok\ncommand Auto Compute Strain Rates\n";
    run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "rates.txt"), {}, 60);
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    const Positions first = DigitisedPoints(root / "T01" / "ObjectDataStrain2" / "Embryo_T000_P013.0000.O");
    const Positions last = DigitisedPoints(root / "T04" / "ObjectDataStrain2" / "Embryo_T000_P013.0030.O");
    ASSERT_EQ(first.size(), 9u);
    ASSERT_EQ(last.size(), 9u);
    EXPECT_EQ(first.at(1), std::make_pair(125.0, 125.0));
    EXPECT_EQ(first.at(5), std::make_pair(150.0, 150.0));
    // Offsets from the centre point 5, the strains of the rest as above.
    Positions from{{0, first.at(5)}}, to{{0, last.at(5)}};
    for (int id : {1, 2, 3, 4, 6, 7, 8, 9}) {
        from[id] = first.at(id);
        to[id] = last.at(id);
    }
    const std::array<double, 2> strains = Strains(from, to);
    for (int t = 1; t <= 4; ++t) {
        const fs::path file = root / ("T0" + std::to_string(t)) / "ObjectDataStrain2" /
                              ("Embryo_T000_P013.00" + std::to_string(t - 1) + "0.O");
        const std::string text = ReadAll(file);
        const std::size_t centre = text.find("  5  1  ");
        ASSERT_NE(centre, std::string::npos) << text;
        std::istringstream values(text.substr(centre + 8));
        double rate1 = 0, rate2 = 0;
        values >> rate1 >> rate2;
        EXPECT_NEAR(rate1, strains[0] / 30 * 60 * 100, 1e-3) << file;
        EXPECT_NEAR(rate2, strains[1] / 30 * 60 * 100, 1e-3) << file;
        // The true rates are 18 and -12 % an hour.
        EXPECT_NEAR(rate1, 18, 6) << file;
        EXPECT_NEAR(rate2, -12, 4) << file;
    }
}

}  // namespace
