#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

class CMekonData;

// Converts a two-dimensional Cell2D model into a model of CellPE2D cells bounded by partial
// edges. Every source edge is sampled where it crosses the horizontal scan lines
// y = start + k spacing (k = 0 .. L - 1); an edge crossed at least twice becomes a partial edge
// with the same id carrying the crossing points (y ascending) and a middle node at their
// mean, whose id is the edge's id. Every source cell becomes a CellPE2D of the same id that
// keeps those of its edges that became partial edges (and lists their middle nodes as its
// nodes). The source model is only read; the new model is written as its snapshot beside the
// source and released.
//
// Made for one conversion; the source model is borrowed.
class CMiddleNodeAlgs {
public:
    CMiddleNodeAlgs() = default;
    CMiddleNodeAlgs(const CMiddleNodeAlgs&) = delete;
    CMiddleNodeAlgs& operator=(const CMiddleNodeAlgs&) = delete;
    virtual ~CMiddleNodeAlgs();

    // The whole conversion with scan lines from y = 0 every 50: the new model is named from
    // the source's file name (the name component up to its first ".") followed by "_PE.txt"
    // in the source's folder, takes the source's current time, and is written as its time-step
    // snapshot (for "cells.txt" at time 12.5: "cells_PE.000012.5000.txt"). `nameFile`, when
    // given, stands for the source's file name (a source made in the window has none of its
    // own: the caller names it after its image). Returns 1; 0 when there is no source model or
    // the snapshot could not be written (the reason is in LastMessage()).
    //
    // `mayReplace`, when given, is asked with the files the conversion writes (the snapshot and
    // the model's variables table) before any is written: false writes nothing and returns 2,
    // LastMessage() naming the file kept. A file written before under these names may be
    // another model's result (a slice of the same stem and time) or one edited since.
    int CreateCellPE2DModel(CMekonData* source, const std::string& nameFile = {},
                            const std::function<bool(const std::vector<std::string>&)>& mayReplace = {});

    // Number of scan lines over the source's nodes: the smallest and largest y, both starting
    // at 0, give L = (largest - smallest) / spacing + 1, truncated.
    int CountScanLines(double spacing) const;
    // Fills the new model's partial edges and cells from the source (see the class comment).
    void BuildPartialEdges(double start, double spacing);
    // Every partial edge gets its middle point and middle node (mean of its points, z 0).
    void AddMiddleNodes(CMekonData& model);

    // For the steps run one by one: the models the steps read and fill (borrowed).
    void SetModels(CMekonData* source, CMekonData* target)
    {
        m_pSource = source;
        m_pNew = target;
    }
    // The snapshot written by the last conversion.
    const std::string& WrittenFile() const { return m_Written; }
    const std::string& LastMessage() const { return m_LastMessage; }
    // What the last conversion wrote that will not work as it seems: cells left without a
    // partial edge, because no edge of theirs is crossed by two scan lines (cells smaller than
    // the lines' spacing, or lying below y = 0). Empty when every cell kept an edge.
    const std::string& Shortfall() const { return m_Shortfall; }

    // The new model's file name for a source file name: the folder kept, the name component
    // cut at its first "." and followed by "_PE.txt" (a dot in a folder name is no cut).
    static std::string MiddleNodeModelName(const std::string& sourceFileName);

private:
    int m_Edge = 0;                    // the source edge being processed
    CMekonData* m_pSource = nullptr;   // borrowed
    CMekonData* m_pNew = nullptr;      // borrowed
    std::string m_Written;
    std::string m_LastMessage;
    std::string m_Shortfall;
};
