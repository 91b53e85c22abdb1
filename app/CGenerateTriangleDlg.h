#pragma once

#include <functional>
#include <string>
#include <vector>

#include "meshgen/Mesh2D.h"

class CMekonData;
class CKorvoDoc;
struct CommandContext;
class DialogHost;

namespace korvo {
class Profile;
}

// "Generate Triangle Elements": a boundary outline (with optional interior points and hole
// outlines) from text files, meshed by the outside triangle mesher into an engine model of
// three-node Tri elements of one elastic material, fixed at node 1.
struct CGenerateTriangleDlg {
    static constexpr const char* kTitle = "Generate Triangle Elements";
    static constexpr const char* kInfo =
        "Wraps a two-dimensional quality mesh generator and Delaunay triangulator.\n"
        "Inputs:  A list of X Y points defining the boundary of the shape you would like to mesh\n"
        "A list of user-specified X Y interior points (optional)\n"
        "Outputs:  Triangle: poly (boundary), node and element files";
    static constexpr const char* kBoundaryLabel = "Boundary Points";
    static constexpr const char* kInteriorLabel = "Interior Points (Optional)";
    static constexpr const char* kHoleLabel = "Hole Boundary Points (Optional)";
    static constexpr const char* kAreaLabel = "Maximum Triangle Area";
    static constexpr const char* kAngleLabel = "Minimum Angle (degrees)";
    static constexpr const char* kNoBoundary = "Boundary points file must be selected";
    // Shown in the dialog and written to the output window with each model made: node 1 is
    // the only node held, in x and y, so the mesh may still turn about it and the step's
    // system is singular from the first step.
    static constexpr const char* kHoldNote =
        "The model holds node 1 only (its x and y fixed): the mesh can still turn about it, so a run "
        "stops at step 0 on a singular matrix. Add a node condition that also holds node 2 (the "
        "second boundary point) across the line from node 1 to it (its y when the two lie along x) "
        "and the run goes.";
    // The mesher program looked for beside korvo, on PATH, or as the profile names it.
    static constexpr const char* kMesherName = "korvo-triangle";
    static constexpr const char* kProfileSection = "Mesh Tools";
    static constexpr const char* kProfileKey = "Triangle Mesher";

    std::string m_BoundaryFile;
    std::string m_InteriorFile;
    std::string m_HoleFile;
    float m_MaxArea = 1000.0f;
    float m_MinAngle = 24.0f;

    // What Generate read and what the mesher gave back.
    Mesh2D::Points m_Boundary, m_Interior;
    Mesh2D::Holes m_Holes;
    Mesh2D::Points m_Vertices;
    std::vector<NTri> m_Triangles;
    // Where the last reading of the files stopped early or left a number out, naming file and line.
    std::vector<std::string> m_ReadNotes;

    // "" when the values can be used; otherwise what is wrong, naming the field.
    std::string Validate() const;

    // x y pairs (any white space) appended to the list, up to the end of the file or the
    // first word that is not a number; an unpaired last number is dropped (either said in
    // `notes`, naming file and line). False, with the list untouched, when the file cannot be
    // opened (`error` empty) or holds a number that is not finite ("nan", "inf", 1e999:
    // `error` names the file and line).
    static bool ReadPointsFile(const std::string& path, Mesh2D::Points& points, std::string& error,
                               std::vector<std::string>* notes = nullptr);
    // The same pairs, a word "*" ending each hole; a hole with no point is dropped, the last
    // hole needs no "*", and a hole written closed (its first point again at its end) is
    // taken once. False as for ReadPointsFile, the holes untouched.
    static bool ReadHolesFile(const std::string& path, Mesh2D::Holes& holes, std::string& error,
                              std::vector<std::string>* notes = nullptr);

    // Reads the three files into fresh lists (never appending to what an earlier press
    // read); a boundary written closed is taken once. False with `error` naming the file
    // when one cannot be opened or read, or the boundary holds fewer than three points.
    bool ReadInputs(std::string& error);
    // The exchange folder: the boundary file's folder.
    std::string ExchangeFolder() const;
    // The mesher: the profile's choice when it names a program, else korvo-triangle beside
    // the running program, else on PATH; never from the current folder. "" when none.
    static std::string FindMesher(const korvo::Profile* profile);
    // Fills `model` (a new, empty model) from the vertices and triangles.
    void BuildModel(CMekonData& model) const;
};

// "Generate Triangle Mesh": the dialog, the mesher off the window's thread under a progress
// window with Cancel, then the model in the current image entry (one is made when the
// document has none). Any failure is told and the old model kept. True when a model was made.
bool GenerateTriangleMesh(CommandContext& context);
