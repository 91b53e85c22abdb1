#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <string>

class CMekonData;

// Builds the three-dimensional Voronoi diagram of a point cloud into an engine model through
// qhull: one Cell3D per input point (id and centroid node id = the point's index), a node at
// every point and at every finite Voronoi vertex (id n + the vertex's Voronoi number), one
// CSFace3DA per bounded Voronoi ridge with its closed ring of CSEdge3DA edges, and a centre
// node per face. A ridge is built once, from the point with the smaller index, so a face's
// first cell always has the smaller id. qhull's printed output is discarded; its error text
// goes to the engine log.
class CQhullVoronoi {
public:
    CQhullVoronoi() = default;

    // `points` holds x, y, z of n points. True when qhull succeeded and the model was built
    // and qhull left no memory behind; false when qhull refused the points (the model is then
    // not touched; LastError says why).
    bool Run(int n, const double* points, CMekonData& model);
    const std::string& LastError() const { return m_LastError; }
    // True when the last Run failed for want of memory (qhull's own, or the model's).
    bool OutOfMemory() const { return m_OutOfMemory; }
    // Told how far the building of the cells has come (in tenths of the sites), when set.
    std::function<void(const std::string&)> m_Progress;
    // True when the last Run built the model, also when qhull then kept some memory (Run is
    // false then, and the model complete).
    bool Built() const { return m_Built; }

    // Order-independent key of the edge between two node ids.
    static std::int64_t EdgeKey(int a, int b);

    // The qhull command line of every run, for points in their own units: Voronoi corners
    // within the merge radius of each other are merged, kMergeRadius in the points' units.
    static constexpr const char* kCommand = "qhull v Qbb Fv p FN C-1e-6";
    static constexpr double kMergeRadius = 1e-6;
    // The command actually given to qhull, which sees the points moved to the origin and
    // scaled to a half-extent of 1 (`halfExtent` in the points' units): the merge radius
    // scaled alike, so it stays kMergeRadius in the points' units, but never more than
    // kMergeRadius of kReferenceHalfExtent, so that a cloud of any size merges no more of its
    // corners than the same cloud in a unit a hundred times smaller (a tissue in metres, a cloud
    // a unit across, keeps the corners it has in centimetres).
    static std::string CommandFor(double halfExtent);
    static constexpr double kReferenceHalfExtent = 100.0;

private:
    struct Impl;
    friend struct Impl;

    int m_Dimension = 3;
    CMekonData* m_pModel = nullptr;   // borrowed, during Run
    std::unordered_map<std::int64_t, int> m_EdgeKeys;   // node-pair key -> edge id
    std::string m_LastError;
    bool m_Built = false;
    bool m_OutOfMemory = false;
};
