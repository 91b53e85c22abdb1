#pragma once

#include <string>
#include <vector>

class CMekonData;

// Every shape point of every edge becomes a node: the edge is cut at its shape points in
// order from its first node, so the pieces follow the boundary the shape points traced.
void SplitEdgesAtShapeNodes(CMekonData& model);

// Leaves out of a mesh made of a label image the cells whose edges do not close into one
// outline (a model file holding one is refused when read: four labels meeting at a point can
// leave a boundary without its second end), and the cells only they held, as the repair of a
// converted model does: the rest of the image is meshed. Returns what was left out, one line
// each naming the model's file.
std::vector<std::string> LeaveOutOpenMeshCells(CMekonData& model);

namespace korvo {
class Prompts;
}

// The folder a conversion writes its model into, made with the levels above it that are not
// there yet. Unless Keep() is called once the model is written, the levels it made are
// removed again when it goes, those still empty: a refused conversion leaves no empty folder.
class MadeModelFolder {
public:
    explicit MadeModelFolder(const std::string& folder);
    ~MadeModelFolder();
    MadeModelFolder(const MadeModelFolder&) = delete;
    MadeModelFolder& operator=(const MadeModelFolder&) = delete;
    // Whether the folder is there now; `why` the cause when it could not be made.
    bool Made(std::string& why) const;
    void Keep() { m_made.clear(); }

private:
    std::string m_folder;
    std::vector<std::string> m_made;   // the levels made here, deepest first
    std::string m_error;
};

// What CreateEquilibraMeshes did.
inline constexpr int kMeshesWritten = 1;
inline constexpr int kMeshesSingleValue = -1;   // the label image holds fewer than two values
inline constexpr int kMeshesRefused = -2;       // fewer than 2 nodes per edge
inline constexpr int kMeshesUnreadable = -3;    // the image could not be loaded or labelled
inline constexpr int kMeshesNotWritten = -4;    // the conversion, the folder or a model file failed

// The cell model of one segmented image file, saved twice for the batch meshes of a folder of
// segmented images: once in the "Meshes" folder beside the image and once beside the image,
// both named after the image up to and including its last "." followed by "txt".
//
// An outline image (outline true) is labelled first (CWatershedAlg::LabelRegions); a label
// image is used as it is, and "_C6" (the segment channel) in its file name becomes "_C2" (the
// membrane channel). The typical cell radius of the labels divided by (nodes per edge - 1) is
// the maximum segment length of the conversion (CWatershedToModel::ConvertToModel); the shape
// points of every edge then become nodes, so each cell side carries about `nodesPerEdge`
// nodes. The model files hold the mesh without computed output values.
//
// Returns kMeshesWritten, or one of the failures above with `error` saying why (naming the
// file); what the conversion said of the image and the cells left out of its mesh
// (LeaveOutOpenMeshCells) are added to `leftOut`, naming the image. On a failure nothing is
// written (a "Meshes" folder made for it is removed again). A model file is replaced only once
// written whole. With `writeBeside` false only the copy in "Meshes" is written: the file beside
// the image (the model its image set opens with) is kept.
int CreateEquilibraMeshes(const std::string& path, int nodesPerEdge, bool outline, std::string* error = nullptr,
                          bool writeBeside = true, std::vector<std::string>* leftOut = nullptr);

// The model file CreateEquilibraMeshes writes beside the image of `path`.
std::string EquilibraModelBeside(const std::string& path, bool outline);
