#pragma once

#include <string>
#include <vector>

class CSearchParam;

// The tracking options carried to the mesh tool's tracking job. Only the first four fields
// reach the control file (flag B before flag A); the last two are the tool's own.
struct TrackerOpts {
    unsigned char m_flagA = 0;
    unsigned char m_flagB = 0;
    double m_threshold = 0.0;
    int m_size = 0;
    int m_extra1 = 0;
    int m_extra2 = 0;
};

// Writes the control files of the outside mesh tool Peltra: a "Tracking" job or one of the
// "Post" jobs on its 3-D model files. Each writer writes the whole file to a temporary name
// beside it and renames it over the control path, so the tool never reads a half-written job.
// Each returns 1 when the file is written, 0 when it could not be (LastError names the file
// and why); callers start no tool then.
class PeltraIO {
public:
    PeltraIO();
    virtual ~PeltraIO();

    double m_version = 1.0;

    int WriteTrackingFile(std::string controlPath, const std::vector<std::string>& imagePaths,
                          const std::vector<std::string>& objectDataPaths, const std::vector<int>& pointIds,
                          const CSearchParam& search, const TrackerOpts& options, bool trackRelativeToFirst,
                          bool notUseExistingLocations, std::string outputFolder);
    int WriteRemoveCloseNodesFile(std::string controlPath, std::string input3D, double distance, std::string offOutput,
                                  std::string output3D);
    int WriteGenerateMeshFile(std::string controlPath, std::string input3D, std::string offOutput, std::string output3D);
    int WriteVRMLFile(std::string controlPath, std::string input3D, std::string featureGridFile, std::string vrmlOutput);
    int WriteInterpolateFeatureGridFile(std::string controlPath, std::string input3D, std::string featureGridFile);
    int WriteRefineEdgesFile(std::string controlPath, std::string input3D, std::string imageFolder,
                             std::string objectDataFolder, const std::vector<int>& firstIds,
                             const std::vector<int>& secondIds);
    int WriteReconstructPointsFile(std::string controlPath, std::string input3D, std::string offOutput,
                                   std::string imageFolder, std::string objectDataFolder,
                                   const std::vector<int>& pointIds);

    // Why the last writer returned 0 ("" after a success).
    const std::string& LastError() const { return m_lastError; }

    // A real as the control files carry it: at most six significant digits, no trailing
    // zeros (12.0 gives "12", 0.85 "0.85").
    static std::string Real(double value);

private:
    std::string Header(const char* process) const;
    int Write(const std::string& path, const std::string& text);
    std::string m_lastError;
};
