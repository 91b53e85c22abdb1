// Measures of tracked points through time, the fabric of regions around a point, and traction
// fields turned into digitisations.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>

#include "digitizing/CImageEntry.h"
#include "app/AskBeforeReplacing.h"
#include "app/CKorvoApp.h"
#include "app/NothingDone.h"
#include "app/CKorvoDoc.h"
#include "app/DialogHost.h"
#include "digitizing/GlobalSettings.h"
#include "app/TrackingDialogs.h"
#include "batch/PeltraIO.h"
#include "digitizing/CTemplate.h"
#include "images/CImageLoader.h"
#include "images/SmallImageDialogs.h"
#include "digitizing/CFabricDlg.h"
#include "digitizing/CFileIO.h"
#include "digitizing/CStrain2.h"
#include "digitizing/objectdata.h"
#include "foundation/DerivedNames.h"
#include "foundation/DirUtil.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "platform/PathUtil.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "platform/ReplaceFile.h"

namespace {

// Mean and sample standard deviation (divisor n - 1); a single value has deviation 0, an
// empty list gives 0 and 0.
void MeanAndDeviation(const std::vector<double>& values, double& mean, double& deviation) {
    // Both results are set before the early returns, so a caller may pass uninitialised variables,
    // as GroupLine does. For 1, 2 and 3 the mean is 2, the squares add up to 2 and the deviation
    // is sqrt(2 / 2) = 1.
    mean = deviation = 0.0;
    if (values.empty()) return;
    for (double v : values) mean += v;
    mean /= static_cast<double>(values.size());
    if (values.size() < 2) return;
    double sum = 0.0;
    for (double v : values) sum += (v - mean) * (v - mean);
    deviation = std::sqrt(sum / static_cast<double>(values.size() - 1));
}

// The format must take exactly six doubles, in the order mean and deviation of kappa, then alpha,
// then area. A group with no values prints as zeros.
std::string GroupLine(const char* format, const std::vector<double>& kappas, const std::vector<double>& alphas,
                      const std::vector<double>& areas) {
    double km, ks, am, as, rm, rs;
    MeanAndDeviation(kappas, km, ks);
    MeanAndDeviation(alphas, am, as);
    MeanAndDeviation(areas, rm, rs);
    return korvo::Format(format, km, ks, am, as, rm, rs);
}

std::size_t LastSlash(const std::string& path) { return path.find_last_of("/\\"); }

const char* kNothingMeasured =
    "Nothing could be measured: every fabric box reaches past the image or holds no cells.";

// Writes text to a temporary file beside `path` and renames it over; "" or why not.
std::string WriteWhole(const std::string& path, const std::string& text) {
    const korvo::WriteFileResult written = korvo::WriteFileReplacing(path, text);
    if (written) return {};
    if (written.opened) return "The file " + path + " could not be written whole (" + std::strerror(written.error) + ").";
    if (written.error == 0) return "Unable to open file for writing: " + written.message;
    return "Unable to open file for writing: " + path + " (" + std::strerror(written.error) + ")";
}

}  // namespace

// Mirroring an axis left to right negates its angle, and an axis repeats every 180 degrees, so
// both branches give the same direction. The split at 45 chooses the turn: angles from 0 to 180
// land above -45 and up to 135, as 30 gives -30, 45 gives 135 and 170 gives 10.
double CKorvoDoc::MirroredAlpha(double alpha) { return alpha < 45.0 ? -alpha : 180.0 - alpha; }

// Half the length is kept as a fraction and each corner is then cut toward zero. A box of 25 about
// (100, 50) runs from 87 to 112 and from 37 to 62, while MeasureFabricRegion halves in whole
// numbers and gets a width of 24 for the same length.
DocRect CKorvoDoc::FabricBox(double x, double y, int box) {
    const double h = box / 2.0;
    DocRect r;
    r.left = static_cast<int>(x - h);
    r.top = static_cast<int>(y - h);
    r.right = static_cast<int>(x + h);
    r.bottom = static_cast<int>(y + h);
    return r;
}

// Measures three concentric boxes, of the given size and of 10/12 and 15/12 of it, and returns how
// many gave a result, 0 to 3. The values are appended to the caller's vectors, so several regions
// can share them. Only the first box adds a line to the table, and firstMeasured tells the caller
// whether the first value appended belongs to that box.
int CKorvoDoc::MeasureFabricRegion(std::string& table, int x, int y, int size, const std::string& label,
                                   std::vector<double>& kappas, std::vector<double>& alphas,
                                   std::vector<double>& areas, bool mirror, bool* firstMeasured) {
    if (firstMeasured) *firstMeasured = false;
    Image* image = GetCurrentEntry() ? GetCurrentEntry()->m_pImage.get() : nullptr;
    if (!image) return 0;
    // A region so far out that its boxes' corners leave the int range lies past the image.
    if (std::llabs(x) + std::llabs(y) + 2LL * size > std::numeric_limits<int>::max() / 2) return 0;
    // Each size is rounded to the nearest whole number, and the third is derived from the rounded
    // second: 120 gives 100 and 150, 25 gives 21 and then 32.
    const int size10 = static_cast<int>(std::floor(size * 10.0 / 12.0 + 0.5));
    const int size15 = static_cast<int>(std::floor(size10 * 15.0 / 10.0 + 0.5));
    const int sizes[3] = {size, size10, size15};
    int measured = 0;
    for (int k = 0; k < 3; ++k) {
        const int half = sizes[k] / 2;
        const DocRect box{x - half, y - half, x + half, y + half};
        m_storedRects.push_back(box);
        double kappa = 0.0, alpha = 0.0, area = 0.0;
        // Skipping the whole round keeps kappas, alphas and areas of equal length, which the
        // caller's indexing depends on.
        if (MeasureFabric(image, box.left, box.top, box.right, box.bottom, kappa, alpha, area) <= 0) continue;
        ++measured;
        if (k == 0 && firstMeasured) *firstMeasured = true;
        kappas.push_back(kappa);
        // Left of the midline the angles are mirrored before they meet the right ones.
        alphas.push_back(mirror ? MirroredAlpha(alpha) : alpha);
        areas.push_back(area);
        if (k == 0) {
            // The width is taken from the box after halving, so an odd size counts one less. A
            // width of 120 gives (120 / 12 / 1.06) squared, about 89.0.
            const double inputArea = std::pow((box.right - box.left) / 12.0 / 1.06, 2.0);
            // The line carries alpha as measured, while the vector got the mirrored one, so left
            // of the midline the rows and the statistics can differ in angle.
            const std::string line =
                korvo::Format("%s12\t%f\t%f\t%f\t%f\n", label.c_str(), kappa, alpha, area, inputArea);
            table += line;
            m_app.WriteOutput(line);
        }
    }
    return measured;
}

// Measures one region about the centre from the dialog and four about the corners of its box, then
// writes the rows and three summary lines as one table. Returns the path of the table, or an empty
// string when the command stopped earlier or the file could not be written.
std::string CKorvoDoc::OnFabricSpecial() {
    if (!HasCurrentImage()) return {};
    CFabricStatsDlg dialog;
    dialog.m_boxLength = static_cast<int>(m_fabricLength);
    if (!m_app.Dialogs().RunFabricStats(dialog, m_app.Profile()) || !dialog.Validate().empty()) return {};
    m_fabricLength = dialog.m_boxLength;
    const CImageEntry* entry = GetCurrentEntry();
    const std::string folder = GetFolderOfPath(entry->m_strPath) + "/ObjectDataFabric";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = folder + "/" +
                             korvo::Format("%s_%d_%d_Len%d.xls", korvo::PathStemLastDot(entry->m_strPath).c_str(),
                                           dialog.m_x, dialog.m_y, dialog.m_boxLength);
    // The table is named by its centre and box length only: one written before under the name
    // may hold another measure (the midline switch, another image state) or the user's notes,
    // and is replaced only when the user says so.
    if (!AskBeforeReplacing(Prompts(), "Fabric Special", ExistingPaths({path}), "keeps it and measures nothing")) {
        m_app.WriteOutput("Fabric Special: nothing was measured; " + path + " is kept as it was.\n");
        return {};
    }
    m_app.WriteOutput(korvo::Format("Creating File:\n%s\n\n", path.c_str()));
    std::string table = "Region\tKappa\tAlpha\tArea\tInputArea\n";
    m_app.WriteOutput(table);
    m_storedRects.clear();
    std::vector<double> kappas, alphas, areas;
    const int L = dialog.m_boxLength, X = dialog.m_x, Y = dialog.m_y, S = L / 2;
    const bool midline = dialog.m_onMidline != 0;
    // The smallest box of a region (10/12 of the length) larger than the image fits nowhere;
    // such lengths (up to 2147483647) would also overflow the boxes' corners.
    const Image* image = entry->m_pImage.get();
    // With a length of 1200 the smallest box is 1000, so an image of 800 x 600 ends the command
    // here. The test uses the longer side and so turns away only boxes that cannot fit either way;
    // MeasureFabric judges the rest.
    const long long smallest = static_cast<long long>(std::floor(L * 10.0 / 12.0 + 0.5));
    if (image && smallest > std::max(image->GetWidth(), image->GetHeight())) {
        Prompts().Warn(korvo::Format("%s A box of %d pixels is %lld pixels at its smallest, larger than the image "
                                     "(%d x %d).",
                                     kNothingMeasured, L, smallest, image->GetWidth(), image->GetHeight()));
        UpdateAllViews();
        return {};
    }
    // The centre goes first because the copies below must hold its values alone. The corners are
    // then appended to the same vectors, so the "All" line covers up to 15 values, the centre's
    // included.
    int measured = MeasureFabricRegion(table, X, Y, L, "O", kappas, alphas, areas, false);
    const std::vector<double> originK = kappas, originA = alphas, originR = areas;
    // The first (12-cell) value of each corner, when it was measured.
    std::vector<double> midK, midA, midR;
    // The corners lie half a box, in whole pixels, from the centre: 300, 200 with length 121 puts
    // TL at 240, 140 and BR at 360, 260. The 1LL factor makes the sums 64-bit, so they cannot
    // overflow before the range test in the loop.
    const struct {
        const char* label;
        long long x, y;
        bool mirror;
    } corners[] = {{"TL", X - 1LL * S, Y - 1LL * S, midline}, {"TR", X + 1LL * S, Y - 1LL * S, false},
                   {"BL", X - 1LL * S, Y + 1LL * S, midline}, {"BR", X + 1LL * S, Y + 1LL * S, false}};
    for (const auto& c : corners) {
        // A corner beyond the coordinates the boxes hold lies past the image.
        const long long reach = std::abs(c.x) + std::abs(c.y) + L;
        if (reach > std::numeric_limits<int>::max() / 2) continue;
        // The index of the next value to be appended. It is the corner's 12-cell value only if
        // firstMeasured comes back true; otherwise it may belong to another box of the corner, or
        // not exist.
        const std::size_t before = kappas.size();
        bool firstMeasured = false;
        measured += MeasureFabricRegion(table, static_cast<int>(c.x), static_cast<int>(c.y), L, c.label, kappas, alphas, areas, c.mirror, &firstMeasured);
        if (firstMeasured) {
            midK.push_back(kappas[before]);
            midA.push_back(alphas[before]);
            midR.push_back(areas[before]);
        }
    }
    if (measured == 0) {
        Prompts().Warn(kNothingMeasured);
        UpdateAllViews();
        return {};
    }
    const std::string stats =
        GroupLine("Mid4\t%.2f (%.2f)\t%.0f (%.1f)\t%.0f (%.0f)\n", midK, midA, midR) +
        GroupLine("\nOrigin\t%.2f (%.2f)\t%.0f (%.1f)\t%.0f (%.0f)\n", originK, originA, originR) +
        GroupLine("All\t%.2f (%.2f)\t%.0f (%.1f)\t%.0f (%.0f)\n", kappas, alphas, areas);
    table += stats;
    m_app.WriteOutput(stats);
    if (const std::string why = WriteWhole(path, table); !why.empty()) {
        Prompts().Error(why);
        UpdateAllViews();
        return {};
    }
    UpdateAllViews();
    return path;
}

// Follows each selected point from the current image to the end of the set and measures one box
// around it in the images visited. The rows go to the output only, one table per point, and no
// file is written. The point ids are taken once, from the current image, and looked up in the
// later ones.
void CKorvoDoc::OnFabricThroughTime() {
    if (!HasCurrentIndex() || !GetCurrentEntry()) return;
    std::vector<int> ids;
    GetCurrentEntry()->m_ObjectData.GetSelectedPoints(ids);
    if (ids.empty()) {
        SayNothingDone(Prompts(), "Fabric Through Time", "no point is selected", "measured");
        return;
    }
    CFabricStatsDlg dialog;
    dialog.m_boxLength = static_cast<int>(m_fabricLength);
    if (!m_app.Dialogs().RunFabricStats(dialog, m_app.Profile()) || !dialog.Validate().empty()) return;
    const int b = dialog.m_boxLength;
    // The floor of 1 keeps the loop advancing when the stored step is zero or negative. From index
    // 2 with step 3 in a set of 10 it visits 2, 5 and 8.
    const int step = std::max(1, m_navigationStep);
    const int c = m_currentIndex, n = GetEntryCount();
    std::string missing;
    int measured = 0;
    for (int p : ids) {
        m_app.WriteOutput(korvo::Format("Time\tKappa_Pt%d_%d\tAlpha_Pt%d_%d\tArea_Pt%d_%d\n", p, b, p, b, p, b));
        for (int idx = c; idx < n; idx += step) {
            CImageEntry* entry = GetEntry(idx);
            if (!entry || !entry->m_pImage) continue;
            const auto found = entry->m_ObjectData.m_points.find(p);
            if (found == entry->m_ObjectData.m_points.end()) {
                missing += korvo::Format("\n%s has no point %d", entry->m_strName.c_str(), p);
                continue;
            }
            const DocRect r = FabricBox(found->second.x, found->second.y, b);
            double kappa = 0.0, alpha = 0.0, area = 0.0;
            if (MeasureFabric(entry->m_pImage.get(), r.left, r.top, r.right, r.bottom, kappa, alpha, area) <= 0) continue;
            ++measured;
            m_app.WriteOutput(korvo::Format("%d\t%f\t%f\t%f\n", entry->m_nSequenceNumber, kappa, alpha, area));
        }
    }
    if (!missing.empty()) Prompts().Warn("These images were skipped:" + missing);
    if (measured == 0) Prompts().Warn(kNothingMeasured);
}

// Strains are fitted between the current image and each later one, using the vectors from the
// first selected point to the others. Three points are needed to give two vectors. An image that
// lacks a point or defeats the fit gets a line saying so, and the run goes on with the next.
void CKorvoDoc::OnComputeStrainsSelectedPoints() {
    if (!HasCurrentIndex() || !GetCurrentEntry()) return;
    const int c = m_currentIndex;
    if (c + 1 >= GetEntryCount()) return;
    std::vector<int> ids;
    GetCurrentEntry()->m_ObjectData.GetSelectedPoints(ids);
    if (ids.size() < 3) return;
    // Fills out with the vectors of one mesh, or returns false with the first missing id in
    // lacking. Every id is checked before any lookup, as at() would throw on a missing one.
    auto vectors = [&ids](const objectdata& mesh, std::vector<Vector2>& out, int& lacking) {
        out.clear();
        for (int id : ids)
            if (!mesh.PointExists(id)) {
                lacking = id;
                return false;
            }
        // Subtracting the first point removes any shift of the group as a whole. Points at (10,
        // 10), (20, 10) and (10, 30) give the vectors (10, 0) and (0, 20), in the order of ids, so
        // entry j of reference and of current belongs to the same point.
        const ZPoint& origin = mesh.m_points.at(ids[0]);
        for (std::size_t j = 1; j < ids.size(); ++j) {
            const ZPoint& q = mesh.m_points.at(ids[j]);
            out.emplace_back(static_cast<double>(q.x) - origin.x, static_cast<double>(q.y) - origin.y);
        }
        return true;
    };
    std::vector<Vector2> reference, current;
    int lacking = 0;
    vectors(GetCurrentEntry()->m_ObjectData, reference, lacking);
    for (int i = c + 1; i < GetEntryCount(); ++i) {
        const CImageEntry* entry = GetEntry(i);
        if (!entry) continue;
        if (!vectors(entry->m_ObjectData, current, lacking)) {
            m_app.WriteOutput(korvo::Format("%d\tskipped: %s has no point %d\n", entry->m_nSequenceNumber,
                                            entry->m_strName.c_str(), lacking));
            continue;
        }
        CStrain2 strain(&reference, &current);
        double e1 = 0.0, e2 = 0.0, direction[2] = {0.0, 0.0};
        if (strain.GetPrincipalStrains(&e1, &e2, direction) != 1) {
            m_app.WriteOutput(korvo::Format("%d\tfit failed: %s\n", entry->m_nSequenceNumber, strain.FailureReason().c_str()));
            continue;
        }
        m_app.WriteOutput(korvo::Format("%d\tStrain1 =\t%f\t(%f,%f),\tStrain2 =\t%f\n", entry->m_nSequenceNumber, e1,
                                        direction[0], direction[1], e2));
    }
}

// Looks one navigation step ahead and writes the x and y a point has there into the misc of the
// same point in the current image; these are positions, not differences. Nothing happens when that
// step leads past the last image.
void CKorvoDoc::OnComputeDisplacementsSelectedPoints() {
    if (!HasCurrentIndex() || !GetCurrentEntry()) return;
    const int t = m_currentIndex + std::max(1, m_navigationStep);
    CImageEntry* later = t < GetEntryCount() ? GetEntry(t) : nullptr;
    if (!later) return;
    objectdata& mesh = GetCurrentEntry()->m_ObjectData;
    std::vector<int> ids;
    mesh.GetSelectedPoints(ids);
    std::string missing;
    for (std::size_t j = 1; j < ids.size(); ++j) {
        const auto found = later->m_ObjectData.m_points.find(ids[j]);
        if (found == later->m_ObjectData.m_points.end()) {
            missing += korvo::Format("\n%d", ids[j]);
            continue;
        }
        ZPoint& p = mesh.m_points[ids[j]];
        // Clearing comes after the lookup, so a point missing from the later image keeps its old
        // values.
        p.misc.clear();
        p.misc.push_back(found->second.x);
        p.misc.push_back(found->second.y);
    }
    m_settings.m_nMiscType = 4;
    m_settings.m_bShowPointValues = true;
    if (!missing.empty()) Prompts().Warn(later->m_strName + " has none of these points; they keep their values:" + missing);
}

// --- Traction fields ---

namespace {

// The grid has 58 x 154 = 8932 cells spread over an image of 2496 x 960 pixels. The reader, the
// index arithmetic and the point positions share these constants.
constexpr int kTractionRows = 58, kTractionColumns = 154;
constexpr int kTractionWidth = 2496, kTractionHeight = 960;

// The field of a component file, column by column (the row runs fastest), as the traction
// reader reads it: the last number of a line counts, a short file leaves the other cells 0,
// lines past the grid are not read; what it took in part goes to `notes`. "" or why the file
// cannot be read (unopened, or no number in it), naming the file.
std::string ReadTractionGrid(const std::string& path, std::vector<double>& grid, std::vector<std::string>& notes) {
    if (std::string refused = korvo::InputFileRefusal(path, korvo::kLargestTextFile, "traction file"); !refused.empty()) return refused + ".";
    CFileIO io;
    matrixT<double> cells;
    double low = 0.0, high = 0.0;
    std::vector<std::string> said;
    if (io.ReadTractionFile(path, kTractionRows, kTractionColumns, cells, low, high, &said) != 1)
        return io.LastError() + ".";
    if (!io.LastError().empty()) return io.LastError() + ".";
    // Cell (row, column) is stored at column * 58 + row, so row 3 of column 2 is element 119.
    // OnTractionToImage uses the same formula and must stay in step.
    grid.assign(static_cast<std::size_t>(kTractionRows) * kTractionColumns, 0.0);
    for (int column = 0; column < kTractionColumns; ++column)
        for (int row = 0; row < kTractionRows; ++row) grid[column * kTractionRows + row] = cells(row, column);
    notes.insert(notes.end(), said.begin(), said.end());
    return {};
}

}  // namespace

std::string CKorvoDoc::TractionYPath(const std::string& xPath) {
    const std::size_t cut = LastSlash(xPath);
    const std::size_t at = xPath.rfind("_X");
    if (at == std::string::npos || (cut != std::string::npos && at < cut)) return {};
    std::string y = xPath;
    y[at + 1] = 'Y';
    return y;
}

// For /d/A_X.0001 the tail is 0001 and the result /d/ObjectData/PC_C1.00001.O. What stands before
// the last dot plays no part, so files of a folder that share a last part share an output;
// OnTractionToImage settles such clashes.
std::string CKorvoDoc::TractionOutputPath(const std::string& xPath) {
    const std::size_t cut = LastSlash(xPath);
    const std::string folder = cut == std::string::npos ? std::string(".") : xPath.substr(0, cut);
    const std::string name = cut == std::string::npos ? xPath : xPath.substr(cut + 1);
    // The part of the file name after its last '.', at most 10 characters (the frame number).
    const std::size_t dot = name.rfind('.');
    const std::string tail = (dot == std::string::npos ? name : name.substr(dot + 1)).substr(0, 10);
    return folder + "/ObjectData/PC_C1.0" + tail + ".O";
}

// Pairs each x file of a folder with its y file, reads both grids and writes one digitisation
// whose points carry the two components in misc. A pair passes through reading, the claim on the
// output name and the user's consent to replace, in that order; failing one of them skips that
// pair and the loop goes on.
void CKorvoDoc::OnTractionToImage() {
    const auto chosen = Prompts().ChooseFolder("Select Traction Directory", m_app.GetCurrentDir());
    if (!chosen) return;
    const std::string folder = chosen->string();
    std::vector<std::string> listed;
    DirUtil().FindFilesContaining(listed, folder, "_X");
    std::string problems, notes;
    // The y file of a listed x file holds "_X" too when the x name has another one before its
    // last (a_X_b_Y.txt beside a_X_b_X.txt): it is that pair's y component, not an x file.
    std::vector<std::string> xFiles;
    for (const std::string& path : listed) {
        const bool yOfAnother = std::any_of(listed.begin(), listed.end(), [&](const std::string& other) {
            return &other != &path && TractionYPath(other) == path;
        });
        if (!yOfAnother) xFiles.push_back(path);
    }
    // Pairs whose frame parts agree (A_X.0001, B_X.0001) name one output: the first in the
    // listing writes it, the others are not converted, each named.
    DerivedNames names(listed);
    // The output is the digitisation of the field's image in the folder's "ObjectData": one
    // there (the user's own, or an earlier field edited since) is replaced only when the user
    // says so, one question for the folder.
    std::vector<std::string> outputs;
    for (const std::string& xPath : xFiles)
        if (!TractionYPath(xPath).empty()) outputs.push_back(TractionOutputPath(xPath));
    ReplaceOnceForRun replacing(Prompts(), "Traction To Image", outputs, "keeps them as they are and converts none of those fields");
    int written = 0;
    const int total = static_cast<int>(xFiles.size());
    for (int k = 0; k < total; ++k) {
        if (m_app.m_workProgress && !m_app.m_workProgress("Traction To Image", k, total)) {
            problems += "\nCancelled: the remaining files were not converted.";
            break;
        }
        const std::string& xPath = xFiles[k];
        const std::string yPath = TractionYPath(xPath);
        if (yPath.empty()) {
            // The listing matches "_x" as well; only an upper-case "_X" names its y file.
            problems += "\n" + xPath + ": its name holds no \"_X\" to turn into \"_Y\".";
            continue;
        }
        std::vector<double> gx, gy;
        std::vector<std::string> read;
        std::string why = ReadTractionGrid(xPath, gx, read);
        if (why.empty()) why = ReadTractionGrid(yPath, gy, read);
        if (!why.empty()) {
            problems += "\n" + why;
            continue;
        }
        objectdata mesh;
        // Ids run along the rows, id = 10000 + row * 154 + column, from 10000 to 18931, so a given
        // cell has the same id in each field written.
        int id = 10000;
        for (int row = 0; row < kTractionRows; ++row)
            for (int column = 0; column < kTractionColumns; ++column, ++id) {
                ZPoint p;
                p.iden = id;
                // The middle of the cell, rounded to the nearest pixel: column 0 gives 8 and
                // column 153 gives 2488; rows run from 8 to 952.
                p.x = static_cast<float>(std::floor((column + 0.5) * kTractionWidth / kTractionColumns + 0.5));
                p.y = static_cast<float>(std::floor((row + 0.5) * kTractionHeight / kTractionRows + 0.5));
                // The grids are filled column by column while this loop goes row by row, so the
                // index is computed and cannot be a running counter.
                const int cell = column * kTractionRows + row;
                p.misc = {gx[cell], gy[cell]};
                mesh.m_points[id] = p;
            }
        const std::string out = TractionOutputPath(xPath);
        // The name is claimed only once both files have been read, so an unreadable pair does not
        // block a later one with the same output.
        if (names.Take({out}, xPath).empty()) {
            problems += "\n" + xPath + ": its field would be written to " + out + ", where " + names.WhyTaken(out) +
                        "; it was not converted.";
            continue;
        }
        // A refusal is not added to the problems: replacing remembers the path, and Kept lists it
        // in the closing line.
        if (!replacing.MayWrite(out)) continue;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
        if (mesh.WriteObjectData(out) == 1) {
            ++written;
            for (const std::string& note : read) notes += "\n" + note + ".";
        } else {
            problems += "\n" + xPath + ": " + out + " could not be written.";
        }
    }
    if (m_app.m_workProgress) m_app.m_workProgress("Traction To Image", total, total);
    // A file short of the grid, longer than it or with words beside its numbers is converted
    // as far as it reads; the user is told where, so that a field not as it was meant is seen.
    if (!notes.empty()) Prompts().Warn("Traction To Image converted these traction files as far as they read:" + notes);
    if (!problems.empty()) Prompts().Error("These traction pairs were not converted:" + problems);
    std::string kept;
    for (const std::string& k : replacing.Kept()) kept += "\n" + k;
    if (!kept.empty()) kept = "\nKept as they were (not replaced, as answered):" + kept;
    m_app.WriteOutput(korvo::Format("Traction To Image: %d of %d traction fields written.%s\n", written, total, kept.c_str()));
}

// --- Image types and the tracking job ---

namespace {

// Returns 0 on success. A type outside 0 to 2 also returns 0 with the image unchanged, so a caller
// must rule such types out first, as OnImageProperties does.
int ConvertTo(std::unique_ptr<Image>& image, int type) {
    switch (type) {
    case 0: return CImageLoader::ConvertToMono8(image);
    case 1: return CImageLoader::ConvertToMono16(image);
    case 2: return CImageLoader::ConvertToRGB8(image);
    default: return 0;
    }
}

}  // namespace

// Accepted settings are stored whatever else is chosen; then an image type from 0 to 2 is applied
// either to the current image in memory or, with m_bApplyToAll, to the files of the set on disk.
void CKorvoDoc::OnImageProperties() {
    CImageEntry* entry = HasCurrentIndex() ? GetCurrentEntry() : nullptr;
    if (!entry || !entry->m_pImage) return;
    GlobalSettings& settings = m_app.m_GlobalSettings;
    CImagePropertiesDlg dialog;
    const int type = entry->m_pImage->GetType();
    dialog.m_nConvertToType = type >= 0 && type <= 2 ? type : CImagePropertiesDlg::kNoConversion;
    // A negative stored quality would wrap to a huge unsigned value.
    dialog.m_nJpegQuality = static_cast<unsigned>(std::max(0, settings.m_nJpegQuality));
    dialog.m_bLzw = settings.m_bLzwCompress ? 1 : 0;
    dialog.m_strFileType = settings.m_strDefaultExtension;
    dialog.m_bScaleToFullRange = settings.m_bScaleToFullRange ? 1 : 0;
    if (!m_app.Dialogs().RunImageProperties(dialog) || !dialog.Validate().empty()) return;
    settings.m_nJpegQuality = static_cast<int>(dialog.m_nJpegQuality);
    settings.m_bLzwCompress = dialog.m_bLzw != 0;
    settings.m_strDefaultExtension = dialog.m_strFileType;
    settings.m_bScaleToFullRange = dialog.m_bScaleToFullRange != 0;
    const int wanted = dialog.m_nConvertToType;
    if (wanted < 0 || wanted > 2) return;
    if (!dialog.m_bApplyToAll) {
        if (entry->m_pImage->GetType() == wanted) return;
        if (ConvertTo(entry->m_pImage, wanted) != 0) {
            Prompts().Warn("Not enough memory to convert the image.");
            return;
        }
        // The converted image is a change of the window like any other: closing asks for it.
        SetModifiedFlag();
        UpdateAllViews();
        return;
    }
    const std::vector<std::string> files = SeriesFiles();
    if (files.empty()) return;
    static const char* const kTypeNames[] = {"8 Bit Grayscale", "16 Bit Grayscale", "24 Bit RGB Color"};
    if (!Prompts().AskYesNo(korvo::Format("Convert all %zu images of the set to %s and save each over its file?\n"
                                          "Images already of that type are left as they are.",
                                          files.size(), kTypeNames[wanted])))
        return;
    CImageLoader loader;
    std::string failures;
    int saved = 0;
    const int total = static_cast<int>(files.size());
    for (int k = 0; k < total; ++k) {
        if (m_app.m_workProgress && !m_app.m_workProgress("Image Properties", k, total)) {
            failures += "\nCancelled: the remaining images were not converted.";
            break;
        }
        std::unique_ptr<Image> image;
        if (loader.LoadImage(image, korvo::ToForwardSlashes(files[k])) != CImageLoader::kLoaded) {
            failures += "\n" + loader.GetLastError();
            continue;
        }
        // Such an image is neither saved nor listed as a failure, so the closing count can be
        // lower than the total without a warning.
        if (image->GetType() == wanted) continue;
        if (ConvertTo(image, wanted) != 0) {
            failures += "\n" + files[k] + ": not enough memory to convert it";
            continue;
        }
        if (loader.SaveImage(image.get(), korvo::ToForwardSlashes(files[k]), 75, true) != CImageLoader::kSaved)
            failures += "\n" + loader.GetLastError();
        else
            ++saved;
    }
    if (m_app.m_workProgress) m_app.m_workProgress("Image Properties", total, total);
    m_app.WriteOutput(korvo::Format("Image Properties: %d of %d images converted and saved.\n", saved, total));
    if (!failures.empty()) Prompts().Warn("These images were not converted:" + failures);
}

// Writes a job file for a later batch run; no tracking takes place here. Returns the path of the
// job, or an empty string when there is no current image, the dialog is cancelled or asks for
// another batch, the user keeps a waiting job, or the write fails.
std::string CKorvoDoc::OnBatchProcessing() {
    CImageEntry* current = HasCurrentIndex() ? GetCurrentEntry() : nullptr;
    if (!current) return {};
    CBatchProcessDlg dialog;
    if (!m_app.Dialogs().RunBatchProcess(dialog) || !dialog.IsTrackingBatch()) return {};
    const std::filesystem::path folder = m_app.Profile().Path().parent_path() / "InputPeltra";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / (korvo::PathStemFirstDot(current->m_strPath) + ".txt")).string();
    std::vector<std::string> images, digitisations;
    for (int k = 0; k < GetEntryCount(); ++k)
        if (const CImageEntry* entry = GetEntry(k)) {
            // Both lists grow together, so position k in each refers to the same image; a null
            // entry is left out of both.
            images.push_back(entry->m_strPath);
            digitisations.push_back(entry->m_strObjectDataPath);
        }
    std::vector<int> ids;
    current->m_ObjectData.GetAllPoints(ids);
    // These search and tracker values are fixed in the code and do not come from the dialog, so
    // each job carries the same ones: a source area of 50 x 50, a search area of 70 x 50, a step
    // of 1 for both and the identity matrix.
    CSearchParam search;
    search.m_source.m_u = {50, 0};
    search.m_source.m_v = {0, 50};
    search.m_search.m_u = {70, 0};
    search.m_search.m_v = {0, 50};
    search.m_templateStep = search.m_searchStep = 1;
    search.SetMatrix(Matrix2(1, 0, 0, 1));
    TrackerOpts options;
    options.m_flagA = 1;
    options.m_flagB = 1;
    options.m_threshold = 0.85;
    options.m_size = 5;
    options.m_extra1 = 0;
    options.m_extra2 = 3;
    // The job is named after the set's first image, so another set whose first image has the
    // same name writes the same file: a job still waiting for the batch run is replaced only
    // when the user says so.
    if (!AskBeforeReplacing(Prompts(), "Batch Processing", ExistingPaths({path}),
                            "keeps that job as it is and writes no new one")) {
        m_app.WriteOutput("Batch Processing: no tracking job was written; the waiting job " + path + " is kept.\n");
        return {};
    }
    PeltraIO io;
    if (io.WriteTrackingFile(path, images, digitisations, ids, search, options, false, false,
                             GetFolderOfPath(current->m_strPath)) != 1) {
        Prompts().Error(io.LastError());
        return {};
    }
    m_app.WriteOutput("Tracking job written for the mesh tool's batch run:\n" + path + "\n");
    return path;
}
