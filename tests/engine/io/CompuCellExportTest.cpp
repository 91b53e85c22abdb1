#include <gtest/gtest.h>

#include <expat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/CompuCellExport.h"
#include "engine/io/NodePolygonImport.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using enginetest::ReadAll;
using enginetest::TempDir;
namespace fs = std::filesystem;

// An XML document as a parser reads it: its elements in document order.
struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
};

// Parses with expat; false (and a test failure naming line and reason) when it is not XML.
bool ParseXml(const std::string& text, std::vector<XmlElement>& elements)
{
    struct State {
        std::vector<XmlElement>* out;
        std::vector<std::size_t> open;
    } state{&elements, {}};
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto& s = *static_cast<State*>(data);
            XmlElement e;
            e.name = name;
            for (int i = 0; attributes[i]; i += 2) e.attributes[attributes[i]] = attributes[i + 1];
            s.open.push_back(s.out->size());
            s.out->push_back(std::move(e));
        },
        [](void* data, const XML_Char*) { static_cast<State*>(data)->open.pop_back(); });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int n) {
        auto& s = *static_cast<State*>(data);
        if (!s.open.empty()) (*s.out)[s.open.back()].text.append(text, static_cast<std::size_t>(n));
    });
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    if (!ok)
        ADD_FAILURE() << "not XML: line " << XML_GetCurrentLineNumber(parser) << ": "
                      << XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return ok;
}

std::vector<const XmlElement*> Named(const std::vector<XmlElement>& elements, const std::string& name)
{
    std::vector<const XmlElement*> out;
    for (const auto& e : elements)
        if (e.name == name) out.push_back(&e);
    return out;
}

struct PixelLine {
    unsigned cluster, cell;
    std::string type;
    long x0, x1, y0, y1, z0, z1;
};

std::vector<PixelLine> ReadPiff(const std::string& text)
{
    std::istringstream in(text);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "Include Clusters");
    std::vector<PixelLine> lines;
    PixelLine p;
    while (in >> p.cluster >> p.cell >> p.type >> p.x0 >> p.x1 >> p.y0 >> p.y1 >> p.z0 >> p.z1) lines.push_back(p);
    return lines;
}

//  two squares of the area of a disc of radius 20, so the mean cell radius is 20:
//  4 ---- 3 ---- 6
//  | c1 B | c2 A |
//  1 ---- 2 ---- 5
void BuildTwoTypedSquares(CMekonData& model)
{
    cell2dtest::BuildTwoSquares(model);
    const double side = std::sqrt(400.0 * 3.14159265359);
    for (auto& [id, n] : model.m_Nodes) {
        n->m_Current[0] *= side;
        n->m_Current[1] *= side;
    }
    cell2dtest::CellOf(model, 1).m_CellType = "B";
    cell2dtest::CellOf(model, 2).m_CellType = "A";
    auto& control = static_cast<ECCell&>(*model.m_ElementControls.at("CellControl"));
    control.m_CellTypeNames = {"A", "B", "Medium"};
    control.m_EdgeProperties = {1.5, 2.5, 3.5, 4.5, 5.5, 0.0};   // AA AB AM BB BM MM
}

TEST(CompuCellExport, ProjectOfTwoTypedSquares)
{
    TempDir dir;
    CMekonData model;
    BuildTwoTypedSquares(model);
    std::string error;
    ASSERT_EQ(ExportCompuCellPotts(model, dir.Path().string(), "img", 10.0, 0.25, &error), 1) << error;

    const fs::path project = dir / "Potts10";
    const std::string piff = ReadAll(project / "img.piff");
    const std::string xml = ReadAll(project / "Simulation" / "img.xml");
    const std::string cc3d = ReadAll(project / "img.cc3d");
    EXPECT_EQ(piff.rfind("Include Clusters\n", 0), 0u);
    EXPECT_TRUE(xml.ends_with("</CompuCell3D>"));
    EXPECT_EQ(cc3d, "<Simulation version=\"3.6.2\">\n\n    <XMLScript Type=\"XMLScript\">Simulation/img.xml</XMLScript>\n\n"
                    "</Simulation>");

    std::vector<XmlElement> doc;
    ASSERT_TRUE(ParseXml(xml, doc));
    ASSERT_FALSE(doc.empty());
    EXPECT_EQ(doc[0].name, "CompuCell3D");
    // Pixels of 4 units: the 70.9 x 35.4 box in a frame of a quarter of its width.
    const double side = std::sqrt(400.0 * 3.14159265359), m = 2 * side * 0.25;
    const auto dims = Named(doc, "Dimensions");
    ASSERT_EQ(dims.size(), 1u);
    EXPECT_EQ(dims[0]->attributes.at("x"), std::to_string(static_cast<long>(std::floor((2 * m + 2 * side) / 4 + 0.5))));
    EXPECT_EQ(dims[0]->attributes.at("y"), std::to_string(static_cast<long>(std::floor((side + 2 * m) / 4 + 0.5))));
    const auto types = Named(doc, "CellType");
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[1]->attributes.at("TypeName"), "A");
    EXPECT_EQ(types[1]->attributes.at("TypeId"), "1");
    EXPECT_EQ(types[2]->attributes.at("TypeName"), "B");
    for (const auto* v : Named(doc, "VolumeEnergyParameters"))
        EXPECT_EQ(v->attributes.at("TargetVolume"), "78.5398");   // pi R^2 / s^2 = 25 pi
    std::vector<std::string> energies;
    for (const auto* e : Named(doc, "Energy"))
        energies.push_back(e->attributes.at("Type1") + "-" + e->attributes.at("Type2") + "=" + e->text);
    EXPECT_EQ(energies, (std::vector<std::string>{"Medium-Medium=0", "Medium-A=3.5", "Medium-B=5.5", "A-A=1.5",
                                                  "A-B=2.5", "B-B=4.5"}));
    EXPECT_EQ(Named(doc, "PIFName").at(0)->text, "img.piff");

    // Every pixel lies in its cell; about one square of area 400 pi per cell at 16 per pixel.
    const auto pixels = ReadPiff(piff);
    int perCell[3] = {};
    const long offset = static_cast<long>(std::floor(m / 4 + 0.5));
    for (const auto& p : pixels) {
        ASSERT_TRUE(p.cell == 1 || p.cell == 2);
        EXPECT_EQ(p.cluster, p.cell);
        EXPECT_EQ(p.type, p.cell == 1 ? "B" : "A");
        EXPECT_EQ(p.x0, p.x1);
        EXPECT_EQ(p.y0, p.y1);
        EXPECT_GE(p.x0, offset);
        EXPECT_GE(p.y0, offset);
        ++perCell[p.cell];
    }
    EXPECT_NEAR(perCell[1], 400 * 3.14159265359 / 16, 12);
    EXPECT_NEAR(perCell[2], 400 * 3.14159265359 / 16, 12);
}

// Where two cells overlap the smaller id wins, as the plain search over all cells finds it.
TEST(CompuCellExport, OverlapGoesToTheSmallerId)
{
    TempDir dir;
    CMekonData model;
    cell2dtest::PrepareModel(model);
    const double squares[2][2] = {{0, 0}, {5, 3}};   // cell 7 at the origin, cell 4 over its corner
    const int ids[2] = {7, 4};
    for (int k = 0; k < 2; ++k) {
        const int n = 4 * k;
        const double x = squares[k][0], y = squares[k][1];
        cell2dtest::AddNode(model, n + 1, x, y);
        cell2dtest::AddNode(model, n + 2, x + 10, y);
        cell2dtest::AddNode(model, n + 3, x + 10, y + 10);
        cell2dtest::AddNode(model, n + 4, x, y + 10);
        for (int e = 0; e < 4; ++e) cell2dtest::AddEdge(model, n + e + 1, n + e + 1, n + (e + 1) % 4 + 1, ids[k], 10000001);
        cell2dtest::AddCell(model, ids[k], {n + 1, n + 2, n + 3, n + 4});
    }
    ASSERT_EQ(ExportCompuCellPotts(model, dir.Path().string(), "o", 10.0, 0.0), 1);
    model.CalculateBoundingBox();
    const double s = 2 * model.m_AverageCellRadius / 10;
    int overlap = 0;
    for (const auto& p : ReadPiff(ReadAll(dir / "Potts10" / "o.piff"))) {
        const Vector2 at(model.m_BoxMinX + p.x0 * s, model.m_BoxMinY + p.y0 * s);
        EXPECT_EQ(static_cast<int>(p.cell), FindCell2DAtPoint(model, at));
        overlap += at.x > 5 && at.x < 10 && at.y > 3 && at.y < 10;
        if (at.x > 5 && at.x < 10 && at.y > 3 && at.y < 10) { EXPECT_EQ(p.cell, 4u); }
    }
    EXPECT_GT(overlap, 0);
}

TEST(CompuCellExport, NamesAreEscapedInTheXml)
{
    TempDir dir;
    CMekonData model;
    BuildTwoTypedSquares(model);
    cell2dtest::CellOf(model, 1).m_CellType = "B<&\"'>";
    ASSERT_EQ(ExportCompuCellPotts(model, dir.Path().string(), "a&b", 8.0, 0.1), 1);
    std::vector<XmlElement> doc;
    ASSERT_TRUE(ParseXml(ReadAll(dir / "Potts8" / "Simulation" / "a&b.xml"), doc));
    EXPECT_EQ(Named(doc, "CellType").at(2)->attributes.at("TypeName"), "B<&\"'>");
    EXPECT_EQ(Named(doc, "PIFName").at(0)->text, "a&b.piff");
    std::vector<XmlElement> project;
    ASSERT_TRUE(ParseXml(ReadAll(dir / "Potts8" / "a&b.cc3d"), project));
    EXPECT_EQ(Named(project, "XMLScript").at(0)->text, "Simulation/a&b.xml");
}

TEST(CompuCellExport, FailuresLeaveNoProject)
{
    TempDir dir;
    CMekonData model;
    BuildTwoTypedSquares(model);
    std::string error;

    // The folder is a file: nothing can be made in it.
    enginetest::WriteAll(dir / "plain", "x");
    EXPECT_EQ(ExportCompuCellPotts(model, (dir / "plain").string(), "img", 10.0, 0.25, &error), 0);
    EXPECT_NE(error.find("the folder cannot be created"), std::string::npos) << error;

    // A folder stands where the description goes: no file of the project is left.
    fs::create_directories(dir / "Potts10" / "Simulation" / "img.xml");
    EXPECT_EQ(ExportCompuCellPotts(model, dir.Path().string(), "img", 10.0, 0.25, &error), 0);
    EXPECT_NE(error.find("img.xml is a folder, not a regular file"), std::string::npos) << error;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "Potts10"))
        if (entry.is_regular_file()) left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();

    // Values and models the export cannot take, refused before anything is made.
    EXPECT_EQ(ExportCompuCellPotts(model, (dir / "new").string(), "img", 0.0, 0.25, &error), 0);
    EXPECT_NE(error.find("pixels per cell diameter"), std::string::npos);
    EXPECT_EQ(ExportCompuCellPotts(model, (dir / "new").string(), "img", 10.0, -1.0, &error), 0);
    EXPECT_EQ(ExportCompuCellPotts(model, (dir / "new").string(), "../img", 10.0, 0.25, &error), 0);
    cell2dtest::CellOf(model, 2).m_CellType = "two words";
    EXPECT_EQ(ExportCompuCellPotts(model, (dir / "new").string(), "img", 10.0, 0.25, &error), 0);
    EXPECT_NE(error.find("Cell 2 has the cell type 'two words'"), std::string::npos) << error;
    model.m_Dimension = 5;
    EXPECT_EQ(ExportCompuCellPotts(model, (dir / "new").string(), "img", 10.0, 0.25, &error), 0);
    EXPECT_FALSE(fs::exists(dir / "new"));
}

// The user's path end to end: a tissue of 208 cells imported from node and polygon lists,
// reloaded, coloured with hue separation, given log-normal tonus factors, saved, reloaded and
// exported. The description is XML, and every pixel of the pixel file names the cell that
// the plain search over all cells finds at its sample point, and no sample point with a cell
// is missing.
TEST(CompuCellExport, ImportedTissueColouredAndExported)
{
    TempDir dir;
    {
        CMekonData honeycomb;
        cell2dtest::BuildHoneycomb(honeycomb, 16, 13);
        std::string nodes, polygons;
        for (const auto& [id, n] : honeycomb.m_Nodes) {
            ASSERT_EQ(id, static_cast<int>(nodes.empty() ? 1 : id));
            nodes += std::to_string(n->m_Current[0]) + " " + std::to_string(n->m_Current[1]) + "\n";
        }
        for (const auto& [id, e] : honeycomb.m_Elements) {
            auto& cell = cell2dtest::CellOf(honeycomb, id);
            cell.SetNodesFromEdges();
            for (int node : cell.m_NodeIDs) polygons += std::to_string(node) + " ";
            polygons += "\n";
        }
        enginetest::WriteAll(dir / "tissue.nodes", nodes);
        enginetest::WriteAll(dir / "tissue.polys", polygons);
    }
    std::string error;
    ASSERT_EQ(ImportNodePolygonModel((dir / "tissue.nodes").string(), (dir / "tissue.polys").string(), 0.0, error), 1)
        << error;
    const std::string modelFile = (dir / "tissue_Mekon.txt").string();
    {
        CMekonData model(modelFile);
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        ASSERT_EQ(model.m_Elements.size(), 208u);
        RandomColorSettings colours;
        colours.m_FirstMin = 0;
        colours.m_FirstMax = 239;
        colours.m_SecondMin = 150;
        colours.m_SecondMax = 240;
        colours.m_ThirdMin = 90;
        colours.m_ThirdMax = 160;
        colours.m_HLS = true;
        colours.m_Seed = 21;
        colours.m_Separation = 30;
        model.SetRandomColors(colours);
        model.RandomizeEdgeTonus(5, 1.0, 0.25, true);
        ASSERT_EQ(model.SaveModel(modelFile), 3) << model.LastError();
    }
    CMekonData model(modelFile);
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    int varied = 0;
    for (const auto& [id, e] : model.m_Edges) varied += cell2dtest::EdgeOf(model, id).m_TonusAdjustFactor != 1.0;
    EXPECT_EQ(varied, static_cast<int>(model.m_Edges.size()));

    ASSERT_EQ(ExportCompuCellPotts(model, dir.Path().string(), "tissue", 10.0, 0.25, &error), 1) << error;
    std::vector<XmlElement> doc;
    ASSERT_TRUE(ParseXml(ReadAll(dir / "Potts10" / "Simulation" / "tissue.xml"), doc));
    ASSERT_EQ(Named(doc, "CellType").size(), 2u);   // Medium and Normal

    model.CalculateBoundingBox();
    const double s = 2 * model.m_AverageCellRadius / 10;
    const double m = (model.m_BoxMaxX - model.m_BoxMinX) * 0.25;
    const long offset = static_cast<long>(std::floor(m / s + 0.5));
    std::map<std::pair<long, long>, int> pixel;
    for (const auto& p : ReadPiff(ReadAll(dir / "Potts10" / "tissue.piff"))) {
        ASSERT_NE(model.FindElement(static_cast<int>(p.cell)), nullptr) << p.cell;
        EXPECT_EQ(p.type, "Normal");
        EXPECT_TRUE(pixel.emplace(std::make_pair(p.x0 - offset, p.y0 - offset), static_cast<int>(p.cell)).second);
    }
    int withCell = 0;
    for (long r = 0; model.m_BoxMinY + static_cast<double>(r) * s < model.m_BoxMaxY; ++r) {
        for (long c = 0; model.m_BoxMinX + static_cast<double>(c) * s < model.m_BoxMaxX; ++c) {
            const int id = FindCell2DAtPoint(model, Vector2(model.m_BoxMinX + static_cast<double>(c) * s,
                                                            model.m_BoxMinY + static_cast<double>(r) * s));
            if (id == CMekonData::kNotFound) {
                EXPECT_EQ(pixel.count({c, r}), 0u) << c << " " << r;
                continue;
            }
            ++withCell;
            const auto it = pixel.find({c, r});
            ASSERT_NE(it, pixel.end()) << c << " " << r;
            EXPECT_EQ(it->second, id) << c << " " << r;
        }
    }
    EXPECT_EQ(withCell, static_cast<int>(pixel.size()));
    EXPECT_GT(withCell, 208 * 60);
}

// The peak resident memory of the process, in kB, since the last ResetPeakMemory.
long PeakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

bool ResetPeakMemory() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// The pixel file is streamed: an export whose pixel file runs to about a hundred megabytes
// (the bundled 30-cell example at 250 pixels per cell diameter) raises the peak memory of the
// process by a few megabytes, not by the file's size; so V = 3000 (some ten gigabytes of
// pixel lines, under the export's cap of pixels) cannot end the process for want of memory.
TEST(CompuCellExport, PixelFileIsStreamedWithFlatMemory)
{
    TempDir dir;
    CMekonData model((fs::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / "pulled-patch.txt").string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    if (!ResetPeakMemory()) GTEST_SKIP() << "the peak memory of the process cannot be reset here";
    const long before = PeakMemoryKb();
    std::string error;
    ASSERT_EQ(ExportCompuCellPotts(model, dir.Path().string(), "patch", 250.0, 0.25, &error), 1) << error;
    const long grown = PeakMemoryKb() - before;
    const auto piff = fs::file_size(dir / "Potts250" / "patch.piff");
    EXPECT_GT(piff, 64u << 20);
    EXPECT_LT(grown, 24 * 1024) << "kB more at the peak, for a pixel file of " << piff << " bytes";
    // The stream ends with the last pixel line whole.
    std::ifstream in(dir / "Potts250" / "patch.piff", std::ios::binary);
    in.seekg(-1, std::ios::end);
    EXPECT_EQ(in.get(), '\n');
}

}  // namespace
