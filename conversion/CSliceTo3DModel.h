#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "digitizing/ZTri.h"
#include "inference/InferForces3D.h"

class CImageEntry;
class CMekonData;

// What the last "Create Triplets" made, for the message that closes it.
struct TripletsOutcome {
    std::vector<std::pair<std::string, int>> written;   // digitisation files written, with their new triplets
    std::vector<std::string> failed;                     // files or slices not written, each with why
    std::string resultFile;                              // the inference's result file; empty when not written
    int tensions = 0;                                    // interfaces in the result file
    int undetermined = 0;                                // of them, tensions the junctions leave free
    std::string note;                                    // the inference's words on those
    // Whether the stack's cell ids name the same cells from slice to slice (as the grouping
    // across slices leaves them): of the cells whose id is also found in the next slice, those
    // whose cell of that id there lies over them (centroids nearer than the larger cell's
    // radius of equal area).
    int idsShared = 0;
    int idsFollowed = 0;
    int slicesWithCells = 0;   // slices whose model holds a cell outline
    bool refusedAtStart = false;   // the result file's name cannot be written: nothing was done
    int notFollowed = 0;           // junctions of the slices that could not be followed, told a slice each
    bool IdsGrouped() const { return idsShared > 0 && idsFollowed >= 0.9 * idsShared; }
};

// Told how far "Create Triplets" is: the fraction (0 to 1) of its work done and what it is
// doing ("Solving the tensions" for the inference, which takes the last 70 %).
using TripletsProgress = std::function<void(double fraction, const std::string& stage)>;

// Turns a stack of slice images, each with a two-dimensional cell model, into
// three-dimensional results. For now it holds the fit of a triple-junction line through the
// slices, which the triplet table uses; it reads none of the object's fields.
class CSliceTo3DModel {
public:
    CSliceTo3DModel() = default;
    virtual ~CSliceTo3DModel() = default;

    // `slices`: the entries of one triplet by ascending z-stack. With more than one entry,
    // vector 0's z becomes zStack x zScale and a curve is fitted through the centres (a natural
    // cubic spline over the parameters 0 .. n - 1, or with bSpline an open B-spline of degree
    // min(3, n - 1) with the centres as control points, whose parameter 0 .. 1 is given the
    // slice number and so reaches its end at the second slice). Each entry's arm vectors
    // (1 to 3) are taken across the curve's tangent at that entry (as they are for a single
    // entry), normalised into vectors 5 to 7, and the force balance of the three with the
    // first tension 1 gives vector 4 = (1, T2, T3); a balance without a solution keeps vector 4.
    // Returns 1.
    int FitEdgeSpline3D(std::map<int, ZTri>& slices, double zScale, bool bSpline);

    // "Convert to CellPE3D Model": every slice model's cells take the palette colour of their
    // id and the model is saved under its own name; the stack's 3-D view is written into the
    // first model's folder with one forming point per 3-D cell ("formpts.txt"), and the 3-D
    // Voronoi generator grows one polyhedral cell around each point, written as
    // "voronoi3D.txt" there. Returns 1 when the model was written; 0 when there were no
    // forming points or the generator made no model (LastMessage() says which), or when an
    // entry has no model (refused before anything is saved).
    int ConvertToCellPE3DModel(const std::vector<CImageEntry*>& entries, int count, double spacing);

    // "Create Triplets": the triple junctions of every slice's model are followed through the
    // stack by the exact three cells that meet there (a triple met twice in one slice is not
    // followed there); every junction found in two or more slices gets a digitised triplet
    // (centre 10k, arms 10k+1 .. 10k+3, arm length `spacing`) in each of its slices, and a
    // three-dimensional junction line whose edge directions, summed over its middle third,
    // enter the three-dimensional force inference. The digitisations are written to their
    // files and the inference to "Equilibra_OutputNew.csv" in the first entry's folder.
    // Entries without a model are skipped. A junction whose edges do not all carry a cell-pair
    // key (an edge missing, or a cell id of 1000 or more) is not followed; each slice's such
    // junctions are told in one warning line with their count and first node ids. Returns 1
    // when the result file was written (some tensions may be marked as not determined, see
    // InferForces3D); 0 when the inference could not be made (the reason in LastMessage()).
    // Outcome() tells what was written, with the cause of each file not written, and whether
    // the cell ids follow the cells through the stack, either way. `progress`, when given, is
    // told how far the work is.
    int CreateTriplets(const std::vector<CImageEntry*>& entries, int count, double spacing,
                       const TripletsProgress& progress = {});

    // Of the cells of each slice whose id is found in the next slice with a model too, how many
    // lie over the cell of that id there (`followed`) out of how many (`shared`); `slices` counts
    // the slices whose model holds cells.
    static void CountFollowedIds(const std::vector<CImageEntry*>& entries, int count, int& shared, int& followed,
                                 int& slices);

    // Smallest x 100000000 + middle x 10000 + largest for three cells (smaller x 10000 +
    // larger for two, the id for one), computed in 64 bits and kept as its low 32 bits.
    static int CellTripleKey(std::vector<int> cells);

    // The positions a to b - 1 (counting from 0) of the middle third of n records, from
    // single-precision thirds: n = 3 gives 1 to 1, n = 2 the second record.
    static void MiddleThird(int n, int& a, int& b);

    // What the last Create Triplets built: the fitted junction lines (ZTri by slice, by
    // junction key) and the junction and interface tables given to the inference.
    const std::map<int, std::map<int, ZTri>>& JunctionLines() const { return m_Lines; }
    const std::map<int, JunctionRecord>& Junctions() const { return m_Junctions; }
    const std::map<int, InterfaceRecord>& Interfaces() const { return m_Interfaces; }

    const std::string& LastMessage() const { return m_LastMessage; }
    const TripletsOutcome& Outcome() const { return m_Outcome; }
    // Lines the last operation wrote to the message log (junctions it could not follow).
    const std::vector<std::string>& Warnings() const { return m_Warnings; }
    // What the user must know of the files the last conversion wrote, which are whole and
    // run (the 3-D tissue's look-up lists that overflow, the slice outlines its 3-D view left
    // out and the forming points it moved into their cells, say), one line each naming the file.
    const std::vector<std::string>& Notes() const { return m_Notes; }

private:
    void Warn(const std::string& line);

    std::string m_LastMessage;
    std::vector<std::string> m_Warnings;
    std::vector<std::string> m_Notes;
    // Kept by the last conversion.
    double m_SliceSpacing = 0.0;
    const std::vector<CImageEntry*>* m_pEntries = nullptr;
    int m_EntryCount = 0;
    std::map<int, std::map<int, ZTri>> m_Lines;
    std::map<int, JunctionRecord> m_Junctions;
    std::map<int, InterfaceRecord> m_Interfaces;
    TripletsOutcome m_Outcome;
};
