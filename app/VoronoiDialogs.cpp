/*
 * Turns typed text into numbers and back, keeps one replaceable messenger for warnings and a log
 * file, and holds the state of a paged parameter dialog without drawing it. The dialog works
 * directly on the caller's record: text goes in when a field loses focus, clicks flip its flags,
 * and the item queries read it back for display. The overall boundary choice is the dialog's own
 * state, so it has to be brought back in line with the record's four side flags whenever a side
 * changes.
 */
#include "app/VoronoiDialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "engine/io/Voronoi2DParameters.h"

// Formats with up to `digits` significant digits and makes sure a finite number shows a decimal
// point: 5 becomes "5.", and 1e+20 becomes "1.e+20" because the point has to go before the
// exponent. Non-finite values return first, or they would get a point as well.
std::string GcvtText(double value, int digits) {
    if (!std::isfinite(value)) return value != value ? "nan" : (value < 0 ? "-inf" : "inf");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    std::string text = buffer;
    if (text.find('.') == std::string::npos) {
        const auto e = text.find('e');
        if (e == std::string::npos) text += '.';
        else text.insert(e, ".");
    }
    return text;
}

// An empty text returns false and leaves `value` untouched. Other text counts as read even when it
// holds no number: atof takes the leading number, so "12abc" gives 12 and "abc" gives 0. Only the
// first 255 characters are looked at.
bool ReadItemDouble(const std::string& text, double& value) {
    if (text.empty()) return false;
    value = std::atof(text.substr(0, 255).c_str());
    return true;
}

double ItemValue(const std::string& text) {
    double value = 0.0;
    ReadItemDouble(text, value);
    return value;
}

namespace {
// The single owner of the messenger, empty until the first Instance() or Create().
std::unique_ptr<CMessenger>& Current() {
    static std::unique_ptr<CMessenger> messenger;
    return messenger;
}
}  // namespace

CMessenger& CMessenger::Instance() {
    if (!Current()) return Create("Dorsa3DLog.txt");
    return *Current();
}

// Replaces the messenger, so a reference obtained earlier from Instance() or Create() dangles
// after this call.
CMessenger& CMessenger::Create(const std::string& file) {
    // Read before the reset destroys the old messenger, and handed on before Init(), which may
    // already need it to show a warning.
    korvo::Prompts* prompts = Current() ? Current()->m_prompts : nullptr;
    Current().reset();
    Current() = std::make_unique<CMessenger>();
    Current()->m_prompts = prompts;
    Current()->Init(file);
    return *Current();
}

void CMessenger::Init(const std::string& file) {
    // Truncating drops whatever the file held before. A failed open leaves the stream in a failed
    // state, so LogError() then returns without writing.
    m_log.open(file, std::ios::out | std::ios::trunc);
    if (!m_log.is_open()) ShowWarning("ERROR - CMessenger::Init()", "Couldn't create log file!");
}

korvo::PromptAnswer CMessenger::ShowWarning(const std::string& first, const std::string& second) {
    korvo::Prompts& prompts = m_prompts ? *m_prompts : korvo::AppPrompts();
    return prompts.Message(first + "\n" + second, korvo::PromptButtons::OkCancel, korvo::PromptIcon::Warning,
                           "WARNING");
}

void CMessenger::ReportError(const std::string& className, const std::string& method, const std::string& message) {
    ShowWarning("--===[ " + className + "::" + method + " ]===--", message);
    LogError(className, method, message);
}

void CMessenger::LogError(const std::string& className, const std::string& method, const std::string& message) {
    if (!m_log.good()) return;
    m_log << "Error - " << className << "::" << method << " - " << message;
    // Flushed at once so that the entry is not left in the buffer if the program ends abnormally.
    m_log.flush();
}

const std::vector<C2DVoronoiPropertyDlg::PageInfo>& C2DVoronoiPropertyDlg::Pages() {
    static const std::vector<PageInfo> pages = {{kPatch, "Patch", 731},
                                                {kBoundaries, "Boundaries", 732},
                                                {kFormingPoints, "Forming Points", 733},
                                                {kAdvanced1, "Advanced 1", 734},
                                                {kAdvanced2, "Advanced 2", 735}};
    return pages;
}

// Keeps a pointer to `record`, not a copy, so the record must outlive the dialog and every edit
// reaches it immediately.
C2DVoronoiPropertyDlg::C2DVoronoiPropertyDlg(Voronoi2DParameters& record, std::function<int()> generate)
    : m_record(&record), m_generate(std::move(generate)) {
    RecomputeAllBoundaries();
}

// Returns true only when the page really changes; the current page's button and ids missing from
// Pages() give false and change nothing.
bool C2DVoronoiPropertyDlg::ShowPage(int button) {
    if (button == m_currentPage) return false;
    bool known = false;
    for (const PageInfo& p : Pages()) known = known || p.button == button;
    if (!known) return false;
    m_currentPage = button;
    // A page shows the record as it is when it opens.
    if (button == kBoundaries) RecomputeAllBoundaries();
    return true;
}

std::string C2DVoronoiPropertyDlg::ItemText(int control) const {
    const Voronoi2DParameters& r = *m_record;
    switch (control) {
    case kLength: return GcvtText(r.Length);
    case kWidth: return GcvtText(r.Width);
    case kXGain: return GcvtText(r.XGain);
    case kYGain: return GcvtText(r.YGain);
    case kHexVariation: return GcvtText(r.HexRandomVariation);
    case kSpacing: return GcvtText(r.Spacing);
    case kMaxPoints: return std::to_string(r.PointEstimate);
    case kNumberOfCells: return std::to_string(r.NumberOfCells);
    // Shown without its fraction, unlike the fields that go through GcvtText().
    case kMinSideLength: return std::to_string(static_cast<int>(r.MinSideLength));
    case kSearchRange: return std::to_string(r.SearchRange);
    case kMaxTries: return std::to_string(r.MaxTries);
    case kCharacteristicLength: return std::to_string(r.CharacteristicLength);
    case kSeed: return std::to_string(r.Seed);
    case kReflectBand: return GcvtText(r.ReflectBandWidth);
    case kFreeBand: return GcvtText(r.FreeBand);
    case kXOffset: return GcvtText(r.XOffset);
    case kYOffset: return GcvtText(r.YOffset);
    default: return {};
    }
}

namespace {
// The whole part of a typed number for a field that holds an int. One past an int's range is
// held at that end (a plain conversion is undefined: 1e308 cells showed as -2147483648), and
// a text that is no number ("nan") counts as 0, as an empty one does.
int WholePart(double v) {
    // Must come before the range checks: every comparison with NaN is false, so it would otherwise
    // reach the cast. Ordinary values are cut toward zero, 12.9 to 12 and -2.7 to -2.
    if (v != v) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
}  // namespace

// Writes the field's text into the record. An emptied field stores 0, since ItemValue() starts
// from 0. The point estimate and characteristic length have no case here, so they are display
// only.
void C2DVoronoiPropertyDlg::OnKillFocus(int control, const std::string& text) {
    Voronoi2DParameters& r = *m_record;
    const double v = ItemValue(text);
    const int whole = WholePart(v);
    switch (control) {
    case kLength: r.SetLength(v); break;
    case kWidth: r.SetWidth(v); break;
    case kXGain: r.XGain = v; break;
    case kYGain: r.YGain = v; break;
    case kHexVariation: r.HexRandomVariation = v; break;
    case kSpacing: r.SetSpacing(v); break;
    case kNumberOfCells: r.SetNumberOfCells(whole); break;
    case kMinSideLength: r.SetMinSideLength(whole); break;
    case kSearchRange: r.SearchRange = whole; break;
    case kMaxTries: r.MaxTries = whole; break;
    case kSeed: r.Seed = whole; break;
    case kReflectBand: r.ReflectBandWidth = v; break;
    case kFreeBand: r.FreeBand = v; break;
    case kXOffset: r.XOffset = v; break;
    case kYOffset: r.YOffset = v; break;
    default: break;
    }
}

bool C2DVoronoiPropertyDlg::IsChecked(int control) const {
    const Voronoi2DParameters& r = *m_record;
    switch (control) {
    case kAllStraight:
    case kAllFree:
    // These three compare with the stored choice, while each side's pair below reads one flag, so
    // exactly one of a pair is checked.
    case kAllMixed: return m_allBoundaries == control;
    case kTopStraight: return r.TopStraight;
    case kTopFree: return !r.TopStraight;
    case kRightStraight: return r.RightStraight;
    case kRightFree: return !r.RightStraight;
    case kBottomStraight: return r.BottomStraight;
    case kBottomFree: return !r.BottomStraight;
    case kLeftStraight: return r.LeftStraight;
    case kLeftFree: return !r.LeftStraight;
    case kCircular: return r.Circular;
    case kPeriodic: return r.Periodic;
    case kHex: return r.HexMesh;
    case kRandomSeed: return r.RandomSeed;
    case kOutputFile: return r.GenerateOutputFile;
    default: return false;
    }
}

bool C2DVoronoiPropertyDlg::IsEnabled(int control) const {
    // A typed seed can be edited only while the random seed is off.
    if (control == kSeed) return !m_record->RandomSeed;
    // Writing the generator's own output file is not offered.
    if (control == kOutputFile) return false;
    return true;
}

void C2DVoronoiPropertyDlg::RecomputeAllBoundaries() {
    const Voronoi2DParameters& r = *m_record;
    // Each true flag counts as 1: top and left straight give 2, hence mixed; only 4 and 0 give the
    // uniform choices.
    const int straight = r.TopStraight + r.RightStraight + r.BottomStraight + r.LeftStraight;
    m_allBoundaries = straight == 4 ? kAllStraight : straight == 0 ? kAllFree : kAllMixed;
}

void C2DVoronoiPropertyDlg::SetSide(int control) {
    Voronoi2DParameters& r = *m_record;
    switch (control) {
    case kTopStraight: r.TopStraight = true; break;
    case kTopFree: r.TopStraight = false; break;
    case kRightStraight: r.RightStraight = true; break;
    case kRightFree: r.RightStraight = false; break;
    case kBottomStraight: r.BottomStraight = true; break;
    case kBottomFree: r.BottomStraight = false; break;
    case kLeftStraight: r.LeftStraight = true; break;
    case kLeftFree: r.LeftStraight = false; break;
    // Returns without recomputing, because OnClicked() sends every id it does not handle here and
    // an unrelated click must not alter the overall choice.
    default: return;
    }
    RecomputeAllBoundaries();
}

void C2DVoronoiPropertyDlg::OnClicked(int control) {
    Voronoi2DParameters& r = *m_record;
    switch (control) {
    case kAllStraight:
        m_allBoundaries = kAllStraight;
        r.TopStraight = r.RightStraight = r.BottomStraight = r.LeftStraight = true;
        break;
    case kAllFree:
        m_allBoundaries = kAllFree;
        r.SetAllSidesFree();
        break;
    // Changes only the choice and leaves the sides alone. With four straight sides, mixed
    // therefore lasts until the next recompute, such as reopening the boundaries page, turns it
    // back to all straight.
    case kAllMixed: m_allBoundaries = kAllMixed; break;
    case kCircular:
    case kPeriodic:
    case kHex:
        if (control == kCircular) r.Circular = !r.Circular;
        if (control == kPeriodic) r.Periodic = !r.Periodic;
        if (control == kHex) r.HexMesh = !r.HexMesh;
        // Runs for all three toggles, whether the option was just switched on or off, so earlier
        // side settings are lost either way.
        m_allBoundaries = kAllFree;
        r.SetAllSidesFree();
        break;
    case kRandomSeed: r.RandomSeed = !r.RandomSeed; break;
    default: SetSide(control); break;
    }
}

// Returns the id for OK and Cancel and 0 for everything else. Cancel does not roll back edits,
// which are already in the record. Ids other than these and Generate are tried as page buttons.
int C2DVoronoiPropertyDlg::OnCommand(int id) {
    if (id == kCancel) return kCancel;
    if (id == kOk || id == kGenerate) {
        // Calling an empty std::function would throw; the count below goes up even when there is
        // no callback.
        if (m_generate) m_generate();
        ++m_generations;
        return id == kOk ? kOk : 0;
    }
    ShowPage(id);
    return 0;
}
