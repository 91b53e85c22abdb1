// The application's image commands: the pre-processing of loaded images, its settings dialog
// and the batch conversion of a folder of images.

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "app/CImageProcSettingsDlg.h"
#include "app/CKorvoApp.h"
#include "app/DialogHost.h"
#include "app/ImagePreProcessing.h"
#include "images/CBatchFileConversionDlg.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "images/ImageFunc.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

namespace {

// The dialog host of a program without windows: every dialog is dismissed.
DialogHost& NoDialogs() {
    static DialogHost none;
    return none;
}

// The file a name reaches, links and ".." resolved (the name as written when it cannot be).
std::string OnDisk(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(korvo::ToForwardSlashes(path), ec);
    return ec ? korvo::ToForwardSlashes(path) : resolved.generic_string();
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

DialogHost& CKorvoApp::Dialogs() const { return m_dialogs ? *m_dialogs : NoDialogs(); }

void CKorvoApp::WriteOutput(const std::string& text) {
    if (m_writeOutput)
        m_writeOutput(text);
    else
        Prompts().Inform(text);
}

int CKorvoApp::ShowFabricValues(float kappa, float alpha, float area, float diameter, double e, double f) {
    if (m_showFabricValues && m_showFabricValues(kappa, alpha, area, diameter, e, f) == 1) return 1;
    WriteOutput(korvo::Format("Fabric: kappa %g, alpha %g degrees, area %g, diameter %g\n", static_cast<double>(kappa),
                              static_cast<double>(alpha), static_cast<double>(area), static_cast<double>(diameter)));
    return -1;
}

void CKorvoApp::ApplyImageSettings(std::unique_ptr<Image>& image) {
    std::vector<std::string> skipped;
    ApplyImageProcSettings(m_GlobalSettings.m_imageProc, image, &skipped);
    TellSkippedPreProcessing(skipped);
}

std::string CKorvoApp::PreProcessingStatus() const {
    const std::string steps = PreProcessingSummary(m_GlobalSettings.m_imageProc);
    return steps.empty() ? std::string() : "Pre-processing on: " + steps;
}

bool CKorvoApp::RunImageWork(const std::string& title, const std::function<void()>& work) {
    korvo::imaging::WorkControl control;
    if (m_runImageWork) return m_runImageWork(title, work, control);
    korvo::imaging::ScopedWorkControl scope(&control);
    work();
    return !control.cancel.load();
}

void CKorvoApp::TellSkippedPreProcessing(const std::vector<std::string>& skipped) {
    if (skipped.empty() || m_bPreProcessingToldSkipped) return;
    m_bPreProcessingToldSkipped = true;
    std::string text = "These image pre-processing steps were skipped, their settings cannot work:";
    for (const std::string& step : skipped) text += "\n  " + step;
    text += "\nCorrect them in the image processing settings.";
    Prompts().Warn(text);
}

bool CKorvoApp::OnImagePreProcessing() {
    CImageProcSettingsDlg dialog(*this);
    return Dialogs().RunImageProcSettings(dialog);
}

std::string BatchConversionReport::Summary() const {
    std::string text;
    for (const std::string& target : m_skippedExisting)
        text += "Not converted, the file exists (\"Overwrite Existing Files\" is off): " + target + "\n";
    for (const std::string& why : m_unreadable) text += "Not converted, unreadable: " + why + "\n";
    for (const std::string& why : m_failedWrites) text += "Not written: " + why + "\n";
    for (const std::string& why : m_withoutSettings) text += "Converted with a warning: " + why + "\n";
    for (const std::string& why : m_preProcessingSkipped)
        text += "Converted without a pre-processing step: " + why + "\n";
    text += korvo::Format("%d images converted", m_nConverted);
    const std::size_t left = m_skippedExisting.size() + m_unreadable.size() + m_failedWrites.size();
    if (left > 0) text += korvo::Format(", %d left alone", static_cast<int>(left));
    if (m_bStopped) text += "; the conversion was stopped";
    text += ".\n";
    return text;
}

BatchConversionReport CKorvoApp::BatchConvert(const CBatchFileConversionDlg& options,
                                              const std::function<bool(int, int)>& progress) {
    BatchConversionReport report;
    std::vector<std::string> sources, targets;
    options.GetFileLists(sources, targets, &report.m_skippedExisting);
    CImageLoader loader;
    std::map<std::string, std::string> writtenBy;   // target -> the source written there
    // The sources as files on disk: a target that is another source of the list (a.jpg's TIFF
    // over a.tif) would destroy that source, before it is read or after it was converted.
    std::map<std::string, std::string> sourceAt;   // file on disk -> source
    for (const std::string& source : sources) sourceAt.emplace(OnDisk(source), source);
    const int total = static_cast<int>(sources.size());
    const int quality = static_cast<int>(std::min(options.m_nJpegQuality, 100u));
    for (int k = 0; k < total; ++k) {
        if (progress && !progress(k, total)) {
            report.m_bStopped = true;
            break;
        }
        const std::string& target = targets[static_cast<std::size_t>(k)];
        // Two sources of one batch may lead to one target (the same name in two folders, the
        // folders not kept): "Overwrite Existing Files" replaces files that were there before
        // the batch, never what this batch has just written.
        if (const auto first = writtenBy.find(korvo::ToForwardSlashes(target)); first != writtenBy.end()) {
            report.m_failedWrites.push_back(target + ": " + sources[static_cast<std::size_t>(k)] +
                                            " is not converted, for the batch wrote " + first->second + " there");
            continue;
        }
        const std::string& source = sources[static_cast<std::size_t>(k)];
        if (const auto other = sourceAt.find(OnDisk(target)); other != sourceAt.end() && OnDisk(source) != other->first) {
            report.m_failedWrites.push_back(target + ": " + source + " is not converted, for its target is " +
                                            other->second + ", another source of the batch");
            continue;
        }
        // An earlier file of this batch may have written the same target.
        if (!options.m_bOverwriteExisting && PathExists(target)) {
            report.m_skippedExisting.push_back(target);
            continue;
        }
        std::unique_ptr<Image> image;
        if (loader.LoadImage(image, sources[static_cast<std::size_t>(k)]) != CImageLoader::kLoaded) {
            report.m_unreadable.push_back(loader.GetLastError());
            continue;
        }
        if (!loader.GetLastWarning().empty()) report.m_withoutSettings.push_back(loader.GetLastWarning());
        if (options.m_bConvertTo8BitGrey) CImageLoader::ConvertToMono8(image);
        if (options.m_nBinning >= 1) {
            const int factor = options.m_nBinning + 1;
            std::unique_ptr<Image> binned;
            if (CImageLoader::BinImage(image.get(), binned, factor, false, true) == 0 && binned) {
                // The acquisition settings go with the pixels; a binned pixel covers
                // `factor` source pixels each way, so there are fewer per millimetre.
                AcquisitionInfo info = image->GetAcquisition();
                info.m_fXScale /= static_cast<float>(factor);
                info.m_fYScale /= static_cast<float>(factor);
                binned->SetAcquisition(info);
                binned->UpdateCoordinateMap();
                image = std::move(binned);
            }
        }
        image->SetFileFormat(options.m_nOutputType == CBatchFileConversionDlg::kTiff ? kFormatTiff : kFormatJpeg);
        std::vector<std::string> notDone;
        ApplyImageProcSettings(m_GlobalSettings.m_imageProc, image, &notDone);
        if (!notDone.empty()) {
            std::string steps;
            for (const std::string& step : notDone) steps += (steps.empty() ? "" : "; ") + step;
            report.m_preProcessingSkipped.push_back(source + ": " + steps);
        }
        ImageFunc f;
        if (options.m_bAutoBalance) {
            unsigned b = 50, c = 50, g = 50;
            if (f.AutoBalance(image.get(), b, c, g) == 1) f.AdjustBrightnessContrast(image.get(), b, c, g);
        }
        if (options.m_bSharpen) f.Filter(image.get(), ImageFunc::kUnsharpMask, 0.5);
        if (options.m_bSmooth) f.Filter(image.get(), ImageFunc::kBlur, 0.5);
        if (options.m_bMedian) f.Median(image.get(), 3);
        if (options.m_bEqualizeHistogram) f.HistogramEqualization(image.get(), 0.0f, 0.0f, 1.0f, 1.0f);
        if (loader.SaveImage(image.get(), target, quality, options.m_bLzwCompression != 0) != CImageLoader::kSaved)
            report.m_failedWrites.push_back(loader.GetLastError().empty() ? target : loader.GetLastError());
        else {
            ++report.m_nConverted;
            writtenBy.emplace(korvo::ToForwardSlashes(target), sources[static_cast<std::size_t>(k)]);
        }
    }
    if (progress && !report.m_bStopped) progress(total, total);
    return report;
}

void CKorvoApp::OnBatchProcessImages() {
    CBatchFileConversionDlg options;
    if (!Dialogs().RunBatchConversion(options)) return;
    const BatchConversionReport report = BatchConvert(options, m_batchProgress);
    WriteOutput(report.Summary());
    // Files not converted for a fault are told as an error, not only as lines of the output
    // window; files left alone as asked (existing, "Overwrite Existing Files" off) are not.
    if (report.AnyFailed()) {
        std::string text = korvo::Format("Batch Process Images: %d file(s) could not be converted or written:",
                                         static_cast<int>(report.m_unreadable.size() + report.m_failedWrites.size()));
        for (const std::string& why : report.m_unreadable) text += "\n  unreadable: " + why;
        for (const std::string& why : report.m_failedWrites) text += "\n  not written: " + why;
        Prompts().Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
    } else if (!report.m_preProcessingSkipped.empty()) {
        std::string text = "Batch Process Images: these image pre-processing steps were not done:";
        for (const std::string& why : report.m_preProcessingSkipped) text += "\n  " + why;
        Prompts().Warn(text);
    }
}
