#include "engine/driver/RunOutputLinks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/io/ControlParameters.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/PathUtil.h"

namespace fs = std::filesystem;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What names the outputs of the run's times: "<stem>.<time label>[_<k>]<suffix>" for the
// snapshots and per-step tables, "<kind>_<time label>[_<k>].csv" for the traction, velocity and
// wound tables.
struct TimedNames {
    std::string stem;                        // the model's file name up to its first "."
    std::vector<std::string_view> suffixes;  // what follows the label, of the outputs it writes
    bool grids = false;                      // traction, velocity and wound tables
    double start = 0.0;                      // the run writes no earlier time
};

constexpr std::string_view kGridKinds[] = {"Wound_", "TracX_", "TracY_", "VelocityX_", "VelocityY_"};

// The time of a label "[-]digits.digits" at the start of `text`, and where the label (with the
// "_<k>" a repeated time takes) ends; npos when `text` starts with none.
std::size_t LabelEnd(std::string_view text, double& time)
{
    std::size_t k = text.empty() || text[0] != '-' ? 0 : 1;
    const std::size_t digits = k;
    while (k < text.size() && IsDigit(text[k])) ++k;
    if (k == digits || k >= text.size() || text[k] != '.') return std::string_view::npos;
    const std::size_t point = k++;
    while (k < text.size() && IsDigit(text[k])) ++k;
    if (k == point + 1) return std::string_view::npos;
    const std::string label(text.substr(0, k));
    // The label rounds the time to its decimals: the run's own start may read a little above it.
    const double half = 0.5 * std::pow(10.0, -static_cast<double>(k - point - 1));
    time = std::strtod(label.c_str(), nullptr) + half;
    if (k < text.size() && text[k] == '_') {
        std::size_t j = k + 1;
        while (j < text.size() && IsDigit(text[j])) ++j;
        if (j > k + 1) k = j;
    }
    return k;
}

// Whether `name` (a file name) is that of an output of the run's times.
bool IsTimedOutputName(std::string_view name, const TimedNames& timed)
{
    double time = 0.0;
    if (name.size() > timed.stem.size() + 1 && name.substr(0, timed.stem.size()) == timed.stem &&
        name[timed.stem.size()] == '.') {
        const std::string_view tail = name.substr(timed.stem.size() + 1);
        const std::size_t end = LabelEnd(tail, time);
        if (end != std::string_view::npos && time >= timed.start)
            for (std::string_view suffix : timed.suffixes)
                if (tail.substr(end) == suffix) return true;
    }
    if (!timed.grids) return false;
    for (std::string_view kind : kGridKinds) {
        if (name.substr(0, kind.size()) != kind) continue;
        const std::string_view tail = name.substr(kind.size());
        const std::size_t end = LabelEnd(tail, time);
        return end != std::string_view::npos && time >= timed.start && tail.substr(end) == ".csv";
    }
    return false;
}

}  // namespace

std::string RunOutputsSharingAFile(const std::string& modelFileName, const CMekonData* model)
{
    if (modelFileName.empty()) return "";
    const std::string folder = korvo::PathFolder(modelFileName);
    const std::string runBase = model ? model->RunFileBase() : RunFileBase(modelFileName);

    // The names every run of the model writes.
    std::vector<std::string> names = {MessageLog::LogFileNameFor(modelFileName), runBase + ".xls"};
    TimedNames timed;
    timed.stem = korvo::PathFileName(korvo::PathBeforeFirstDot(modelFileName));
    timed.suffixes = {".txt"};
    // Not loaded yet, the model may write any of them, from any time on.
    const ControlParameters every = [] {
        ControlParameters c;
        c.m_OutputMitosisFiles = c.m_OutputPropertyFiles = c.m_OutputOFF = c.m_OutputBetaThetaFiles = true;
        c.m_OutputTractionForces = true;
        c.m_ActiveTime = -HUGE_VAL;
        return c;
    }();
    {
        const ControlParameters& c = model ? model->m_Controls : every;
        timed.start = c.m_ActiveTime;
        timed.grids = c.m_OutputTractionForces;
        if (c.m_OutputMitosisFiles) {
            names.push_back(runBase + "MitosisHistory.txt");
            names.push_back(runBase + "MitosisClone.txt");
            for (std::string_view suffix : {"DivisionKernel.log", "XY.log", "Connectivity.log"})
                timed.suffixes.push_back(suffix);
        }
        if (c.m_OutputPropertyFiles) {
            names.push_back(StepOutputFileName(modelFileName, 0.0, "EdgeTonus.log"));
            names.push_back(StepOutputFileName(modelFileName, 0.0, "CellViscosity.log"));
            timed.suffixes.push_back("CellPressure.log");
        }
        if (c.m_OutputOFF) timed.suffixes.push_back(".off");
        if (c.m_OutputBetaThetaFiles) timed.suffixes.push_back("BetaTheta.csv");
        if (model && c.m_RestartEvery != -1) names.push_back(RestartModelPath(modelFileName, c.m_RestartFile));
    }
    const std::string modelEntry = korvo::NameEntry(modelFileName);

    // The links of the folder named as outputs of the run's times.
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kind;
        if (!it->is_symlink(kind)) continue;
        const std::string name = it->path().filename().string();
        if (!IsTimedOutputName(name, timed)) continue;
        names.push_back(korvo::JoinPath(folder, name));
    }

    // The model file is the run's input, which no output replaces or adds to: the model's guard
    // refuses a name that leads to it when it is written (a restart model replaced by its next
    // checkpoint carries the model's own name, and a link to the model named like a snapshot of
    // a time the run does not reach is never written).
    const std::string modelFile = korvo::FileNameLeadsTo(modelFileName);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& name) {
                                   return korvo::NameEntry(name) == modelEntry || korvo::FileNameLeadsTo(name) == modelFile;
                               }),
                names.end());

    const auto clash = [](const std::string& link, const std::string& other) {
        return link + " leads to the file of " + other + ", another output of this run: two outputs would share one file";
    };
    if (std::string shared = korvo::OutputsSharingAFile(names, "this run"); !shared.empty()) return shared;
    // A link whose file lies in the outputs' folder (its links followed) under the name of an
    // output of the run's times, made or not.
    const std::string outputFolder = korvo::FileNameLeadsTo(folder.empty() ? "." : folder);
    for (const std::string& name : names) {
        const std::string file = korvo::FileNameLeadsTo(name);
        if (file.empty() || outputFolder.empty() || file == korvo::NameEntry(name) || file == modelFile) continue;
        if (korvo::PathFolder(file) == outputFolder && IsTimedOutputName(korvo::PathFileName(file), timed))
            return clash(name, korvo::JoinPath(folder, korvo::PathFileName(file)));
    }
    return "";
}
