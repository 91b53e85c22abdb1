#pragma once

#include <functional>
#include <memory>
#include <string>

#include "conversion/PixelEdgeExtraction.h"

class Image;
class objectdata;
class CMekonData;

namespace korvo {
class Prompts;
}

// Turns a segmented label image (every pixel the label of its cell) into a two-dimensional
// model of Cell2D cells: each label becomes the cell whose id is the label, each boundary
// between two cells an edge between junction nodes with the boundary's shape as shape
// points, and the region of the top-left pixel's label the outside (10000001).
//
// Coordinates: the image has y growing downwards, the model upwards, so a pixel position
// (x, y) becomes the model point (x, -y). Nodes are numbered 1, 2, ... and edges 2, 3, ... in
// the order the boundaries' keys come (see PixEdgeKey).
//
// Made on the stack for one conversion; the image, digitisation and model slot are the
// caller's and only borrowed.
class CWatershedToModel {
public:
    static constexpr int kOutside = 10000001;

    CWatershedToModel() = default;
    CWatershedToModel(const CWatershedToModel&) = delete;
    CWatershedToModel& operator=(const CWatershedToModel&) = delete;
    virtual ~CWatershedToModel();

    // Returned by ConvertToModel when the progress asked it to stop (no message).
    static constexpr int kCancelled = -2;
    // What the model costs in memory, from the peaks of converted models once repaired and
    // written: each resampled shape point is held a few times over (polyline, edge, the
    // repair's copy), and each node of the repaired model (with its edge, cell-list entries and
    // the text of its file, read back) took about 1.5 kB; 2 kB leaves a margin.
    static constexpr double kBytesPerShapePoint = 64.0;
    static constexpr double kBytesPerNode = 2000.0;

    // Where refusals are shown (borrowed); null: the application's prompts.
    void SetPrompts(korvo::Prompts* prompts) { m_pPrompts = prompts; }
    // Told how far ConvertToModel has come (0 to 1); an answer of false stops it (kCancelled,
    // the slot and digitisation as they were).
    void SetProgress(std::function<bool(double)> progress) { m_Progress = std::move(progress); }
    // The memory the conversion and the repair of its model may take, in bytes; by default
    // what the machine has free when the conversion starts.
    void SetMemoryLimit(double bytes) { m_MemoryLimit = bytes; }

    // The whole conversion: removes the digitisation's points, polygons and edges, cleans
    // isolated pixels out of the label image (in place), extracts the boundaries with
    // segments of at most `maxSegmentLength` chain steps (about two pixels each) and replaces
    // the model in `slot` by the new one, whose current time is `startTime` and which keeps
    // the old model's file name. 1 when done. Refused with a message, -1, and the slot and
    // digitisation left as they are: a colour image ("Only monochrome images supported"), a
    // length not above 0, an image with fewer than two labels (no boundary to convert), or a
    // length so small that its model would not fit in the memory limit, or would give one
    // boundary more than CPixEdge::kMaxSegments segments (the refusal names the field and the
    // smallest length that fits). Refused before any polyline is made.
    int ConvertToModel(Image* image, objectdata* digitisation, std::unique_ptr<CMekonData>& slot,
                       double maxSegmentLength, double startTime);

    // Removes the digitisation's points, polygons and edges (and what refers to them), as a
    // conversion does; its triplets and the rest stay.
    static void ClearDigitisation(objectdata& digitisation);

    // Every interior pixel that differs from its four neighbours takes the value of a
    // neighbour that occurs twice (right, then left, preferred), else that of the pixel below;
    // columns outer, rows inner, so later pixels see earlier changes. The one-pixel frame is
    // never changed. Needs the image of ConvertToModel (or SetImage).
    void RemoveIsolatedPixels();
    // The extraction step on the current image; -1 when the length is refused.
    int ExtractPixelEdges(double maxSegmentLength) { return m_Extraction.ExtractPixelEdges(maxSegmentLength); }
    // Builds the model from the extracted edges into the slot given to ConvertToModel (or
    // SetModelSlot), replacing its model. Returns 1, or kCancelled (the slot as it was) when
    // the progress asked to stop.
    int BuildModel(double startTime);

    void SetImage(Image* image);
    void SetModelSlot(std::unique_ptr<CMekonData>* slot) { m_pSlot = slot; }
    // The edge map and junction map; the stages can be run one by one through it.
    PixelEdgeExtraction& Extraction() { return m_Extraction; }
    const PixelEdgeExtraction& Extraction() const { return m_Extraction; }
    // The text of the last refusal; empty after a conversion that went through.
    const std::string& LastMessage() const { return m_LastMessage; }

private:
    int Refuse(const std::string& message);
    // The memory the model of the extracted (ordered) edges would take with that length, in
    // bytes, and the smallest length whose model fits in `limit` (0 when none does).
    double MemoryNeeded(double maxSegmentLength) const;
    double SmallestLengthWithin(double limit) const;
    // The refusal of a length, once the chains are ordered; empty when it goes.
    std::string LengthRefusal(double maxSegmentLength, double limit) const;

    Image* m_pImage = nullptr;
    objectdata* m_pDigitisation = nullptr;
    std::unique_ptr<CMekonData>* m_pSlot = nullptr;
    PixelEdgeExtraction m_Extraction;   // the edge map and the junction map
    korvo::Prompts* m_pPrompts = nullptr;
    std::string m_LastMessage;
    std::function<bool(double)> m_Progress;
    double m_MemoryLimit = -1.0;   // below 0: the machine's free memory
};

// The file name of a model converted from the label image at `imagePath`: its present name
// when that names a model file (ends in ".txt"), else the image's path up to its last "."
// followed by ".txt". A name of another kind (the export of a digitisation names its model
// after the ".O" file, without an extension) would put the repaired model where no model-file
// picker lists it.
std::string ConvertedModelFileName(const std::string& imagePath, const std::string& currentName);

// Shown for a maximum segment length that is not above 0.
inline constexpr const char* kSegmentLengthMessage = "The maximum segment length must be greater than 0.\n";
// Shown for a label image without a boundary between two labels.
inline constexpr const char* kSingleLabelMessage =
    "The label image holds a single label: there is no cell boundary to convert.\n";
