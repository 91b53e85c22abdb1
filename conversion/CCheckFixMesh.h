#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/DerivedNames.h"

class CMekonData;
class CSEdge2DA;

// The first edge (by id) of a model between each unordered pair of cells, looked up in
// constant time. Built once from a model and not kept in step with later edits: it answers
// what a scan of the model's edges in id order answered when it was built.
class CellPairEdgeIndex {
public:
    explicit CellPairEdgeIndex(const CMekonData& model);
    // The first edge with the same two cells as `edge`, in either order; 999888777 when none.
    int Find(const CSEdge2DA& edge) const;
    int Find(int cellA, int cellB) const;

private:
    std::unordered_map<std::uint64_t, int> m_FirstEdge;
};

// Repairs Cell2D models converted from label images and writes them out. Given the models of
// consecutive slices (or time points) of one tissue, every model takes the cell-edge-node
// topology of the first one while keeping its own node positions and edge shapes where the two
// correspond; coincident nodes are moved apart, shape points become real nodes and edges, a
// rectangular patch can be held by deformable-rectangle conditions, and every model is saved
// into a "MekonSlices" folder beside its model file. Time series become one-step runs with
// prescribed displacements (MeshToTraction) in a "Tractions" folder.
//
// Cells correspond across models through their ids (the labels), edges through their two cell
// ids, nodes through the edges. Made on the stack by each command; the models stay the caller's.
//
// File names: the "C1" that becomes "C4" (channel 1 to channel 4) is looked for in the file
// name only, never in the folders above it.
class CCheckFixMesh {
public:
    static constexpr int kNotFound = 999888777;
    static constexpr int kOutside = 10000001;
    // Results besides 1 (done) and -1 (empty list).
    static constexpr int kNotWritten = -2;   // a folder or a model file could not be written
    static constexpr int kRefused = -3;      // MeshToTraction: a time step of 0 or less
    static constexpr int kCancelled = -4;    // the progress asked to stop: nothing was written
    // Nodes and shape points closer than this (pixels, model units) count as one point: a
    // shape point that near the node before it makes no node of its own.
    static constexpr double kCoincident = 0.0001;

    CCheckFixMesh() = default;
    virtual ~CCheckFixMesh() = default;

    // Matches every model to the first (in list order), separates coincident nodes, splits the
    // edges at their shape points (only the edges towards the outside when `boundaryOnly`),
    // adds the rectangle conditions when `classify`, and writes every model into the folder
    // "MekonSlices" beside its file, under its file name with its first "C1" as "C4". The
    // first model's file name keeps that change in memory. 1; -1 for an empty list (nothing
    // done); kNotWritten when a folder or a file could not be written, or the model reader
    // would refuse the repaired model (LastError names the file and gives the reader's reason;
    // the file at the target stays as it was; the other models are still written, each through
    // a temporary file that is read back before it replaces the target). The models are named
    // as WrittenPaths names them, before anything is repaired: a model whose name is taken (by
    // another model of the call, or by one an earlier call of this object wrote) is refused,
    // LastError naming it, and nothing is written (kNotWritten).
    int CheckAndFixMeshes(std::vector<CMekonData*> models, bool boundaryOnly, bool classify);
    // Told how far CheckAndFixMeshes has come (0 to 1) while it splits the edges; an answer of
    // false stops it before anything is written: it returns kCancelled, the models half
    // repaired (the caller drops them).
    void SetProgress(std::function<bool(double)> progress) { m_Progress = std::move(progress); }

    // The file names of every model of the command when it repairs them one call at a time
    // (one image after the other): each call names its models among all of these, so two
    // images whose names differ only by "C1"/"C4" keep apart whatever their order.
    void SetCommandModels(std::vector<std::string> modelFileNames) { m_CommandModels = std::move(modelFileNames); }
    // Models that the next CheckAndFixMeshes repairs with the others (the first of its list is
    // the reference of every other's topology, and each passes its own on down the list) but
    // does not write: their earlier repaired files are kept.
    void SetNotWritten(std::vector<const CMekonData*> models) { m_NotWritten = std::move(models); }
    // Where the last CheckAndFixMeshes wrote its models, in the order of its list ("" for a
    // model it did not write: one without a file name, one refused or whose save failed, one
    // kept by SetNotWritten).
    const std::vector<std::string>& WrittenFiles() const { return m_WrittenFiles; }

    // Rebuilds B with A's topology: B's cells, edges and nodes become copies of A's, each node
    // at the position of its partner in B (the midpoint when it has two), each edge with the
    // shape points of its B counterpart (resampled to A's count when `resample`). Two cells
    // that meet along several separate stretches pair those stretches by place, one to one.
    // Parts of B without a counterpart in A are lost; parts of A without one keep A's
    // positions. B's conditions then name the rebuilt nodes that stand for the nodes they named
    // (their matches, or nodes at their positions). 1; 0 when a condition names a node that has
    // no such node (B is rebuilt all the same; CheckAndFixMeshes does not write it).
    int MatchSliceMeshes(CMekonData* A, CMekonData* B, bool resample);
    // Every edge shorter than 0.0001 moves its first end node one unit in x. 1.
    int SeparateCoincidentNodes(CMekonData* model);
    // Every edge's shape points become nodes joined by new edges (GroupID = the edge's id),
    // inserted into both cells' edge lists; with `boundaryOnly` only edges whose second cell
    // is the outside are split. A shape point on the node before it or on the edge's far end
    // makes no node (it would make an edge of no length). Every edge loses its shape points. 1.
    int SplitEdgesAtShapeNodes(CMekonData* model, bool boundaryOnly);
    // The first edge of the model (id order) with the same two cells as `edge`, in either
    // order; 999888777 when there is none.
    int FindEdgeWithSameCells(const CSEdge2DA* edge, const CMekonData* model) const;

    // Every model but the last becomes a one-step run moving its nodes to where the next model
    // has them, with the forces of those displacements as outputs, written into the folder
    // "Tractions" beside the first model. 1; -1 for an empty list; kRefused (nothing changed or
    // written) when a model's time is not after the one before; kNotWritten when a folder or
    // file could not be written.
    int MeshToTraction(std::vector<CMekonData*> models);
    // Prepares A from the pair (A, the next model B).
    void MeshPairToTraction(CMekonData* A, CMekonData* B);
    // The folder of digitisation files named by the runs' OutputVectorsToObjectData; empty
    // (the default): the folder "ObjectData" beside the first model of the series.
    void SetDigitisationFolder(const std::string& folder) { m_DigitisationFolder = folder; }
    // The digitisation path MeshPairToTraction gives a model of this file name.
    std::string DigitisationPathFor(const std::string& modelFileName) const;

    // Adds the conditions that hold a rectangular patch like a deformable rectangle: the sides
    // as "EdgeLeft", "EdgeRight", "EdgeTop", "EdgeBottom", the corners "Corner1" to "Corner4"
    // and the ties "4" and "5". A ragged outline, with a side of a single node, is no
    // rectangle: its lowest node is held in place ("Corner1") and the leftmost or rightmost
    // node, whichever lies farther across, in y ("Corner3"), and Messages() says so. 1; 0 when
    // a side has no node (nothing added; Messages() names the model).
    int ClassifyBoundary(CMekonData* model);
    bool IsNearMinX(double x, double y, const CMekonData* model) const;
    bool IsNearMaxX(double x, double y, const CMekonData* model) const;
    bool IsNearMaxY(double x, double y, const CMekonData* model) const;
    bool IsNearMinY(double x, double y, const CMekonData* model) const;

    // Removes the Cell2D cells whose edges do not close into one outline (a model file with
    // one is refused when read); their edges with other cells then face the outside. Cells
    // that lay in a hole of such a cell, meeting the outside nowhere, are held by nothing once
    // it goes and are removed with it. Each is named in Messages(), as left out of `ofWhat`.
    // Returns how many were removed.
    int LeaveOutOpenCells(CMekonData* model, const std::string& ofWhat = "the repaired model");

    // What the last call could not do, naming the file; empty after a call that went through.
    const std::string& LastError() const { return m_LastError; }
    // Warnings of the calls so far (a patch left without conditions, a condition name taken).
    const std::vector<std::string>& Messages() const { return m_Messages; }

    // "C1" to "C4" in the file-name part of a path (after its last separator), first one only.
    static std::string ReplaceC1InFileName(const std::string& path);
    // Where CheckAndFixMeshes writes a model of this file name: the folder "MekonSlices" beside
    // it, under its name with its first "C1" as "C4".
    static std::string WrittenPath(const std::string& modelFileName);
    // Where CheckAndFixMeshes writes the models of `names` repaired by a command whose models
    // are `all` (names among them): WrittenPath, except that a name whose "C1" would turn into
    // the name of another model of the command beside it (img_C1.txt beside img_C4.txt) keeps
    // its own name (MekonSlices/img_C1.txt), so that neither is written over the other.
    static std::vector<std::string> WrittenPaths(const std::vector<std::string>& names,
                                                 const std::vector<std::string>& all);

private:
    void Fail(const std::string& why);

    double m_BoundaryTolerance = 0.0001;
    // The models MatchSliceMeshes rebuilt but whose conditions could not follow their nodes,
    // with why: CheckAndFixMeshes writes none of them.
    std::map<const CMekonData*, std::string> m_Unwritable;
    std::string m_DigitisationFolder;
    std::string m_SeriesFolder;
    std::string m_LastError;
    std::vector<std::string> m_Messages;
    // The names of the files this object's calls wrote and of the models they read.
    DerivedNames m_Names;
    std::vector<std::string> m_CommandModels;
    std::vector<std::string> m_WrittenFiles;
    std::vector<const CMekonData*> m_NotWritten;
    std::function<bool(double)> m_Progress;
    bool m_Cancelled = false;
};

// What a user is told of a repaired model written at `path` without the rectangle conditions
// (its boundary not classified): nothing holds it in place, so a run of it stops at its first
// step on a singular system.
std::string UnheldModelNote(const std::string& path);
