#pragma once

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/io/ModelFileInput.h"

class CMekonData;
class Cell2D;

// Reads a model file (the "BEGIN_FILE" header, "BEGIN_BLOCK" and the "BEGIN_" blocks) into a
// CMekonData. Record readers of the classes read the records; this class owns the header, the
// block structure, the creation of each object before its record is read and the work done
// after the last block. Words are white-space separated; a word that begins with "BEGIN"
// starts a block. Held by value in the model.
class ModelFileReader {
public:
    ModelFileReader() = default;
    ~ModelFileReader() { Close(); }
    ModelFileReader(const ModelFileReader&) = delete;
    ModelFileReader& operator=(const ModelFileReader&) = delete;

    // 1 when the file was opened (read into memory), 0 otherwise (also when already open).
    int Open(const std::string& fileName);
    int Close();

    // 1 when the whole file was read as a model, 0 otherwise; then Error() says why, naming
    // the file and the line. `word` is the model's word buffer. The file is released when
    // the reading ends, whatever the result.
    int ReadModelFile(CMekonData& model, const std::string& fileName, std::string& word);
    // Reads a model from text in memory (`name` appears in messages); the same result.
    int ReadModelText(CMekonData& model, std::string text, const std::string& name, std::string& word);

    const std::string& Error() const { return m_Error; }

    // True when the word starts a block: its first five characters are "BEGIN".
    static bool IsBlockWord(const std::string& word) { return modelfile::StartsWith(word, "BEGIN"); }

    // Largest record id a file may use. New objects of a run take the largest id plus one, so
    // ids far below the int limit leave room for them, and far below 999888777 ("none").
    static constexpr int kMaxRecordId = 99999999;

    // Why the cell's edges do not walk one closed outline (a text that follows "Cell2D <id>"),
    // or "" when they do. Writers use it to keep out what this reader refuses.
    static std::string OpenOutline(const CMekonData& model, const Cell2D& cell);

private:
    int ReadOpened(CMekonData& model, std::string& word);
    int ReadFileHeader(CMekonData& model, std::string& word);
    int ReadBlocks(CMekonData& model, std::string& word);
    int ReadNodesBlock(CMekonData& model, std::string& word);
    int ReadElementsBlock(CMekonData& model, std::string& word);
    int ReadAllEdgesBlock(CMekonData& model, std::string& word);
    int ReadEdgesBlock(CMekonData& model, std::string& word);
    int ReadPartialEdgesBlock(CMekonData& model, std::string& word);
    int ReadEdgeGroupsBlock(CMekonData& model, std::string& word);
    int ReadAllFacesBlock(CMekonData& model, std::string& word);
    int ReadFacesBlock(CMekonData& model, std::string& word);
    int ReadContactsBlock(CMekonData& model, std::string& word);
    int ReadProtrusionsBlock(CMekonData& model, std::string& word);
    int ReadMaterialsBlock(CMekonData& model, std::string& word);
    int ReadElementControlsBlock(CMekonData& model, std::string& word);
    int ReadBoundaryConditionsBlock(CMekonData& model, std::string& word);
    int ReadControlsBlock(CMekonData& model, std::string& word);
    int Read2DVoronoiBlock(CMekonData& model, std::string& word);
    int Read3DVoronoiBlock(CMekonData& model, std::string& word);
    int ReadOutputVariablesBlock(CMekonData& model, std::string& word);

    // Keeps the text of the block that starts at `word` (a materials or element-controls block
    // met before any element) to be read after the last block, when the elements have said
    // which kind of material and control each name is. Leaves the next block word in `word`.
    void DeferBlock(std::string& word);
    // Reads the kept blocks in their file order; false when one fails (m_Error says why).
    bool ReadDeferredBlocks(CMekonData& model);

    // The record id of `word` (a whole decimal integer); fails the input otherwise.
    bool RecordId(const std::string& word, const char* what, int& id);
    // Reads one edge record of the given kind under `id`.
    bool ReadEdgeRecord(CMekonData& model, int code, const std::string& typeWord, int id, std::string& word);
    // Logs a skipped record with its place, then skips its lines and reads the next word.
    void SkipRecord(const std::string& message, int line, std::string& word);
    // After the last block: every edge's end nodes and every cell's edges exist, no cell
    // names an edge twice and every cell's edges close. False (the input failed, naming the
    // record's line) otherwise.
    bool CheckReferences(const CMekonData& model);
    // Warns about each protrusion naming a cell, edge or node the model lacks (it is kept).
    void WarnProtrusionReferences(const CMekonData& model) const;
    // After the references: an edge's AssocTrussID that names no Truss joining the edge's two
    // nodes, or a truss an edge of a smaller id names already, is dropped (the edge carries no
    // truss) with a warning naming the edge's line. The edge deletes the element it names with
    // itself, moves it with its nodes and gives it the wound material: a cell named so would
    // take the truss material, or go with the edge.
    void DropStrayTrussLinks(CMekonData& model);
    // Every whole edge joins two nodes at two places, and the cells on its sides exist.
    bool CheckCellEdges(const CMekonData& model,
                        const std::function<int(const std::unordered_map<int, int>&, int)>& lineOf);
    // Tetra, Penta and Brick elements: their nodes are in the model and a Penta's or Brick's
    // control is of its kind (false, naming the element, at the first that is not); a Gauss-point
    // count outside 1 to 5 is warned about once per control.
    bool CheckSolidElements(const CMekonData& model);
    // Cell3D cells of an XYZ model: their centroid node and every face they name are in the
    // model (false, naming the cell, otherwise); a face without edges is warned about.
    bool CheckCells3D(const CMekonData& model);

    ModelFileInput m_Input;
    // Line of each edge and element record, for messages about their references.
    std::unordered_map<int, int> m_EdgeLines, m_ElementLines;
    std::unordered_map<int, int> m_ProtrusionLines;   // protrusion id -> its record's line
    // Faces numbered 0 in the file take the smallest free id: that id, with the record's line.
    std::map<int, int> m_FacesNumberedZero;
    // Materials and element-controls blocks that came before the elements (their text, with
    // their lines where the file has them), read after the last block.
    std::vector<std::string> m_Deferred;
    bool m_ElementsSeen = false;
    bool m_Opened = false;
    std::string m_Error;
};
