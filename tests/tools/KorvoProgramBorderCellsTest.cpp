#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ToolRun.h"

// Tissues made by the converters, run on the user's path: a run retypes the "Normal" cells on
// the tissue's boundary "Border2", and the cell control every converter writes lists that type
// with the rows of "Normal", so those cells keep pulling and the run has nothing to warn of.

namespace {

using namespace korvoprogram;

// An uncompressed grey TIFF of 8 bits per pixel, one strip: `rows` x `columns` square cells of
// 20 pixels (labels 2, 3, ...) inside a 10-pixel frame of the outside (label 1).
void WriteLabelImage(const fs::path& path, int rows, int columns) {
    const int width = columns * 20 + 20, height = rows * 20 + 20;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 1);
    for (int y = 10; y < height - 10; ++y)
        for (int x = 10; x < width - 10; ++x)
            pixels[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint8_t>(2 + (y - 10) / 20 * columns + (x - 10) / 20);
    std::string file = std::string("II*\0", 4);
    auto u16 = [&file](unsigned v) {
        file.push_back(static_cast<char>(v & 0xFF));
        file.push_back(static_cast<char>(v >> 8 & 0xFF));
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const unsigned entries = 9, ifd = 8, data = ifd + 2 + entries * 12 + 4;
    u32(ifd);
    u16(entries);
    auto entry = [&](unsigned tag, unsigned type, unsigned value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    entry(256, 4, static_cast<unsigned>(width));
    entry(257, 4, static_cast<unsigned>(height));
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, data);
    entry(277, 3, 1);
    entry(278, 4, static_cast<unsigned>(height));
    entry(279, 4, static_cast<unsigned>(width * height));
    u32(0);
    file.append(pixels.begin(), pixels.end());
    std::ofstream(path, std::ios::binary) << file;
}

}  // namespace

TEST(KorvoProgramBorderCells, ConvertedTissuesKeepTheTensionOfTheirBorderCells) {
    struct Case {
        const char* what;
        std::string script;    // after the label image "labelsW.tif" is opened
        const char* written;   // the model the conversion writes, in the test's folder
    };
    const Case cases[] = {
        {"label image to Cell2D", "dialog ok\ncommand Convert Watershed To Cell2D\n", "MekonSlices/labelsW.txt"},
        // Three cells in a row of squares of side 0.01 (the coordinates are taken times 1000).
        {"coordinate and face files to Cell2D",
         "dialog set Select Input Folder = {folder}/xy\ndialog set XY Coordinate File Extension = xy\n"
         "dialog set Face File Extension = face\ndialog set Tonus = 10\ndialog ok\n"
         "command Convert XY + Face Files to Cell2D\n",
         "xy/cells_Mekon.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Folder folder("border_cells");
        WriteLabelImage(folder / "labelsW.tif", 2, 3);
        fs::create_directories(folder / "xy");
        std::ofstream(folder / "xy" / "cells.xy") << "0 0\n0.01 0\n0.02 0\n0.03 0\n0 0.01\n0.01 0.01\n0.02 0.01\n0.03 0.01\n";
        std::ofstream(folder / "xy" / "cells.face") << "1 2 6 5\n2 3 7 6\n3 4 8 7\n";
        std::string script = c.script;
        for (std::size_t at; (at = script.find("{folder}")) != std::string::npos;)
            script.replace(at, 8, folder.Path().string());
        const fs::path model = folder / c.written;
        std::ofstream(folder / "steps.txt") << script << "expect file " << model.string() << "\n";
        const KorvoRun made =
            RunKorvoIn(folder.Path(), Quoted(folder / "labelsW.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(made.status, 0) << Said(folder.Path());

        const enginetest::TempDir run;
        fs::copy_file(model, run / "model.txt");
        const tooltest::Result r = tooltest::RunMekon(run, tooltest::Quoted(run / "model.txt") + " --steps 3");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("taken as 0"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    }
}
