/*
 * Builds a random Voronoi tissue of sorting cell types, turns the user's percentages and run
 * controls into engine settings, and writes the result as a model file in a folder of its own.
 * GenerateTissue draws seeds and hands each to Generate, which fills the model, gives the cells
 * their types and marks the mesh ready; WriteRun needs that mark, checks the settings, sets up the
 * simulation and clears the mark after a successful write. ReadRunSettings goes the other way,
 * from a loaded model back to the fields. The seed and type draws share one process-wide random
 * source, so the points at which it is seeded decide which sequences repeat.
 */
#include "app/SortingSetup.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <charconv>
#include <limits>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>

#include "engine/boundary/BCNode.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Viscous.h"
#include "engine/io/ControlParameters.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/model/CMekonData.h"
#include "meshgen/CVoronoi2D.h"
#include "digitizing/CImageEntry.h"
#include "app/CKorvoDoc.h"
#include "app/ModelTransform.h"
#include "images/CSmartNavigate.h"
#include "foundation/DirUtil.h"
#include "foundation/EngineUtil.h"
#include "platform/CrtRandom.h"
#include "platform/Format.h"

namespace fs = std::filesystem;

// A variable that is set but empty counts as unset, so the choice falls through from XDG_DATA_HOME
// to HOME and then to the temporary folder. Only the path is composed here; WriteRun makes the
// folders.
std::string CSortingSimDlg::DefaultOutputFolder() {
    fs::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) base = data;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
    else {
        std::error_code ec;
        // The overload with an error code reports a missing temporary folder without throwing,
        // which matters because this function initialises a member of every dialog object.
        base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
    }
    return (base / "Korvo" / "SimulationData").string();
}

unsigned CSortingSimDlg::SecondsNow() { return static_cast<unsigned>(std::time(nullptr)); }

// Seeding restarts the shared source, so two calls within one clock second return the same seed.
// For a further seed in the same round, GenerateTissue calls NextTissueSeed, which goes on without
// seeding.
int CSortingSimDlg::DrawTissueSeed() const {
    korvo::CrtSrand(m_clock());
    return NextTissueSeed();
}

int CSortingSimDlg::NextTissueSeed() {
    // A draw times 100000 passes the largest int: the product is taken in 64 bits.
    return static_cast<int>(static_cast<std::int64_t>(korvo::CrtRand()) * 100000 / korvo::kCrtRandMax);
}

// The returned pointer is the sign of success: `why` keeps the last refusal even when a later seed
// gives a tissue. Each seed passed over is remembered, both for the message and so that it is not
// tried twice.
std::unique_ptr<CMekonData> CSortingSimDlg::GenerateTissue(std::string& why, std::vector<std::string>& notes) {
    why.clear();
    std::vector<int> tried;
    int seed = DrawTissueSeed();
    for (int draw = 0; draw < kTissueDraws; ++draw) {
        // Each seed gets a new model, because the generator works directly on the one it is given
        // and a failed attempt must not leave parts in the next.
        auto model = std::make_unique<CMekonData>("Generate");
        const std::string failed = Generate(*model, seed);
        if (failed.empty()) {
            if (!tried.empty()) {
                std::string seeds;
                for (int t : tried) seeds += (seeds.empty() ? "" : ", ") + std::to_string(t);
                notes.push_back(korvo::Format("the seed%s %s gave no tissue (a forming point found no place); the "
                                              "tissue is that of the seed %d",
                                              tried.size() == 1 ? "" : "s", seeds.c_str(), seed));
            }
            return model;
        }
        why = failed;
        tried.push_back(seed);
        // The next draw of the source, passing over seeds tried already.
        do {
            seed = NextTissueSeed();
        } while (std::find(tried.begin(), tried.end(), seed) != tried.end());
    }
    std::string seeds;
    for (int t : tried) seeds += (seeds.empty() ? "" : ", ") + std::to_string(t);
    why = korvo::Format("no tissue was made from the %d seeds drawn (%s); the last said:\n", kTissueDraws, seeds.c_str()) +
          why;
    return nullptr;
}

void CSortingSimDlg::FillVoronoiParameters(Voronoi2DParameters& record, int seed) const {
    record.SetNumberOfCells(m_Number);
    // The spacing falls with the square root of the cell count, so four times the cells halve it.
    // With 50 cells the root is about 121.7 and the spacing about 97.5; with 200 cells it is about
    // 48.7. The count must be at least 1, which CheckSettings tests and this method does not.
    record.SetSpacing(std::sqrt(1.0e6 / (m_Number * 0.9) * 4.0 / 6.0) * 0.89 * 0.9);
    record.SetLength(1000.0);
    record.SetWidth(1000.0);
    record.Circular = true;
    record.XGain = record.YGain = 1.0;
    record.HexMesh = false;
    record.SetAllSidesFree();
    record.MinSideLength = 0;
    record.RandomSeed = true;
    record.Periodic = false;
    record.Seed = seed;
}

// A failed generation returns before any dialog state changes, so GenerateTissue can try several
// seeds without moving the run name on or touching the ready mark.
std::string CSortingSimDlg::Generate(CMekonData& model, int seed) {
    Voronoi2DParameters record;
    FillVoronoiParameters(record, seed);
    CVoronoi2D generator(record, &model, false);
    if (generator.Generate() != 1) return generator.LastError();
    m_MeshReady = true;
    NextFreeTestName();
    ApplyRandomTypes(model);
    SetUpTypeTable(model);
    return {};
}

// The old control is erased first, so nothing set on it survives. SetUpSimulation therefore calls
// this before it writes its own values into the control.
void CSortingSimDlg::SetUpTypeTable(CMekonData& model) const {
    model.m_ElementControls.erase("ECCell1");
    model.AddElementControl(3, "ECCell1");
    if (auto* control = dynamic_cast<ECCell*>(model.m_ElementControls["ECCell1"].get())) {
        control->m_CellTypeNames = {"TypeA", "TypeB", "TypeC", "Medium"};
        // The values follow the order of the type names, row by row through the upper triangle: A
        // with A, B, C, Medium; B with B, C, Medium; C with C, Medium; Medium with itself, which
        // is 0. Four types make 4 * 5 / 2 = 10 pairs, so another type name or another order means
        // rearranging this list.
        control->m_EdgeProperties = {m_AA, m_AB, m_AC, m_AM, m_BB, m_BC, m_BM, m_CC, m_CM, 0.0};
    }
}

// The clock value is recorded at each call, also when the source is not seeded. Example: Generate
// at second 100 seeds with 100, a press at 100 goes on with the sequence, and a press at 101 seeds
// with 101. The two recorded fields are mutable because the method is const.
void CSortingSimDlg::ApplyRandomTypes(CMekonData& model, bool pressed) const {
    const std::string names[3] = {"TypeA", "TypeB", "TypeC"};
    const unsigned now = m_clock();
    // m_typesDrawn keeps the initial clock value 0 from passing for an earlier draw when the clock
    // itself returns 0.
    if (!(pressed && m_typesDrawn && now == m_typesClock)) korvo::CrtSrand(now);
    m_typesClock = now;
    m_typesDrawn = true;
    model.AssignRandomCellTypes(m_TypePercent, names, m_Colours);
}

// MyRun001 becomes MyRun002, MyRun7 becomes MyRun008, MyRun999 becomes MyRun1000 and Test becomes
// Test002. A name made of digits alone has no prefix to keep, so 2024 becomes 2024002. An empty
// name is left alone, since its path would be the output folder itself. If the existence test
// fails with an error, it yields false and the loop ends with the name as it stands.
void CSortingSimDlg::NextFreeTestName() {
    std::error_code ec;
    while (!m_RunName.empty() && fs::exists(fs::path(m_OutputFolder) / m_RunName, ec)) {
        // After the scan this is the index of the first trailing digit, or the length of the name
        // when it ends in none. For MyRun001 it is 5.
        std::size_t digits = m_RunName.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(m_RunName[digits - 1]))) --digits;
        if (digits < m_RunName.size() && digits > 0) {
            const std::string prefix = m_RunName.substr(0, digits);
            const long value = std::atol(m_RunName.c_str() + digits);
            char text[32];
            std::snprintf(text, sizeof text, "%03ld", value + 1);
            m_RunName = prefix + text;
        } else {
            m_RunName += "002";
        }
    }
}

// Less strict than NextFreeTestName, which also steps past an empty folder.
bool CSortingSimDlg::RunNameTaken() const {
    if (m_RunName.empty()) return false;
    const fs::path folder = fs::path(m_OutputFolder) / m_RunName;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return false;
    if (!fs::is_directory(folder, ec)) return true;
    // A folder that cannot be listed is taken too: what it holds is unknown.
    const fs::directory_iterator first(folder, ec);
    // A default-made iterator is the end iterator, so a first entry that differs from it means the
    // folder holds something.
    return ec || first != fs::directory_iterator();
}

// The search runs on a scratch dialog, so this object's run name stays unchanged. The output
// folder and the run name are the only fields the search reads.
std::string CSortingSimDlg::NextFreeName() const {
    CSortingSimDlg copy;
    copy.m_OutputFolder = m_OutputFolder;
    copy.m_RunName = m_RunName;
    copy.NextFreeTestName();
    return copy.m_RunName;
}

// Appending an absolute path to a folder replaces the folder altogether, and ".." climbs out of
// it; refusing both separators and the dot names keeps the run directly below the output folder.
// The name also serves as the stem of the model file.
std::string CSortingSimDlg::CheckRunName(const std::string& name) {
    if (name.empty()) return "The run has no name.";
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return "The run name \"" + name + "\" holds a path separator; it must name one folder in the output folder.";
    if (name == "." || name == "..") return "The run name \"" + name + "\" does not name a folder of its own.";
    return {};
}

// May be called again on the same model: the control, material and boundary condition are erased
// and made anew, and the step total is set from the fields, not added to its old value.
void CSortingSimDlg::SetUpSimulation(CMekonData& model) const {
    const double r = model.m_AverageCellRadius;
    SetUpTypeTable(model);
    if (auto* control = dynamic_cast<ECCell*>(model.m_ElementControls["ECCell1"].get())) {
        control->m_VolumeConstraint = true;
        control->m_VolumeConstraintValue = 20.0;
        control->m_PlaneState = 1;
        control->m_PlaneValue = 0.0;
        // The fields are percentages of the average cell radius, the model holds lengths: 5 % at a
        // radius of 20 gives 1.0. CheckLengths repeats this expression and must change with it.
        control->m_MinLength = m_MinLength * r / 100.0;
        control->m_NewLength = m_NewLength * r / 100.0;
        control->m_MaxLength = m_MaxLength * r / 100.0;
        control->m_TonusRandomVariation = true;
        // Percent becomes a fraction here, 30 to 0.3; ReadRunSettings multiplies by 100 again.
        control->m_TonusRandomVariationValues[0] = m_RandomVariation / 100.0;
        control->m_TonusRandomVariationValues[1] = m_MaxVariationRate / 100.0;
    }
    model.m_Materials.erase("VI1");
    model.AddMaterial(3, "VI1", m_Viscosity, 0.0);
    if (auto* viscous = dynamic_cast<Viscous*>(model.m_Materials["VI1"].get())) {
        viscous->m_Viscosity = m_Viscosity;
        viscous->m_PoissonRatio = 0.0;
    }
    auto& c = model.m_Controls;
    c.m_StepSize = m_StepSize;
    // The engine's step number is a total that includes the steps already run: 1000 more steps
    // from active step 200 give 1200.
    c.m_NumberSteps = m_NumSteps + c.m_ActiveStep;
    c.m_OutputEvery = c.m_OutputEveryData = m_OutputEvery;
    c.m_BlowUp = true;
    c.m_BlowUpLimit = 1000.0;
    model.m_BoundaryConditions.erase("1");
    model.AddBoundaryCondition(BoundaryCondition::kNode, "1");
    if (auto* pin = dynamic_cast<BCNode*>(model.m_BoundaryConditions["1"].get())) {
        pin->SetDefaults();
        // The box is brought up to date first, since the search for the node reads its limits.
        model.CalculateBoundingBox();
        double distance = 0.0;
        pin->m_NodeID = model.FindNearestNode((model.m_BoxMaxX - model.m_BoxMinX) / 2.0,
                                              (model.m_BoxMaxY - model.m_BoxMinY) / 2.0, distance, false);
    }
}

namespace {

// The text without blanks around it.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // A character other than a blank is known to exist by now, so the backward search finds one as
    // well.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// The whole trimmed text must be used up, so "1000o" is refused, not read as 1000. `value` is
// written only on success, so a refused entry leaves the caller's number as it was.
std::string CSortingSimDlg::ReadReal(const std::string& label, const std::string& text, double& value) {
    const std::string t = Trimmed(text);
    double v = 0.0;
    // std::from_chars takes a leading minus but not a leading plus, so the plus is stepped over.
    const char* first = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
    const auto result = std::from_chars(first, t.data() + t.size(), v);
    // std::from_chars also reads "inf" and "nan", which the finite test turns away.
    if (t.empty() || result.ec != std::errc() || result.ptr != t.data() + t.size() || !std::isfinite(v))
        return label + ": \"" + text + "\" is not a number.";
    value = v;
    return {};
}

// Reading goes through a real number, so "1e3" gives 1000 and "2.0" gives 2. The range is tested
// before the cast, because converting a double that does not fit an int is undefined.
std::string CSortingSimDlg::ReadWhole(const std::string& label, const std::string& text, int& value) {
    double v = 0.0;
    if (!ReadReal(label, text, v).empty() || std::floor(v) != v) return label + ": \"" + text + "\" is not a whole number.";
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return korvo::Format("%s: %s is out of range (at most %d).", label.c_str(), text.c_str(),
                             std::numeric_limits<int>::max());
    value = static_cast<int>(v);
    return {};
}

// Returns the first refusal found. The lengths are tested only for sign here; whether they fit
// depends on the model's radius, which CheckLengths takes separately.
std::string CSortingSimDlg::CheckSettings() const {
    if (m_Number < 1) return korvo::Format("Number: the tissue needs at least 1 cell (it is %d).", m_Number);
    if (std::string why = CheckShares(); !why.empty()) return why;
    const std::pair<const char*, double> nonNegative[] = {
        {"Random Variation (%)", m_RandomVariation}, {"Max Variation Rate (%/Time)", m_MaxVariationRate},
        {"Min", m_MinLength}, {"New", m_NewLength}, {"Max", m_MaxLength}};
    for (const auto& [label, value] : nonNegative)
        if (value < 0.0) return korvo::Format("%s must not be negative (it is %g).", label, value);
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (!(m_Viscosity > 0.0)) return korvo::Format("Viscosity must be greater than 0 (it is %g).", m_Viscosity);
    if (!(m_StepSize > 0.0)) return korvo::Format("Step Size must be greater than 0 (it is %g).", m_StepSize);
    // A run of 0 steps, or with an output at every step ("Output Every" 0), runs as the engine
    // runs it; a step count the run's model file cannot hold is refused (the run reloads it).
    if (m_NumSteps < 0 || m_NumSteps > ControlParameters::kMaxSteps)
        return korvo::Format("Num Steps must lie between 0 and %d (it is %d).", ControlParameters::kMaxSteps, m_NumSteps);
    return {};
}

std::string CSortingSimDlg::CheckShares() const {
    // A cell's type is drawn with the weights of the shares: with none above 0 the draw gave
    // every cell the last type, TypeC, which no share asked for.
    static const char* const percents[3] = {"Type A %", "Type B %", "Type C %"};
    for (int k = 0; k < 3; ++k)
        if (m_TypePercent[k] < 0.0) return korvo::Format("%s must not be negative (it is %g).", percents[k], m_TypePercent[k]);
    // Negative shares are already refused, so a sum of 0 can only mean that all three are 0. The
    // sum need not be 100, as the shares act as weights.
    if (m_TypePercent[0] + m_TypePercent[1] + m_TypePercent[2] <= 0.0)
        return "Type A %, Type B % and Type C % are all 0: at least one type must have cells.";
    return {};
}

std::string CSortingSimDlg::CheckLengths(double radius, std::string* field) const {
    const std::pair<const char*, double> lengths[] = {{"Min", m_MinLength}, {"New", m_NewLength}, {"Max", m_MaxLength}};
    for (const auto& [label, percent] : lengths) {
        // As SetUpSimulation computes it: a length beyond the largest double is no number the
        // model file can hold, and the run's model would be refused.
        if (std::isfinite(percent * radius / 100.0)) continue;
        // Set only on a refusal; with several bad lengths it names the first in the order Min,
        // New, Max.
        if (field) *field = label;
        return korvo::Format("%s: %g %% of the average cell radius (%g) is a length beyond what a model file holds.",
                             label, percent, radius);
    }
    return {};
}

// All refusals come before the first change to the disk or the model, and they leave `failed`
// false. A failed write leaves the mesh marked ready, so the same model can be written again.
std::string CSortingSimDlg::WriteRun(CMekonData& model, bool* failed) {
    if (failed) *failed = false;
    if (!m_MeshReady) return "First Generate or Load a mesh";
    if (std::string why = CheckSettings(); !why.empty()) return why;
    if (std::string why = CheckLengths(model.m_AverageCellRadius); !why.empty()) return why;
    if (std::string why = CheckRunName(m_RunName); !why.empty()) return why;
    const fs::path folder = fs::path(m_OutputFolder) / m_RunName;
    if (RunNameTaken())
        return "Cell Sorting Setup: the output folder already holds " + m_RunName + " (" + folder.string() +
               "); a new run is not written over an earlier one's files. Nothing was written; choose another Test Name "
               "(" + NextFreeName() + " is free).";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Creating a folder that already exists is no error, so an empty run folder is accepted; the
    // second test makes sure that a folder really stands there.
    if (std::error_code kind; ec || !fs::is_directory(folder, kind)) {
        if (failed) *failed = true;
        return "The run folder " + folder.string() + " could not be made: " + ec.message();
    }
    const fs::path file = folder / (m_RunName + ".txt");
    SetUpSimulation(model);
    model.m_FileName = file.string();
    model.m_HistoryRow = false;
    std::string error;
    if (WriteLoadableModelFile(model, file.string(), false, &error) != 1) {
        if (failed) *failed = true;
        return "The model file " + file.string() + " could not be written" + (error.empty() ? "." : ": " + error);
    }
    m_LastRunFile = file.string();
    // One ready mesh serves one written run: the next WriteRun is refused until Generate or
    // ReadRunSettings sets the mark again.
    m_MeshReady = false;
    return {};
}

// The names are not checked for a model file inside, so the path RunFile builds from one of them
// may not exist.
std::vector<std::string> CSortingSimDlg::ListRuns() const {
    std::vector<std::string> names;
    DirUtil().ListSubdirNames(names, m_OutputFolder);
    return names;
}

// Must build the same path as WriteRun, or written runs are no longer found by name.
std::string CSortingSimDlg::RunFile(const std::string& name) const {
    return (fs::path(m_OutputFolder) / name / (name + ".txt")).string();
}

// Reverses SetUpSimulation. Fields whose control or material the model lacks keep their values, as
// do the cell count and the type shares, which are not read here.
void CSortingSimDlg::ReadRunSettings(const CMekonData& model) {
    const auto& c = model.m_Controls;
    m_StepSize = c.m_StepSize;
    // Takes off the steps already run: a total of 1200 at active step 200 shows 1000.
    m_NumSteps = c.m_NumberSteps - c.m_ActiveStep;
    m_OutputEvery = c.m_OutputEvery;
    const auto control = model.m_ElementControls.find("ECCell1");
    if (control != model.m_ElementControls.end())
        if (const auto* cell = dynamic_cast<const ECCell*>(control->second.get())) {
            const double r = model.m_AverageCellRadius;
            EngineUtil util;
            // With a radius of 0 a percentage cannot be formed, so the three length fields stay as
            // they are.
            if (r != 0.0) {
                m_MinLength = util.RoundToDigits(cell->m_MinLength * 100.0 / r, 2);
                m_NewLength = util.RoundToDigits(cell->m_NewLength * 100.0 / r, 2);
                m_MaxLength = util.RoundToDigits(cell->m_MaxLength * 100.0 / r, 2);
            }
            m_RandomVariation = cell->m_TonusRandomVariationValues[0] * 100.0;
            m_MaxVariationRate = cell->m_TonusRandomVariationValues[1] * 100.0;
            // Tensions are looked up by type name, not by position, so the order of the loaded
            // table does not matter.
            const std::pair<double*, std::pair<const char*, const char*>> pairs[] = {
                {&m_AA, {"TypeA", "TypeA"}}, {&m_AB, {"TypeA", "TypeB"}}, {&m_AC, {"TypeA", "TypeC"}},
                {&m_AM, {"TypeA", "Medium"}}, {&m_BB, {"TypeB", "TypeB"}}, {&m_BC, {"TypeB", "TypeC"}},
                {&m_BM, {"TypeB", "Medium"}}, {&m_CC, {"TypeC", "TypeC"}}, {&m_CM, {"TypeC", "Medium"}}};
            for (const auto& [field, types] : pairs) *field = cell->GetEdgeProperty(types.first, types.second);
        }
    const auto material = model.m_Materials.find("VI1");
    if (material != model.m_Materials.end())
        if (const auto* viscous = dynamic_cast<const Viscous*>(material->second.get())) m_Viscosity = viscous->m_Viscosity;
    m_MeshReady = true;
}

bool LoadSortingRun(CKorvoDoc& doc, const std::string& modelFile) {
    doc.m_navigator.reset();
    // The count before the load tells the old entries from the new one, which is expected at the
    // end of the list.
    const std::size_t before = doc.m_entries.size();
    if (doc.LoadImageFile(modelFile) != 1) return false;
    if (doc.m_entries.size() != before + 1) return false;
    // The entry that was current gives way to the run's: its slot is removed, not left empty.
    if (doc.m_currentIndex >= 0 && doc.m_currentIndex < static_cast<int>(before)) {
        // Example: with 3 entries and entry 1 current, the load makes 4, erasing slot 1 leaves 3,
        // and the run's entry ends at index 2.
        const std::size_t old = static_cast<std::size_t>(doc.m_currentIndex);
        doc.m_entries.erase(doc.m_entries.begin() + old);
        // The layer lists run parallel to the entries and must lose the same slot, or later
        // entries would be paired with the wrong layers. They may be shorter than the entry list,
        // hence the size tests.
        if (old < doc.m_activeLayerIds.size()) doc.m_activeLayerIds.erase(doc.m_activeLayerIds.begin() + old);
        if (old < doc.m_layerMaps.size()) doc.m_layerMaps.erase(doc.m_layerMaps.begin() + old);
    }
    // Set after the erasure, which moves the new entry down by one.
    doc.m_currentIndex = static_cast<int>(doc.m_entries.size()) - 1;
    doc.SetTitle(doc.m_entries.back()->m_strName);
    // The old navigator was dropped at the start, so one found here was made during the load.
    if (doc.m_navigator) doc.m_navigator->InitFromFile(modelFile);
    doc.m_navigationOn = true;
    doc.m_isModelDocument = 1;
    UpdateModelTransform(doc);
    doc.UpdateAllViews();
    return true;
}
