#include "engine/io/CompuCellExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <locale>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/ReplaceFile.h"
#include "platform/geometry/PointInPolygon2.h"
#include "engine/elements/ElementRegistry.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265359;
constexpr long long kMostPixels = 400'000'000;   // a grid beyond this is a mistyped V

bool Fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

// Text for an XML attribute value or element content.
std::string EscapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += ch;
        }
    }
    return out;
}

// A double in the stream's default format (six significant digits), C locale.
std::string Number(double v)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

void AppendInt(std::string& out, long long v)
{
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, end);
}

// Number of k = 0, 1, ... with from + k step < to; kMostPixels + 1 for any count beyond
// kMostPixels (a step so small that the count would not fit, or take ages to settle).
long long SampleCount(double from, double to, double step)
{
    const double span = std::floor((to - from) / step);
    if (!(span <= static_cast<double>(kMostPixels))) return span > 0.0 ? kMostPixels + 1 : 0;
    long long n = std::max(0LL, static_cast<long long>(span) - 1);
    while (n > 0 && !(from + static_cast<double>(n - 1) * step < to)) --n;
    while (from + static_cast<double>(n) * step < to) ++n;
    return n;
}

// The polygon a Cell2D tests points against, as ContainsPoint builds it.
std::vector<Vector2> CellPolygon(Cell2D& cell)
{
    if (cell.m_NodeIDs.empty()) cell.SetNodesFromEdges();
    std::vector<Vector2> polygon;
    polygon.reserve(cell.m_NodeIDs.size());
    for (int id : cell.m_NodeIDs) polygon.emplace_back(cell.GetNodeX(id), cell.GetNodeY(id));
    return polygon;
}

// The files of the project, written to temporary names and moved into place together.
class ProjectWriter {
public:
    ~ProjectWriter() { Discard(); }

    // Makes the folder (and the folders above it) unless it exists; remembers what it made.
    bool MakeFolder(const fs::path& folder, std::string* error)
    {
        std::vector<fs::path> missing;
        std::error_code ec;
        for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            missing.push_back(p);
            if (p == p.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (!fs::create_directory(*it, ec) && ec)
                return Fail(error, it->string() + ": the folder cannot be created: " + ec.message());
            m_Made.push_back(*it);
        }
        if (!fs::is_directory(folder, ec)) return Fail(error, folder.string() + ": not a folder");
        return true;
    }

    bool Add(const fs::path& target, const std::string& text, std::string* error)
    {
        return AddStreamed(
            target,
            [&text](std::ostream& out) {
                out.write(text.data(), static_cast<std::streamsize>(text.size()));
                return static_cast<bool>(out);
            },
            error);
    }

    // A file whose text `write` streams out piece by piece (false from it: the stream failed).
    template <class Write>
    bool AddStreamed(const fs::path& target, Write&& write, std::string* error)
    {
        // A link is written through to its file; a target that is no regular file is refused.
        const korvo::FileReplacement replacement = korvo::PrepareFileReplacement(target.string());
        if (!replacement) return Fail(error, replacement.error);
        std::ofstream out(replacement.temporary, std::ios::binary | std::ios::trunc);
        if (!out) return Fail(error, target.string() + ": the file cannot be created");
        m_Files.push_back(replacement);
        const bool written = write(out);
        out.close();
        if (!written || !out)
            return Fail(error, target.string() + ": the file could not be written completely (disk full?)");
        return true;
    }

    // Moves every file into place. A target that is a folder stops it before any file moves;
    // should a move still fail, the files already moved that were new are taken away again.
    bool Commit(std::string* error)
    {
        std::error_code ec;
        for (const korvo::FileReplacement& f : m_Files)
            if (fs::is_directory(f.file, ec))
                return Fail(error, f.file + ": a folder of that name is in the way of the file");
        std::vector<fs::path> placed;
        for (korvo::FileReplacement& f : m_Files) {
            const bool existed = fs::exists(f.file, ec);
            if (!korvo::FinishFileReplacement(f, ec)) {
                const std::string why = ec.message();
                std::error_code ignored;
                for (const fs::path& p : placed) fs::remove(p, ignored);
                return Fail(error, f.file + ": the file cannot be replaced: " + why);
            }
            f.temporary.clear();
            if (!existed) placed.push_back(f.file);
        }
        m_Files.clear();
        m_Made.clear();
        return true;
    }

private:
    // Removes the temporary files and, when nothing was committed, the folders made here.
    void Discard()
    {
        std::error_code ec;
        for (const korvo::FileReplacement& f : m_Files)
            if (!f.temporary.empty()) fs::remove(f.temporary, ec);
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it) fs::remove(*it, ec);
    }

    std::vector<korvo::FileReplacement> m_Files;   // written, not yet in place
    std::vector<fs::path> m_Made;
};

}  // namespace

int FindCell2DAtPoint(CMekonData& model, const Vector2& point)
{
    for (auto& [id, element] : model.m_Elements)
        if (IsOfType<Cell2D>(element))
            if (auto* cell = dynamic_cast<Cell2D*>(element.get()); cell && cell->ContainsPoint(point)) return id;
    return CMekonData::kNotFound;
}

namespace {

fs::path PottsProject(const std::string& folder, double V)
{
    return fs::path(folder.empty() ? "." : folder) / ("Potts" + korvo::Format("%g", V));
}

}  // namespace

std::vector<std::string> CompuCellPottsFiles(const std::string& folder, const std::string& name, double V)
{
    const fs::path project = PottsProject(folder, V);
    return {(project / (name + ".piff")).string(), (project / "Simulation" / (name + ".xml")).string(),
            (project / (name + ".cc3d")).string()};
}

int ExportCompuCellPotts(CMekonData& model, const std::string& folder, const std::string& name, double V, double f,
                         std::string* error)
{
    if (!(V > 0.0) || !std::isfinite(V))
        return Fail(error, "The Potts pixels per cell diameter must be a number above 0, not " + Number(V) + ".");
    if (!(f >= 0.0) || !std::isfinite(f))
        return Fail(error, "The margin fraction must be a number of 0 or more, not " + Number(f) + ".");
    if (name.empty() || name.find_first_of("/\\") != std::string::npos)
        return Fail(error, "The project name '" + name + "' must be a file name without a folder.");
    if (model.m_Dimension != 1)
        return Fail(error, "The CompuCell3D export takes a two-dimensional (XY) model of Cell2D cells.");
    // Two of its names that lead to one file (a link at the pixel file's name to the project
    // file, whose target need not be there yet) would leave one file where the project needs
    // both: refused before anything is written.
    const std::vector<std::string> files = CompuCellPottsFiles(folder, name, V);
    if (const std::string shared = korvo::OutputsSharingAFile(files, "the export"); !shared.empty())
        return Fail(error, shared + ".");

    // Scales: the mean cell radius refreshed with the box (over every cell of the model).
    model.CalculateBoundingBox();
    const double R = model.m_AverageCellRadius;
    const double xmin = model.m_BoxMinX, xmax = model.m_BoxMaxX, ymin = model.m_BoxMinY, ymax = model.m_BoxMaxY;
    const double A = R * kPi * R;
    const double m = (xmax - xmin) * f;
    const double s = 2.0 * R / V;
    if (!(s > 0.0) || !std::isfinite(s))
        return Fail(error, "The cells of the model have no area, so a Potts pixel has no size.");
    const long long columns = SampleCount(xmin, xmax, s), rows = SampleCount(ymin, ymax, s);
    if (columns > kMostPixels || rows > kMostPixels)
        return Fail(error, korvo::Format("More than %lld Potts pixels in a row or column are too many: choose fewer "
                                         "pixels per cell diameter.",
                                         kMostPixels));
    if (columns > 0 && rows > kMostPixels / columns)
        return Fail(error, korvo::Format("%lld x %lld Potts pixels are too many: choose fewer pixels per cell diameter.",
                                         columns, rows));
    // A lattice without a pixel across could hold none of the pixels the file names.
    const double latticeX = std::floor((2.0 * m + (xmax - xmin)) / s + 0.5);
    const double latticeY = std::floor(((ymax - ymin) + 2.0 * m) / s + 0.5);
    if (!(latticeX >= 1.0 && latticeY >= 1.0))
        return Fail(error, korvo::Format("The Potts lattice would be %g x %g pixels, too small to hold a cell: choose "
                                         "more pixels per cell diameter.",
                                         latticeX, latticeY));

    // The cells, each with its polygon and the box of sample points that can lie in it.
    std::vector<Cell2D*> cells;
    for (auto& [id, element] : model.m_Elements)
        if (IsOfType<Cell2D>(element))
            if (auto* cell = dynamic_cast<Cell2D*>(element.get())) cells.push_back(cell);
    for (const Cell2D* cell : cells)
        if (cell->m_CellType.empty() || cell->m_CellType.find_first_of(" \t\r\n\v\f") != std::string::npos)
            return Fail(error, "Cell " + std::to_string(cell->m_ID) + " has the cell type '" + cell->m_CellType +
                                   "', which cannot stand in the pixel file (it needs one word).");
    struct CellBox {
        std::vector<Vector2> polygon;
        long long c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    };
    std::vector<CellBox> boxes(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        CellBox& box = boxes[i];
        box.polygon = CellPolygon(*cells[i]);
        if (box.polygon.size() < 3) continue;
        double bx0 = box.polygon[0].x, bx1 = bx0, by0 = box.polygon[0].y, by1 = by0;
        for (const Vector2& p : box.polygon) {
            bx0 = std::min(bx0, p.x);
            bx1 = std::max(bx1, p.x);
            by0 = std::min(by0, p.y);
            by1 = std::max(by1, p.y);
        }
        // One sample more on every side than the box needs: the points tested decide, the
        // box only bounds the search (no point outside a polygon's box lies inside it).
        auto first = [&](double lo, double from, long long n) {
            return std::clamp(static_cast<long long>(std::floor((lo - from) / s)) - 1, 0LL, n);
        };
        auto last = [&](double hi, double from, long long n) {
            return std::clamp(static_cast<long long>(std::ceil((hi - from) / s)) + 1, -1LL, n - 1);
        };
        box.c0 = first(bx0, xmin, columns);
        box.c1 = last(bx1, xmin, columns);
        box.r0 = first(by0, ymin, rows);
        box.r1 = last(by1, ymin, rows);
    }
    // The cells by the first row of their boxes, for the sweep over the rows.
    std::vector<std::size_t> byFirstRow;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].r0 <= boxes[i].r1 && boxes[i].c0 <= boxes[i].c1) byFirstRow.push_back(i);
    std::stable_sort(byFirstRow.begin(), byFirstRow.end(),
                     [&boxes](std::size_t a, std::size_t b) { return boxes[a].r0 < boxes[b].r0; });

    // Pixel file, streamed row by row: a grid of hundreds of millions of pixels makes a file
    // of gigabytes, and only one row of labels and a little text are held at a time. Within a
    // row the cells go in ascending id order and a point keeps its first cell, the smallest id.
    std::set<std::string> types;
    std::string controlName;
    auto writePixels = [&](std::ostream& out) {
        constexpr std::size_t kChunk = 1 << 20;
        std::string text = "Include Clusters\n";
        std::vector<std::int32_t> label(static_cast<std::size_t>(columns));
        std::vector<std::size_t> active;   // cells whose boxes hold the row, ascending
        std::size_t next = 0;
        for (long long r = 0; r < rows; ++r) {
            while (next < byFirstRow.size() && boxes[byFirstRow[next]].r0 <= r) {
                const std::size_t i = byFirstRow[next++];
                active.insert(std::lower_bound(active.begin(), active.end(), i), i);
            }
            active.erase(std::remove_if(active.begin(), active.end(), [&](std::size_t i) { return boxes[i].r1 < r; }),
                         active.end());
            if (active.empty()) continue;
            std::fill(label.begin(), label.end(), -1);
            const double y = ymin + static_cast<double>(r) * s;
            for (std::size_t i : active) {
                const CellBox& box = boxes[i];
                for (long long c = box.c0; c <= box.c1; ++c) {
                    if (label[static_cast<std::size_t>(c)] >= 0) continue;
                    if (PointInPolygon(box.polygon, Vector2(xmin + static_cast<double>(c) * s, y)))
                        label[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(i);
                }
            }
            const long long Y = static_cast<long long>(std::floor(static_cast<double>(r) + m / s + 0.5));
            for (long long c = 0; c < columns; ++c) {
                const std::int32_t i = label[static_cast<std::size_t>(c)];
                if (i < 0) continue;
                const Cell2D& cell = *cells[static_cast<std::size_t>(i)];
                const long long X = static_cast<long long>(std::floor(static_cast<double>(c) + m / s + 0.5));
                AppendInt(text, static_cast<unsigned>(cell.m_ID));
                text += "    ";
                AppendInt(text, static_cast<unsigned>(cell.m_ID));
                text += "    ";
                text += cell.m_CellType;
                for (long long v : {X, X, Y, Y}) {
                    text += "    ";
                    AppendInt(text, v);
                }
                text += "    0    0\n";
                types.insert(cell.m_CellType);
                controlName = cell.m_ControlName;
                if (text.size() >= kChunk) {
                    if (!out.write(text.data(), static_cast<std::streamsize>(text.size()))) return false;
                    text.clear();
                }
            }
        }
        return static_cast<bool>(out.write(text.data(), static_cast<std::streamsize>(text.size())));
    };
    const fs::path project = PottsProject(folder, V);
    ProjectWriter writer;
    if (!writer.MakeFolder(project / "Simulation", error)) return 0;
    if (!writer.AddStreamed(files[0], writePixels, error)) return 0;

    // Description.
    const auto it = model.m_ElementControls.find(controlName);
    const auto* control = it == model.m_ElementControls.end() ? nullptr : dynamic_cast<const ECCell*>(it->second.get());
    auto energy = [control](const std::string& a, const std::string& b) {
        return Number(control ? control->GetEdgeProperty(a, b) : 0.0);
    };
    const long long dimX = static_cast<long long>(latticeX);
    const long long dimY = static_cast<long long>(latticeY);
    const std::string targetVolume = Number(A / s / s);
    std::string xml;
    xml += "<CompuCell3D version=\"3.6.2\">\n";
    xml += "\n   <Potts>\n\n";
    xml += "     <!-- Basic properties of CPM (GGH) algorithm -->\n";
    xml += "     <Dimensions x=\"" + std::to_string(dimX) + "\"" + " y=\"" + std::to_string(dimY) + "\"" + " z=\"1\"/>\n";
    xml += "     <Steps>100000</Steps>\n";
    xml += "     <Temperature>2.0</Temperature>\n";
    xml += "     <NeighborOrder>2</NeighborOrder>\n";
    xml += "  </Potts>\n\n";
    xml += "   <Plugin Name=\"CellType\">\n\n";
    xml += "      <!-- Listing all cell types in the simulation -->\n";
    xml += "      <CellType TypeId=\"0\" TypeName=\"Medium\"/>\n";
    int number = 0;
    for (const std::string& type : types)
        xml += "      <CellType TypeId=\"" + std::to_string(++number) + "\" TypeName=\"" + EscapeXml(type) + "\"/>\n";
    xml += "   </Plugin>\n\n";
    xml += "   <Plugin Name=\"Volume\">\n";
    for (const std::string& type : types)
        xml += "      <VolumeEnergyParameters CellType=\"" + EscapeXml(type) + "\" LambdaVolume=\"2.0\" TargetVolume=\"" +
               targetVolume + "\"/>\n";
    xml += "   </Plugin>\n\n";
    xml += "   <Plugin Name=\"CenterOfMass\">\n\n";
    xml += "      <!-- Module tracking center of mass of each cell -->\n";
    xml += "   </Plugin>\n\n";
    xml += "   <Plugin Name=\"Contact\">\n";
    xml += "      <!-- Specification of adhesion energies -->\n";
    xml += "      <Energy Type1=\"Medium\" Type2=\"Medium\">0</Energy>\n";
    for (const std::string& type : types)
        xml += "      <Energy Type1=\"Medium\" Type2=\"" + EscapeXml(type) + "\">" + energy(type, "Medium") + "</Energy>\n";
    for (auto a = types.begin(); a != types.end(); ++a)
        for (auto b = a; b != types.end(); ++b)
            xml += "      <Energy Type1=\"" + EscapeXml(*a) + "\" Type2=\"" + EscapeXml(*b) + "\">" + energy(*a, *b) +
                   "</Energy>\n";
    xml += "      <NeighborOrder>2</NeighborOrder>\n";
    xml += "   </Plugin>\n\n";
    xml += "   <Steppable Type=\"PIFInitializer\">\n";
    xml += "      <PIFName>" + EscapeXml(name + ".piff") + "</PIFName>\n";
    xml += "   </Steppable>\n\n\n\n";
    xml += "</CompuCell3D>";

    const std::string cc3d = "<Simulation version=\"3.6.2\">\n\n    <XMLScript Type=\"XMLScript\">Simulation/" +
                             EscapeXml(name) + ".xml</XMLScript>\n\n</Simulation>";

    if (!writer.Add(files[1], xml, error)) return 0;
    if (!writer.Add(files[2], cc3d, error)) return 0;
    return writer.Commit(error) ? 1 : 0;
}
