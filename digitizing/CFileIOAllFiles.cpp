// The time-series tables of the engine models of a set of model files.

#include <set>

#include "digitizing/CImageEntry.h"
#include "digitizing/CFileIO.h"
#include "digitizing/TextFiles.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"

namespace {

// Six significant digits are kept, so 1234.5678 is written as 1234.57 and 1234567 as 1.23457e+06.
std::string G(double v) { return korvo::Format("%g", v); }
// A negative id is written as its unsigned value: -1 becomes 4294967295.
std::string U(int id) { return korvo::Format("%u", static_cast<unsigned>(id)); }

// Sorts ids in the order of the numbers U prints, so a negative id comes after the non-negative
// ones instead of before them.
struct UnsignedLess {
    bool operator()(int a, int b) const { return static_cast<unsigned>(a) < static_cast<unsigned>(b); }
};
using IdSet = std::set<int, UnsignedLess>;

CMekonData* ModelOf(CImageEntry* entry) { return entry ? entry->m_pModel.get() : nullptr; }

// The element of that id when it is a Cell2D of this model, else null.
Cell2D* CellOf(const CMekonData& model, int id) {
    // The type test guards the static_cast: ids come from the union over the models, so one
    // gathered as a Cell2D elsewhere may name another kind of element here.
    Element* element = model.FindElement(id);
    return element && IsOfType<Cell2D>(element) ? static_cast<Cell2D*>(element) : nullptr;
}

// A column table over the models: "Time" and each id's header cells, then per entry the
// model's ActiveTime and each id's cells, or the empty cells where the model lacks it. A
// missing model gives an empty time and empty cells; `before` runs on each model before its
// line.
template <class Ids, class Header, class Cells, class Before>
std::string ModelTable(std::span<CImageEntry* const> entries, Ids ids, Header header, Cells cells,
                       const char* emptyCells, Before before) {
    // The ids of all models are gathered before any text is written, because the header and each
    // line must have the same columns. With nodes 1 and 2 in one model and 2 and 3 in the next,
    // the columns are 1, 2, 3, and the second line has empty cells for 1.
    IdSet all;
    for (CImageEntry* entry : entries)
        if (const CMekonData* model = ModelOf(entry)) ids(*model, all);
    std::string s = "Time";
    for (int id : all) s += header(id);
    s += "\r\n";
    for (CImageEntry* entry : entries) {
        CMekonData* model = ModelOf(entry);
        if (model) {
            // Runs after the ids were gathered and before this model's cells are computed, so it
            // may change what the cells read but must not add or remove ids.
            before(*model);
            s += G(model->m_Controls.m_ActiveTime);
        }
        for (int id : all) {
            std::string c;
            // The callback is not called without a model. Its text counts only when it returns
            // true, and must hold as many commas as the header cells of one id; the same goes for
            // emptyCells, or the later columns of the line shift.
            s += model && cells(*model, id, c) ? c : std::string(emptyCells);
        }
        s += "\r\n";
    }
    return s;
}

// The form for tables whose cells can be read from the models as they stand; the step before each
// line does nothing.
template <class Ids, class Header, class Cells>
std::string ModelTable(std::span<CImageEntry* const> entries, Ids ids, Header header, Cells cells,
                       const char* emptyCells) {
    return ModelTable(entries, ids, header, cells, emptyCells, [](CMekonData&) {});
}

void CellIds(const CMekonData& model, IdSet& ids) {
    // Null entries and elements of other kinds get no column.
    for (const auto& [id, element] : model.m_Elements)
        if (element && IsOfType<Cell2D>(element)) ids.insert(id);
}

}  // namespace

std::string CFileIO::PointsCSVAllFilesText(std::span<CImageEntry* const> entries) {
    // Node 7 gives the header cells ",7X,7Y" and, where a model lacks it, the two empty cells ", ,
    // ". The values are the first two components of the node's current position.
    return ModelTable(
        entries, [](const CMekonData& m, IdSet& ids) { for (const auto& [id, n] : m.m_Nodes) ids.insert(id); },
        [](int id) { return "," + U(id) + "X," + U(id) + "Y"; },
        [](const CMekonData& m, int id, std::string& c) {
            const Node* node = m.FindNode(id);
            if (!node) return false;
            c = "," + G(node->m_Current[0]) + "," + G(node->m_Current[1]);
            return true;
        },
        ", , ");
}

std::string CFileIO::PolygonsCSVAllFilesText(std::span<CImageEntry* const> entries) {
    return ModelTable(
        entries, CellIds, [](int id) { return "," + U(id) + "Area"; },
        [](const CMekonData& m, int id, std::string& c) {
            Cell2D* cell = CellOf(m, id);
            if (!cell) return false;
            // The area is calculated anew from the cell on each export.
            c = "," + G(cell->CalculateArea());
            return true;
        },
        ", ");
}

std::string CFileIO::EdgesCSVAllFilesText(std::span<CImageEntry* const> entries) {
    return ModelTable(
        entries, [](const CMekonData& m, IdSet& ids) { for (const auto& [id, e] : m.m_Edges) ids.insert(id); },
        [](int id) { return "," + U(id) + "Length"; },
        [](const CMekonData& m, int id, std::string& c) {
            const CSEdge* edge = m.FindEdge(id);
            if (!edge) return false;
            c = "," + G(edge->GetLength());
            return true;
        },
        ", ");
}

std::string CFileIO::ApicalBasalNodesCSVAllFilesText(std::span<CImageEntry* const> entries, bool apical) {
    // Builds no ModelTable: the result is one list over all models, without times, so it does not
    // tell which model a node came from.
    const int desc = apical ? CSEdge2DA::kApical : CSEdge2DA::kBasal;
    IdSet ids;
    for (CImageEntry* entry : entries) {
        const CMekonData* model = ModelOf(entry);
        if (!model) continue;
        for (const auto& [id, edge] : model->m_Edges) {
            // Edges of another class carry no m_Desc to compare here; the cast gives null for them
            // and they are passed over.
            const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
            if (!e || e->m_Desc != desc) continue;
            ids.insert(static_cast<int>(e->m_Node1));
            ids.insert(static_cast<int>(e->m_Node2));
        }
    }
    std::string s = apical ? "ApicalNodes\r\n" : "BasalNodes\r\n";
    for (int id : ids) s += U(id) + "\r\n";
    return s;
}

std::string CFileIO::NetTensionMomentCSVAllFilesText(std::span<CImageEntry* const> entries) {
    // Three header cells per id, matched by three values and by the three commas of the empty
    // cells; a new column has to be added in all three places.
    return ModelTable(
        entries, CellIds, [](int id) { return "," + U(id) + "_T," + U(id) + "_M," + U(id) + "_Angle"; },
        [](const CMekonData& m, int id, std::string& c) {
            Cell2D* cell = CellOf(m, id);
            if (!cell) return false;
            c = "," + G(cell->m_Special2) + "," + G(cell->m_Special3) + "," + G(cell->GetPolarAngle());
            return true;
        },
        ", , , ");
}

std::string CFileIO::CellLengthsCSVAllFilesText(std::span<CImageEntry* const> entries) {
    return ModelTable(
        entries, CellIds,
        [](int id) {
            // The six names pair by position with v[0] to v[5] below, so their order must follow
            // the parameters of GetSideLengths.
            const std::string n = U(id);
            return "," + n + "PolyLenA," + n + "ChordLenA," + n + "PolyLenB," + n + "ChordLenB," + n + "ApicalLen," + n +
                   "BasalLen";
        },
        [](const CMekonData& m, int id, std::string& c) {
            Cell2D* cell = CellOf(m, id);
            if (!cell) return false;
            double v[6] = {};
            cell->GetSideLengths(v[0], v[1], v[2], v[3], v[4], v[5]);
            c.clear();
            // Each value brings its own leading comma, which gives the six commas that the empty
            // cells have too.
            for (double x : v) c += "," + G(x);
            return true;
        },
        ", , , , , , ",
        // Each edge's start and end are then seen from the cell in its own order.
        [](CMekonData& m) { m.OrientEdges(); });
}

bool CFileIO::WritePointsCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries) {
    // The whole table is built in memory before WriteText is called, so the path is not touched
    // while the models are read. The other writers below do the same.
    return WriteText(path, PointsCSVAllFilesText(entries));
}
bool CFileIO::WritePolygonsCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries) {
    return WriteText(path, PolygonsCSVAllFilesText(entries));
}
bool CFileIO::WriteEdgesCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries) {
    return WriteText(path, EdgesCSVAllFilesText(entries));
}
bool CFileIO::WriteApicalBasalNodesCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries,
                                               bool apical) {
    // The flag picks both the edges and the heading, so each of the two lists needs its own call
    // and its own path.
    return WriteText(path, ApicalBasalNodesCSVAllFilesText(entries, apical));
}
bool CFileIO::WriteNetTensionMomentCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries) {
    return WriteText(path, NetTensionMomentCSVAllFilesText(entries));
}
bool CFileIO::WriteCellLengthsCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries) {
    // The edges are oriented while the text is built, so the models are changed even when the file
    // then cannot be written.
    return WriteText(path, CellLengthsCSVAllFilesText(entries));
}
