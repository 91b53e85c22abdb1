#pragma once

#include <memory>
#include <string>

class CKorvoApp;
class CKorvoDoc;
class Image;
struct GlobalSettings;

namespace korvo {
class Profile;
}

// The record of the "Image Channels" panel, the control of the multi-channel display: which of
// channels 1 to 4 are shown, the colour of each, brightness and contrast of channels 1 to 3,
// the blending threshold of channel 4, the overlays, and the two sliders that step the
// document it controls through time points and Z slices.
//
// The values live in the application's GlobalSettings; colours, brightness and contrast are
// kept in the profile section "MultiDisplaySettings" too, and the profile wins at every
// opening. Each handler writes its value at once (there is no OK).
class CImageChannelControlDlg {
public:
    static constexpr const char* kCaption = "Image Channels";
    static constexpr const char* kSection = "MultiDisplaySettings";
    // Colour codes in the order of every channel's list (the samples of an RGB image the
    // channel's value goes to).
    static constexpr int kColourCount = 7;
    static const char* ColourName(int code);

    // Copies the values from the settings, takes the slider positions from the document's
    // navigator, then reads colours, brightness and contrast from the profile into both the
    // copies and the settings. `doc` may be null: the sliders then have nothing to step.
    CImageChannelControlDlg(CKorvoApp& app, CKorvoDoc* doc);

    // Copies of the settings (what the controls show).
    bool m_bShowChannel[4] = {true, true, true, true};
    bool m_bOverlayObjectData = true;
    int m_nBlending = 50;
    bool m_bOverlayLayers = true;
    int m_nBrightness[3] = {50, 50, 50};
    int m_nContrast[3] = {50, 50, 50};
    int m_nColour[4] = {1, 0, 4, 3};
    bool m_bOutputAsImage = false;
    bool m_bOutputGrey8 = false;
    // Slider positions.
    int m_nTimePos = 0;
    int m_nZPos = 0;

    CKorvoDoc* Document() const { return m_doc; }
    // The panel closes (its document may go with it): nothing is stepped or redrawn from now on.
    void Detach() { m_doc = nullptr; }
    // The sliders' largest positions: the navigator's frame and view counts less one (0
    // without a navigator).
    int TimeMax() const;
    int ZMax() const;

    // "Ch1" .. "Ch4" (channel 0 .. 3): the display is rebuilt.
    void OnChannelShown(int channel, bool shown);
    // "Overlay ObjectData", "Overlay Layers", "Output As Image (on i,j keys)", "8 bit
    // Grayscale": the views redraw, nothing is rebuilt.
    void OnOverlayObjectData(bool on);
    void OnOverlayLayers(bool on);
    void OnOutputAsImage(bool on);
    void OnOutputGrey8(bool on);
    // A colour list (channel 0 .. 3) changed: the code goes to the profile and the settings.
    void OnColour(int channel, int code);
    // Brightness or contrast of channel 0 .. 2 released at a position: to the settings and
    // the profile, and the channel's display image of the current image is made anew.
    void OnBrightness(int channel, int value);
    void OnContrast(int channel, int value);
    // The blending slider released (not kept in the profile).
    void OnBlending(int value);
    // The time or Z slider moved to a position: the navigator goes there and its file is
    // loaded as the current image. The end-of-track notice that closes a scroll loads nothing.
    void OnTimeScroll(int position, bool endOfTrack);
    void OnZScroll(int position, bool endOfTrack);
    // A navigation step of that kind was made elsewhere (keys, toolbar): the slider of its
    // axis follows the navigator, and nothing is loaded. True when a position changed.
    bool OnNavigated(int kind);

private:
    GlobalSettings& Settings() const;
    korvo::Profile& Profile() const;
    void WriteProfileInt(const char* key, int value) const;
    void Rebuild() const;
    void UpdateViews() const;
    void RemakeDisplayImage(int channel) const;
    // Loads the file the navigator now names; when the user stays on the image shown (work
    // not saved), the navigator goes back to that frame and view.
    void LoadNavigatorFile(int shownFrame, int shownView);

    CKorvoApp& m_app;
    CKorvoDoc* m_doc;
};

// Multi-channel mode: when the document's display-rebuild flag is set, the current image
// becomes the composite of the display images of channels 1 to 3 that are switched on, each
// added into the samples of its colour, with channel 4 (the label image) laid over the dark
// pixels (below the blending threshold) in its colour when it is switched on; the flag is
// cleared. The view calls it before it draws. True when the image was rebuilt.
bool ComposeChannelDisplay(CKorvoDoc& doc);

// The composite of one file of the document's multi-channel set as the window would show it:
// its channels read, pre-processed and given their brightness and contrast, composed as above.
// Null when none of channels 1 to 3 can be read or they differ in size.
std::unique_ptr<Image> ComposeChannelFile(const CKorvoDoc& doc, const std::string& path);
