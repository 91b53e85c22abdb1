#pragma once

#include <memory>
#include <string>

#include "images/CProcessImage.h"

class CKorvoDoc;
class Image;

// "Image Balance": brightness, contrast and gamma of the current image, shown at once. Every
// change recomputes from the copy taken when the dialog opened, on the whole image, on the
// document's selected rectangle or inside the first layer's curve. "Cancel" puts the pixels
// of the copy back; "Apply To All" balances every other image of the document too.
class CBalanceImageDlg {
public:
    static constexpr int kSelectedRectangle = 0;
    static constexpr int kEntireImage = 1;
    static constexpr int kLayerRegion = 2;
    static constexpr unsigned kMaxBrightness = 100;
    static constexpr unsigned kMaxContrast = 200;
    static constexpr unsigned kMaxGamma = 100;
    static constexpr int kSliderMax = 100;   // all three sliders run 0 to 100

    // The image (of an entry of `doc`) is edited in place; both are borrowed.
    CBalanceImageDlg(Image* image, CKorvoDoc* doc);

    unsigned m_nBrightness = 50;
    unsigned m_nContrast = 50;
    unsigned m_nGamma = 50;
    int m_nApplyTo = kEntireImage;

    // "" when the three values lie in their ranges, else the message to show.
    std::string Validate() const;
    // "" when `value` may be typed for brightness (0), contrast (1) or gamma (2), else the
    // message to show. Values found by "Auto Balance" may lie past these ranges.
    static std::string CheckTyped(int which, unsigned value);
    // Whether "Region inside Layer Data" can be chosen: the current image has a layer whose
    // curve can be sampled.
    bool LayerRegionAvailable() const;
    // The slider position of a value (values above 100 show the slider at its end).
    static int SliderPosition(unsigned value) { return value > kSliderMax ? kSliderMax : static_cast<int>(value); }

    // The balance of the three values, from the unchanged copy, on the chosen part; views
    // update. The ranges bound what is typed, not what is applied: "Auto Balance" may find a
    // contrast far past 200 for a dim image, and that is the balance it must give.
    void Apply();
    // "Equalize Histogram": the rectangle (with "Selected Rectangle") or the whole image,
    // equalised over the full range, on the image as it is now. The next Apply drops it.
    void EqualizeHistogram();
    // "Auto Balance": the values that balance the whole image as it is now, as found (the
    // same the pre-processing at load finds and applies), then Apply.
    void AutoBalance();
    // "Apply To All": every other image of the document balanced in place with the three
    // values on the whole image. The dialog then closes as with "OK".
    void ApplyToAll();
    // "Cancel": the pixels of the copy go back into the image (when its size is unchanged).
    void Cancel();

    Image* GetImage() const { return m_pImage; }

private:
    void UpdateViews();

    Image* m_pImage;
    std::unique_ptr<Image> m_pCopy;
    CProcessImage m_process;
    CKorvoDoc* m_pDoc;
};
