// korvo-voronoi OUT [--seed N] [--cells N] [--spacing D] [--size L W] [--hex V] [--periodic] [--replace]
// Writes a two-dimensional Voronoi tissue, ready to run, to the model file OUT; a file there
// already is replaced only with --replace (exit status 2 otherwise). Without
// options the tissue of the default generator record (1000 x 1000, spacing 50, 200 cells,
// seed 2020, four straight sides). A periodic patch that cannot hold the cells asked for at
// the spacing gives the tissue of the points placed, saying so on standard error (exit 0).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "engine/io/ModelFileWriter.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/model/CMekonData.h"
#include "meshgen/CVoronoi2D.h"

namespace {

int Usage(const std::string& message)
{
    if (!message.empty()) std::fprintf(stderr, "korvo-voronoi: %s\n", message.c_str());
    std::fprintf(stderr,
                 "usage: korvo-voronoi OUT [--seed N] [--cells N] [--spacing D] [--size L W] [--hex V] [--periodic] "
                 "[--replace]\n"
                 "  Writes a two-dimensional Voronoi tissue to the model file OUT.\n"
                 "  --seed N      seed of the forming points (2020)\n"
                 "  --cells N     number of cells (200)\n"
                 "  --spacing D   smallest distance between forming points (50)\n"
                 "  --size L W    patch length and width (1000 1000)\n"
                 "  --periodic    a periodic patch of random points\n"
                 "  --hex V       a periodic patch from a hexagonal lattice jittered by up to V\n"
                 "  --replace     write over a file OUT that is there already\n");
    return 2;
}

bool Number(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end && end != text && *end == '\0';
}

// A whole number from `lowest` to the largest int (a double beyond an int has no int to become).
bool WholeInt(double v, double lowest)
{
    return v >= lowest && v <= 2147483647.0 && v == std::floor(v);
}

}  // namespace

int main(int argc, char** argv)
{
    Voronoi2DParameters p;
    std::string out;
    bool replace = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        auto next = [&](double& v) { return a + 1 < argc && Number(argv[++a], v); };
        double v = 0.0, w = 0.0;
        if (arg == "--seed") {
            if (!next(v) || !WholeInt(v, -2147483648.0))
                return Usage("--seed needs a whole number from -2147483648 to 2147483647");
            p.SetSeed(static_cast<int>(v));
        } else if (arg == "--cells") {
            if (!next(v) || !WholeInt(v, 1.0)) return Usage("--cells needs a whole number from 1 to 2147483647");
            p.SetNumberOfCells(static_cast<int>(v));
        } else if (arg == "--spacing") {
            if (!next(v)) return Usage("--spacing needs a number");
            p.SetSpacing(v);
        } else if (arg == "--size") {
            if (!next(v) || !next(w)) return Usage("--size needs two numbers");
            p.SetLength(v);
            p.SetWidth(w);
        } else if (arg == "--periodic") {
            // As the window's "Periodic Mesh" and "Hex Mesh" do: a periodic patch has no
            // straight side, and the record written with the tissue says so.
            p.Periodic = true;
            p.SetAllSidesFree();
        } else if (arg == "--hex") {
            if (!next(v)) return Usage("--hex needs the jitter, a number");
            p.SetHexMesh(true);
            p.SetAllSidesFree();
            p.HexRandomVariation = v;
        } else if (arg == "--replace") {
            replace = true;
        } else if (arg == "-h" || arg == "--help") {
            Usage("");
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option '" + arg + "'");
        } else if (out.empty()) {
            out = arg;
        } else {
            return Usage("only one output file can be written");
        }
    }
    if (out.empty()) return Usage("no output file given");
    // An earlier tissue (perhaps edited or run since) is replaced only when asked.
    std::error_code ec;
    if (!replace && std::filesystem::exists(std::filesystem::symlink_status(out, ec)) && !ec) {
        std::fprintf(stderr,
                     "korvo-voronoi: %s is there already; name another output, or add --replace to write over it. "
                     "Nothing was written.\n",
                     out.c_str());
        return 2;
    }
    // Settings that cannot give a tissue are refused before anything is drawn, naming the
    // field and the option that sets it.
    if (std::string why = CVoronoi2D::CheckParameters(p); !why.empty()) {
        for (const auto& [label, option] : {std::pair{"Length", "--size"}, std::pair{"Width", "--size"},
                                            std::pair{"Minimum spacing between forming points", "--spacing"},
                                            std::pair{"Number of Cells To Generate", "--cells"},
                                            std::pair{"Random Variation on Hex Forming Point Locs", "--hex"}})
            if (why.rfind(label, 0) == 0) {
                why.insert(std::string(label).size(), std::string(" (") + option + ")");
                break;
            }
        std::fprintf(stderr, "korvo-voronoi: %s\n", why.c_str());
        return 2;
    }

    CMekonData model("Generate");
    CVoronoi2D generator(p, &model, false);
    if (generator.Generate() != 1) {
        std::fprintf(stderr, "korvo-voronoi: %s\n", generator.LastError().c_str());
        return 1;
    }
    // Written without the engine's log, which would say a failure a second time on standard
    // output.
    std::string error;
    if (WriteLoadableModelFile(model, out, false, &error) != 1) {
        std::fprintf(stderr, "korvo-voronoi: %s\n", error.empty() ? ("the model could not be written to " + out).c_str() : error.c_str());
        return 1;
    }
    // A periodic patch that holds fewer points than asked for gives the tissue of the points
    // placed: said before the count, which is then not the one asked for.
    if (!generator.Shortfall().empty()) std::fprintf(stderr, "korvo-voronoi: %s\n", generator.Shortfall().c_str());
    std::fprintf(stderr, "korvo-voronoi: %d cells written to %s\n", model.CountCells(false, false, ""), out.c_str());
    return 0;
}
