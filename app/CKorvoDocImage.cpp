// The document's ImageProcessing commands: filters, rotation, crop, pad, cylinder unwrapping,
// the pre-processing, statistics, balance and the fabric measure of the current image.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <functional>
#include <string>
#include <vector>

#include "app/CBalanceImageDlg.h"
#include "app/CDlgHistogramAdjust.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/DialogHost.h"
#include "app/DoublePromptDialog.h"
#include "app/ImagePreProcessing.h"
#include "app/LayerRegion.h"
#include "images/CImageLoader.h"
#include "images/CProcessImage.h"
#include "images/CylinderUnwrap.h"
#include "images/ImageFunc.h"
#include "images/SmallImageDialogs.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

bool CKorvoDoc::HasCurrentImage() const {
    if (m_imageWorkRunning) return false;
    const CImageEntry* entry = GetCurrentEntry();
    return entry && entry->m_pImage && entry->m_pImage->GetBuffer();
}

void CKorvoDoc::CurrentImageChanged() {
    if (CImageEntry* entry = GetCurrentEntry(); entry && entry->m_pImage) {
        entry->m_bImageChanged = true;
        m_drawWidth = static_cast<int>(entry->m_pImage->GetWidth() * m_settings.m_dZoomX);
        m_drawHeight = static_cast<int>(entry->m_pImage->GetHeight() * m_settings.m_dZoomY);
    }
    SetModifiedFlag();
    UpdateAllViews();
}

void CKorvoDoc::ReplaceCurrentImage(std::unique_ptr<Image> image) {
    CImageEntry* entry = GetCurrentEntry();
    if (!entry || !image) return;
    entry->m_pImage = std::move(image);
    CurrentImageChanged();
}

bool CKorvoDoc::RunImageWork(const std::string& title, const std::function<void()>& work) {
    for (CKorvoDocListener* listener : std::vector<CKorvoDocListener*>(m_listeners))
        listener->OnImageWorkStarting(*this);
    m_imageWorkRunning = true;
    bool finished = false;
    try {
        finished = m_app.RunImageWork(title, work);
    } catch (...) {
        m_imageWorkRunning = false;
        UpdateAllViews();
        throw;
    }
    m_imageWorkRunning = false;
    return finished;
}

// The image operations below leave the image as it was when cancelled: they build their
// result aside and put it in place only at the end. A cancelled command changes nothing, not
// even the document's modified flag, and the views redraw the unchanged image.
void CKorvoDoc::FilterCurrent(int type, const char* title) {
    if (!HasCurrentImage()) return;
    Image* image = GetCurrentEntry()->m_pImage.get();
    int result = 0;
    if (RunImageWork(title, [&] { result = ImageFunc().Filter(image, type, 0.5); }) && result == 1)
        CurrentImageChanged();
    else
        UpdateAllViews();
}

void CKorvoDoc::OnSharpen() { FilterCurrent(ImageFunc::kSharpen, "Sharpen"); }
void CKorvoDoc::OnUnsharpMask() { FilterCurrent(ImageFunc::kUnsharpMask, "Unsharp Mask"); }
void CKorvoDoc::OnSobelHorizontal() { FilterCurrent(ImageFunc::kSobelHorizontal, "Sobel Horizontal"); }
void CKorvoDoc::OnSobelVertical() { FilterCurrent(ImageFunc::kSobelVertical, "Sobel Vertical"); }
void CKorvoDoc::OnBlur() { FilterCurrent(ImageFunc::kBlur, "Blur"); }

void CKorvoDoc::OnMedian() {
    if (!HasCurrentImage()) return;
    Image* image = GetCurrentEntry()->m_pImage.get();
    int result = 0;
    if (RunImageWork("Median", [&] { result = ImageFunc().Median(image, 3); }) && result == 1)
        CurrentImageChanged();
    else
        UpdateAllViews();
}

void CKorvoDoc::OnMedianSpecial() {
    if (!HasCurrentImage()) return;
    DoublePromptDialog prompt(m_app.Profile());
    prompt.m_prompt = "Enter Median Kernel size: ";
    if (!prompt.DoModal(Prompts())) return;
    if (!std::isfinite(prompt.m_value) || prompt.m_value < 0.0 || prompt.m_value > 1e6) {
        Prompts().Warn("The median kernel size must be a whole number of pixels, 3 or more.");
        return;
    }
    Image* image = GetCurrentEntry()->m_pImage.get();
    const int size = static_cast<int>(prompt.m_value);
    if (size < 3) {
        // A kernel of fewer than 3 pixels has no neighbour to vote: the image stays as it was,
        // and is not marked changed.
        Prompts().Warn("A median kernel of fewer than 3 pixels changes nothing; the image is left as it was.");
        return;
    }
    int result = 0;
    if (RunImageWork("Median Special", [&] { result = ImageFunc().MedianSpecial(image, size); }) && result == 1)
        CurrentImageChanged();
    else
        UpdateAllViews();
}

void CKorvoDoc::OnRotate() {
    if (!HasCurrentImage()) return;
    CImageRotate dialog;
    if (!m_app.Dialogs().RunRotate(dialog)) return;
    Image* image = GetCurrentEntry()->m_pImage.get();
    int result = 0;
    const bool finished = RunImageWork("Rotate", [&] {
        result = ImageFunc().Rotate(image, dialog.m_fDegrees, dialog.m_bKeepDimensions != 0);
    });
    if (!finished || result == 0) {
        UpdateAllViews();   // cancelled: the image is as it was
        return;
    }
    if (result != 1) {
        Prompts().Warn("The image could not be rotated: the rotated image would not fit in memory.");
        UpdateAllViews();
        return;
    }
    CurrentImageChanged();
}

void CKorvoDoc::OnFilter() {
    if (!HasCurrentImage()) return;
    // Cancel in the settings dialog cancels the command: the image is left as it is.
    if (!m_app.OnImagePreProcessing() || !HasCurrentImage()) return;
    const ImageProcSettings settings = m_app.m_GlobalSettings.m_imageProc;
    if (PreProcessingSummary(settings).empty()) {
        // Every step is off: the image is as it was, and is not marked as changed.
        UpdateAllViews();
        return;
    }
    std::vector<std::string> skipped;
    std::unique_ptr<Image>& current = GetCurrentEntry()->m_pImage;
    if (PreProcessingCancelsCleanly(settings)) {
        // One step that puts its result in place only when finished: on the image itself.
        if (!RunImageWork("Filter", [&] { ApplyImageProcSettings(settings, current, &skipped); })) {
            UpdateAllViews();
            return;
        }
        m_app.TellSkippedPreProcessing(skipped);
        CurrentImageChanged();
        return;
    }
    // Several steps change the image one after the other, so they run on a copy that replaces
    // the image only when every step is done: Cancel leaves the image as it was.
    std::unique_ptr<Image> copy;
    if (CImageLoader::CopyImage(copy, current.get()) != 0 || !copy) {
        Prompts().Warn("Not enough memory to filter the image.");
        return;
    }
    if (!RunImageWork("Filter", [&] { ApplyImageProcSettings(settings, copy, &skipped); }) || !copy) {
        UpdateAllViews();
        return;
    }
    m_app.TellSkippedPreProcessing(skipped);
    ReplaceCurrentImage(std::move(copy));
}

void CKorvoDoc::OnEntropy() {
    if (!HasCurrentImage()) return;
    CImageStatDlg dialog(GetCurrentEntry()->m_pImage.get(), m_selectRect.left, m_selectRect.top, m_selectRect.right,
                         m_selectRect.bottom);
    m_app.Dialogs().RunImageStatistics(dialog);
}

void CKorvoDoc::OnBalance() {
    if (!HasCurrentImage()) return;
    CBalanceImageDlg dialog(GetCurrentEntry()->m_pImage.get(), this);
    if (m_app.Dialogs().RunBalance(dialog)) {
        SetModifiedFlag();
        GetCurrentEntry()->m_bImageChanged = true;
    }
}

void CKorvoDoc::OnCrop() {
    if (!HasCurrentImage()) return;
    const Image* image = GetCurrentEntry()->m_pImage.get();
    int rect[4] = {m_selectRect.left, m_selectRect.top, m_selectRect.right, m_selectRect.bottom};
    m_selectRect = DocRect{};
    const int left = std::max(std::min(rect[0], rect[2]), 0), right = std::min(std::max(rect[0], rect[2]), image->GetWidth());
    const int top = std::max(std::min(rect[1], rect[3]), 0), bottom = std::min(std::max(rect[1], rect[3]), image->GetHeight());
    if (left >= right || top >= bottom) {
        // Nothing of the image lies in the selection: the user is told, the image stays.
        const bool none = rect[0] == rect[2] || rect[1] == rect[3];
        Prompts().Warn(none ? "Crop: no area is selected; drag a rectangle over the image in \"Cropping\" first. "
                              "The image is unchanged."
                            : "Crop: the selected area lies wholly outside the image. The image is unchanged.");
        UpdateAllViews();
        return;
    }
    std::unique_ptr<Image> cropped;
    if (CImageLoader::CropImage(cropped, image, rect) != 0 || !cropped) {
        Prompts().Warn("Not enough memory to crop the image.");
        UpdateAllViews();
        return;
    }
    ReplaceCurrentImage(std::move(cropped));
}

void CKorvoDoc::OnPad() {
    if (!HasCurrentImage()) return;
    const int margins[4] = {100, 0, 50, 0};
    std::unique_ptr<Image> padded;
    m_selectRect = DocRect{};
    if (CImageLoader::PadImage(padded, GetCurrentEntry()->m_pImage.get(), margins, 0) != 0 || !padded) {
        Prompts().Warn("Not enough memory to pad the image.");
        UpdateAllViews();
        return;
    }
    ReplaceCurrentImage(std::move(padded));
}

void CKorvoDoc::OnUnwrapFromCylinder() {
    if (!HasCurrentImage()) return;
    const Image* image = GetCurrentEntry()->m_pImage.get();
    const auto centre = Prompts().AskNumber("Enter cylinder center (Y) (pixels)", image->GetHeight() * 0.5);
    if (!centre) return;
    const auto radius = Prompts().AskNumber("Enter cylinder Radius (pixels)", *centre);
    if (!radius) return;
    if (!std::isfinite(*centre) || std::abs(*centre) > 1e9) {
        Prompts().Warn("The cylinder centre must be a row of the image, in pixels.");
        return;
    }
    std::unique_ptr<Image> unwrapped;
    const int result = UnwrapCylinder(image, unwrapped, static_cast<int>(*centre), *radius);
    if (result == -1) {
        Prompts().Warn("The cylinder radius must be a number of pixels greater than 0.");
        return;
    }
    if (result != 0 || !unwrapped) {
        Prompts().Warn("Not enough memory for the unwrapped image.");
        return;
    }
    ReplaceCurrentImage(std::move(unwrapped));
}

int CKorvoDoc::MeasureFabric(Image* image, int x0, int y0, int x1, int /*y1: the side comes from x*/, double& kappa, double& alpha,
                             double& area) {
    const int side = std::abs(x1 - x0);
    // A box of no pixels is no box: the image measure reads a side of 0 as the whole image.
    if (side < 1) return 0;
    ImageFunc f;
    return f.Fabric(image, side, side, x0, y0, kappa, alpha, area) == 1 ? 1 : 0;
}

void CKorvoDoc::OnFabric() {
    if (!HasCurrentImage()) return;
    Image* image = GetCurrentEntry()->m_pImage.get();
    const DocRect& r = m_selectRect;
    const int w = std::abs(r.right - r.left);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int h = std::min(std::abs(r.bottom - r.top), w) / 2;
    if (h < 1) {
        // A side of 0 would stand for the whole image.
        Prompts().Warn("Fabric measures the square in the middle of the selected rectangle: select a rectangle first.");
        return;
    }
    double kappa = 0.0, alpha = 0.0, area = 0.0;
    if (!MeasureFabric(image, cx - h, cy - h, cx + h, cy + h, kappa, alpha, area)) {
        Prompts().Warn("The fabric square reaches past the image: select a rectangle inside the image.");
        return;
    }
    const AcquisitionInfo& info = image->GetAcquisition();
    const double shown = info.m_fXScale <= 0.0f || info.m_fYScale <= 0.0f
                             ? area
                             : area / info.m_fXScale * 1000.0 / info.m_fYScale * 1000.0;
    const double diameter = 1.06 * std::sqrt(area);
    m_app.ShowFabricValues(static_cast<float>(kappa), static_cast<float>(alpha), static_cast<float>(shown),
                           static_cast<float>(diameter), 0.0, 0.0);
}

void CKorvoDoc::OnHistogramAdjust() {
    if (!HasCurrentImage()) return;
    CDlgHistogramAdjust dialog;
    dialog.m_nLow = static_cast<unsigned>(m_histogram[0]);
    dialog.m_nHigh = static_cast<unsigned>(m_histogram[1]);
    dialog.m_nNew = static_cast<unsigned>(m_histogram[2]);
    dialog.m_nApplyTo = m_histogram[3];
    if (!m_app.Dialogs().RunHistogramAdjust(dialog) || !dialog.Validate().empty()) return;
    m_histogram[0] = static_cast<int>(dialog.m_nLow);
    m_histogram[1] = static_cast<int>(dialog.m_nHigh);
    m_histogram[2] = static_cast<int>(dialog.m_nNew);
    m_histogram[3] = dialog.m_nApplyTo;
    ReplacePixelValues(dialog);
}

void CKorvoDoc::ReplacePixelValues(const CDlgHistogramAdjust& d) {
    const auto low = static_cast<std::uint16_t>(d.m_nLow), high = static_cast<std::uint16_t>(d.m_nHigh);
    const auto value = static_cast<std::uint16_t>(d.m_nNew);
    auto replace = [&](Image* image, bool layers) {
        CProcessImage process(image);
        if (d.m_nApplyTo == CDlgHistogramAdjust::kSelectedRectangle)
            process.ReplaceRangeRect(low, high, value, m_selectRect.left, m_selectRect.top, m_selectRect.right,
                                     m_selectRect.bottom);
        else if (d.m_nApplyTo == CDlgHistogramAdjust::kEntireImage)
            process.ReplaceRange(low, high, value);
        else if (layers) {
            const std::vector<double> polygon = FirstLayerPolygon(*this, m_currentIndex);
            process.ReplaceRangeInPolygon(low, high, value, static_cast<int>(polygon.size() / 2), polygon.data());
        }
    };
    if (!d.m_bApplyToAllAndSave) {
        if (!HasCurrentImage()) return;
        Image* image = GetCurrentEntry()->m_pImage.get();
        std::unique_ptr<Image> before;
        CImageLoader::CopyImage(before, image);
        replace(image, true);
        // A replacement that changed no pixel leaves the image as saved: nothing to ask about.
        if (before && SamePixels(*before, *image)) {
            m_app.WriteOutput(korvo::Format("Histogram Adjust: no pixel of %s lies between %u and %u where the "
                                            "replacement acts; the image is left as it was.\n",
                                            GetCurrentEntry()->m_strName.c_str(), d.m_nLow, d.m_nHigh));
            return;
        }
        CurrentImageChanged();
        return;
    }
    // Every file of the set, read as it is on disk (no pre-processing) and saved over itself
    // when its pixels changed.
    const std::vector<std::string> files = SeriesFiles();
    if (files.empty()) return;
    if (!Prompts().AskYesNo(korvo::Format("Change the pixel values in all %zu images of the set and save each over "
                                          "its file?\nImages whose pixels do not change are left as they are.",
                                          files.size())))
        return;
    CImageLoader loader;
    std::string failures;
    int saved = 0;
    std::set<std::string> savedFiles;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (m_app.m_workProgress && !m_app.m_workProgress("Histogram Adjust", static_cast<int>(k), static_cast<int>(files.size()))) {
            failures += "\nCancelled: the remaining images were not changed.";
            break;
        }
        const std::string& file = files[k];
        std::unique_ptr<Image> image, before;
        if (loader.LoadImage(image, korvo::ToForwardSlashes(file)) != CImageLoader::kLoaded) {
            failures += "\n" + loader.GetLastError();
            continue;
        }
        CImageLoader::CopyImage(before, image.get());
        replace(image.get(), false);
        if (before && SamePixels(*before, *image)) continue;
        if (loader.SaveImage(image.get(), korvo::ToForwardSlashes(file), 75, true) != CImageLoader::kSaved) {
            failures += "\n" + loader.GetLastError();
        } else {
            ++saved;
            savedFiles.insert(korvo::ToForwardSlashes(file));
        }
    }
    // The images held of the files just saved (the one on show among them) take the same
    // replacement: left with their old pixels, a later save of one would put them back over
    // the adjusted file. Their files hold the result, so what they had unsaved stays so and
    // nothing more.
    for (const auto& entry : m_entries)
        if (entry && entry->m_pImage && savedFiles.count(korvo::ToForwardSlashes(entry->m_strPath)))
            replace(entry->m_pImage.get(), false);
    if (m_app.m_workProgress) m_app.m_workProgress("Histogram Adjust", static_cast<int>(files.size()), static_cast<int>(files.size()));
    m_app.WriteOutput(korvo::Format("Histogram Adjust: %d of %zu images changed and saved.\n", saved, files.size()));
    if (!failures.empty()) Prompts().Warn("These images were not changed:" + failures);
    UpdateAllViews();
}

std::vector<std::string> CKorvoDoc::SeriesFiles() const {
    std::vector<std::string> files;
    if (m_navigationOn && m_navigator) {
        m_navigator->ListAllNames(files);
    } else {
        for (const auto& entry : m_entries)
            if (entry) files.push_back(entry->m_strPath);
    }
    return files;
}

bool CKorvoDoc::SamePixels(const Image& a, const Image& b) {
    if (a.GetType() != b.GetType() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    for (int r = 0; r < a.GetHeight(); ++r)
        for (int c = 0; c < a.GetWidth(); ++c)
            if (a.GetRaw(c, r) != b.GetRaw(c, r)) return false;
    return true;
}

std::string CKorvoDoc::DifferenceFileName(const std::string& thisPath, const std::string& otherPath) {
    return korvo::PathFileName(thisPath) + "-" + korvo::PathFileName(otherPath) + "_Difference.tif";
}

namespace {

// A folder of its own under the system's temporary folder, removed with everything in it when
// the holder goes; empty when none can be made.
class PrivateTempFolder {
public:
    PrivateTempFolder() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) return;
        std::string pattern = (base / "korvo-difference-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~PrivateTempFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace

void CKorvoDoc::OnImageDifference() {
    if (!HasCurrentImage()) return;
    std::string otherPath, otherObjectData;
    CKorvoDoc* other = FindOtherDocument(otherPath, otherObjectData);
    if (!other) return;
    const CImageEntry* otherEntry = other->GetCurrentEntry();
    if (!otherEntry || !otherEntry->m_pImage || !otherEntry->m_pImage->GetBuffer()) return;
    const Image* first = GetCurrentEntry()->m_pImage.get();
    const Image* second = otherEntry->m_pImage.get();
    const std::string thisPath = GetCurrentEntry()->m_strPath;
    if (first->GetWidth() != second->GetWidth() || first->GetHeight() != second->GetHeight()) {
        // A copy of this image under a "_Difference" name would pass for a difference of zero.
        Prompts().Warn(korvo::Format("Image Difference: %s is %d x %d pixels and %s is %d x %d; no difference is "
                                     "made of images of different sizes.",
                                     korvo::PathFileName(thisPath).c_str(), first->GetWidth(), first->GetHeight(),
                                     korvo::PathFileName(otherPath).c_str(), second->GetWidth(), second->GetHeight()));
        return;
    }
    if (first->GetBitsPerSample() != second->GetBitsPerSample()) {
        // An 8-bit value less a 16-bit one does not fit the 8-bit copy: it would wrap, and the
        // two scales compare no pixels anyway.
        Prompts().Warn(korvo::Format("Image Difference: %s has %d-bit samples and %s %d-bit ones; no difference is "
                                     "made of images of different depths.",
                                     korvo::PathFileName(thisPath).c_str(), first->GetBitsPerSample(),
                                     korvo::PathFileName(otherPath).c_str(), second->GetBitsPerSample()));
        return;
    }
    std::unique_ptr<Image> difference;
    if (CImageLoader::CopyImage(difference, first) != 0 || !difference) {
        Prompts().Warn("Image Difference: not enough memory to copy the image.");
        return;
    }
    difference->SetFileFormat(kFormatTiff);
    difference->SetSignificantBits(difference->GetBitsPerSample());
    if (!CImageLoader::SubtractImages(difference.get(), first, second, true)) {
        Prompts().Warn("Image Difference: the pixels of " + korvo::PathFileName(otherPath) + " cannot be read.");
        return;
    }

    PrivateTempFolder folder;
    if (folder.Path().empty()) {
        Prompts().Warn("Image Difference: no temporary folder can be made for the difference image.");
        return;
    }
    const std::string path = (folder.Path() / DifferenceFileName(thisPath, otherPath)).string();
    if (m_imageLoader.SaveImage(difference.get(), path, 75, true) != CImageLoader::kSaved) {
        Prompts().Warn("Image Difference: the difference image cannot be written to " + path + ": " +
                       m_imageLoader.GetLastError());
        return;
    }
    // The new document reads the file while it opens and keeps the image in memory; the
    // folder and the file go when `folder` does. Opening a file makes its folder the current
    // one: the current folder the user had is kept, not a folder about to be removed (file
    // pickers would start in it, a relative name would be taken against it, and the profile
    // would keep it for the next session).
    std::error_code ec;
    std::string current = m_app.GetCurrentDir();
    if (current.empty()) current = std::filesystem::current_path(ec).string();
    m_app.OpenDocumentFile(path);
    if (!current.empty() && std::filesystem::is_directory(current, ec)) m_app.SetCurrentDir(current);
}
