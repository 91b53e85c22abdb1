// The control files of the mesh tool's jobs.

#include "batch/PeltraIO.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "digitizing/CTemplate.h"
#include "platform/ReplaceFile.h"

// Turns each job's arguments into the text of a control file and saves it. A writer builds the
// whole text in memory, starting from Header with the process word "Tracking" or "Post", adding
// tab-separated key lines, and hands it to Write in its last step. Write does the only disk access
// and sets the error text that LastError returns. The writers share just that text and m_version,
// so they can be called in any order.
PeltraIO::PeltraIO() = default;
PeltraIO::~PeltraIO() = default;

// A default stream switches to exponent form for large or tiny values: 1234567 gives
// "1.23457e+06".
std::string PeltraIO::Real(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Leaves the text just after BEGIN_CONTROLS, so whatever a writer appends lands inside the
// controls. The version is read at each call: 1.0 is written as "1".
std::string PeltraIO::Header(const char* process) const {
    return "BEGIN_FILE\n\tVersion\t" + Real(m_version) + "\n\tProcess\t" + process +
           "\n\nBEGIN_BLOCK\n\nBEGIN_CONTROLS\n";
}

int PeltraIO::Write(const std::string& path, const std::string& text) {
    // Cleared first, so a success does not leave an earlier failure's message behind.
    m_lastError.clear();
    const korvo::WriteFileResult written = korvo::WriteFileReplacing(path, text);
    if (!written) {
        m_lastError = "The control file cannot be written: " + written.message + ".";
        return 0;
    }
    return 1;
}

namespace {

// An empty value still leaves the tab after the key.
std::string Line(const char* key, const std::string& value) { return std::string(key) + "\t" + value + "\n"; }

}  // namespace

int PeltraIO::WriteTrackingFile(std::string controlPath, const std::vector<std::string>& imagePaths,
                                const std::vector<std::string>& objectDataPaths, const std::vector<int>& pointIds,
                                const CSearchParam& search, const TrackerOpts& options, bool trackRelativeToFirst,
                                bool notUseExistingLocations, std::string outputFolder) {
    std::string text = Header("Tracking");
    // Images and data files pair by index. An image without a data path gets an empty last field,
    // and surplus data paths are ignored.
    for (std::size_t k = 0; k < imagePaths.size(); ++k)
        text += "ImageObjectList\t" + imagePaths[k] + "\t" + (k < objectDataPaths.size() ? objectDataPaths[k] : "") + "\n";
    // Ids 3 and 7 give "Points 3 7"; an empty list leaves the bare word.
    text += "Points";
    for (int id : pointIds) text += " " + std::to_string(id);
    text += "\n";
    // Appends to text by reference, so the order of the calls is the order of the lines.
    auto region = [&](const char* key, const CTemplate& t, int step) {
        text += std::string(key) + "\t" + Real(t.m_u.x) + "\t" + Real(t.m_u.y) + "\t" + Real(t.m_v.x) + "\t" +
                Real(t.m_v.y) + "\t" + std::to_string(step) + "\n";
    };
    region("SearchRegion", search.m_search, search.m_searchStep);
    region("SourceRegion", search.m_source, search.m_templateStep);
    // A throw here comes before Write, so the control file on disk and LastError stay as they
    // were.
    const Matrix2 f = search.GetMatrix();   // throws for a matrix smaller than 2 x 2
    text += "F\t" + Real(f(0, 0)) + "\t" + Real(f(0, 1)) + "\t" + Real(f(1, 0)) + "\t" + Real(f(1, 1)) + "\n";
    // Any nonzero flag is written as 1.
    text += "TrackerOpts\t" + std::to_string(options.m_flagB ? 1 : 0) + "\t" + std::to_string(options.m_flagA ? 1 : 0) +
            "\t" + Real(options.m_threshold) + "\t" + std::to_string(options.m_size) + "\n";
    text += Line("TrackRelativeToFirst", trackRelativeToFirst ? "1" : "0");
    text += Line("NotUseExistingLocs", notUseExistingLocations ? "1" : "0");
    text += Line("Output", outputFolder);
    return Write(controlPath, text);
}

// The Post writers end with an extra empty line, which the tracking file does not have.
int PeltraIO::WriteRemoveCloseNodesFile(std::string controlPath, std::string input3D, double distance,
                                        std::string offOutput, std::string output3D) {
    return Write(controlPath, Header("Post") + Line("Input", input3D) + Line("RemoveCloseNodes", Real(distance)) +
                                  Line("OutputOFF", offOutput) + Line("Output3D", output3D) + "\n");
}

// GenerateMesh takes no value, so its line is the key and a tab.
int PeltraIO::WriteGenerateMeshFile(std::string controlPath, std::string input3D, std::string offOutput,
                                    std::string output3D) {
    return Write(controlPath, Header("Post") + Line("Input", input3D) + Line("GenerateMesh", "") +
                                  Line("OutputOFF", offOutput) + Line("Output3D", output3D) + "\n");
}

// The one grid file serves both the grid and the selected vertices.
int PeltraIO::WriteVRMLFile(std::string controlPath, std::string input3D, std::string featureGridFile,
                            std::string vrmlOutput) {
    return Write(controlPath, Header("Post") + Line("Input", input3D) + Line("OutputVRML", vrmlOutput) +
                                  Line("ShowFeatureGrid", featureGridFile) +
                                  Line("ShowSelectedVertices", featureGridFile) + "\n");
}

int PeltraIO::WriteInterpolateFeatureGridFile(std::string controlPath, std::string input3D,
                                              std::string featureGridFile) {
    return Write(controlPath,
                 Header("Post") + Line("Input", input3D) + Line("InterpolateFeatureGrid", featureGridFile) + "\n");
}

int PeltraIO::WriteRefineEdgesFile(std::string controlPath, std::string input3D, std::string imageFolder,
                                   std::string objectDataFolder, const std::vector<int>& firstIds,
                                   const std::vector<int>& secondIds) {
    std::string edges = "RefineSelectedEdges";
    // Stops at the shorter list: 4, 5, 6 with 9, 8 gives "  Edge 4 9  Edge 5 8", and 6 is dropped.
    for (std::size_t k = 0; k < firstIds.size() && k < secondIds.size(); ++k)
        edges += "  Edge " + std::to_string(firstIds[k]) + " " + std::to_string(secondIds[k]);
    // Output3D repeats the input path, so the job's result is directed onto the model it reads.
    return Write(controlPath, Header("Post") + Line("Input", input3D) + Line("ObjectDirectory", objectDataFolder) +
                                  Line("ImageDirectory", imageFolder) + edges + "\n" + Line("Output3D", input3D) +
                                  "\n");
}

// Like the edge refinement it names input3D as its 3-D output too, but also asks for an OFF file.
int PeltraIO::WriteReconstructPointsFile(std::string controlPath, std::string input3D, std::string offOutput,
                                         std::string imageFolder, std::string objectDataFolder,
                                         const std::vector<int>& pointIds) {
    std::string points = "ReconstructPoints";
    // All ids go on the keyword's own line: 3 and 8 give "ReconstructPoints  ID 3  ID 8".
    for (int id : pointIds) points += "  ID " + std::to_string(id);
    return Write(controlPath, Header("Post") + Line("Input", input3D) + Line("ObjectDirectory", objectDataFolder) +
                                  Line("ImageDirectory", imageFolder) + points + "\n" + Line("Output3D", input3D) +
                                  Line("OutputOFF", offOutput) + "\n");
}
