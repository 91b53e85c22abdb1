// korvo-voronoi3d POINTS OUT
// Grows a three-dimensional tissue of polyhedral cells from the forming points in POINTS
// (one "x y z [ID n [volume v]]" per line) and writes it, ready to run, to OUT cut at the
// first "." of its file name plus ".txt", saying so on standard error when that is not OUT
// itself; the file written is printed on standard output, and that alone: what the engine
// logs while the tissue is built goes to standard error. A folder, a name with nothing before
// its first ".", or a name whose model would replace POINTS, or a file there already under the
// cut name when it is not OUT itself, is refused with exit status 2.
// The lengths the cell control was given in place of its defaults, from the tissue's mean edge
// length, are said on standard error. Exit status 1 when nothing was written. What the user
// must know of a tissue that was written (look-up lists that overflow, say) is a warning on
// standard error; the exit status stays 0. A tissue of 5,000 forming points or more tells
// each stage of its making on standard error as it begins; one that finds no memory says so,
// for the number of forming points given.

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include <unistd.h>

#include "engine/model/MessageLog.h"
#include "meshgen/CVoronoi3D.h"

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]).rfind('-', 0) == 0) {
        std::fprintf(stderr,
                     "usage: korvo-voronoi3d POINTS OUT\n"
                     "  Writes the 3-D Voronoi tissue of the forming points in POINTS to the model file OUT.\n");
        return argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help") ? 0 : 2;
    }
    const std::string output = argv[2];
    std::string why;
    const std::string file = CVoronoi3D::ModelFileFor(output, why);
    if (file.empty()) {
        std::fprintf(stderr, "korvo-voronoi3d: %s\n", why.c_str());
        return 2;
    }
    // "points.model.txt" is written as "points.txt": the forming points would be lost.
    std::error_code ec;
    if (std::filesystem::equivalent(file, argv[1], ec)) {
        std::fprintf(stderr,
                     "korvo-voronoi3d: the model would be written to %s (the output name cut at its first \".\", plus "
                     "\".txt\"), which is the points file %s itself; name another output. Nothing was written.\n",
                     file.c_str(), argv[1]);
        return 2;
    }
    // A file the user did not name is never replaced: "keep.run1.txt" is written as "keep.txt".
    if (file != output && std::filesystem::exists(file, ec)) {
        std::fprintf(stderr,
                     "korvo-voronoi3d: the model would be written to %s (the output name cut at its first \".\", plus "
                     "\".txt\"), which is there already; remove it, or name the output %s. Nothing was written.\n",
                     file.c_str(), file.c_str());
        return 2;
    }
    Voronoi3DParameters settings;
    settings.CustomSpacingFile = argv[1];
    settings.OutputFile = output;
    CVoronoi3D generator;
    // A large tissue takes minutes: each stage is told on standard error as it begins.
    generator.m_Progress = [](const std::string& text) {
        std::fprintf(stderr, "korvo-voronoi3d: %s\n", text.c_str());
        std::fflush(stderr);
    };
    double mean = 0.0, sd = 0.0, lo = 0.0, hi = 0.0;
    // Standard output holds only the name of the file written, which a script reads: the
    // engine's log lines (qhull's words, say), which it writes to standard output, go to
    // standard error while the tissue is built.
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    if (savedOut >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
    bool generated = false;
    std::string failure;
    try {
        generated = generator.Generate(settings, mean, sd, lo, hi);
        if (!generated) failure = generator.LastError();
    } catch (const std::bad_alloc&) {
        failure = "no memory to make the tissue; nothing was written";
    }
    std::fflush(stdout);
    if (savedOut >= 0) {
        ::dup2(savedOut, STDOUT_FILENO);
        ::close(savedOut);
    }
    if (!generated) {
        std::fprintf(stderr, "korvo-voronoi3d: %s\n", failure.c_str());
        return 1;
    }
    if (generator.WrittenFile() != output)
        std::fprintf(stderr, "korvo-voronoi3d: the model was written to %s (the output name cut at its first \".\", "
                             "plus \".txt\")\n",
                     generator.WrittenFile().c_str());
    // The control's lengths are not its defaults: the user reading the model file is told why.
    if (const auto& l = generator.Lengths(); l.meanEdge > 0.0)
        std::fprintf(stderr,
                     "korvo-voronoi3d: the cell control \"ECCell3D1\" exchanges an edge shorter than %.6g and gives "
                     "new edges %.6g: %.2g and %.2g of the tissue's mean edge length %.6g, in place of the fixed %g "
                     "and %g, so that its exchanges follow the cells' own size\n",
                     l.exchange, l.newEdge, l.exchange / l.meanEdge, l.newEdge / l.meanEdge, l.meanEdge,
                     l.defaultExchange, l.defaultNewEdge);
    for (const std::string& note : generator.Notes()) std::fprintf(stderr, "korvo-voronoi3d: %s\n", note.c_str());
    for (const std::string& warning : generator.Warnings())
        std::fprintf(stderr, "korvo-voronoi3d: warning: %s\n", warning.c_str());
    std::printf("%s\n", generator.WrittenFile().c_str());
    return 0;
}
