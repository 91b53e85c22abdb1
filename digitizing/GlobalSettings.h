#pragma once

#include <string>

#include "digitizing/Settings.h"

namespace korvo {
class Profile;
}

// The image pre-processing options applied to every loaded image: 28 values kept in profile
// section "ImageSettings". Each field is named as its profile key. Reals are stored in the
// profile as "%f" text.
struct ImageProcSettings {
    static constexpr const char* kSection = "ImageSettings";

    int AutoBalance = 0;
    float BrightnessFactor = 1.0f;
    float ContrastFactor = 1.0f;
    int Sharpen = 0;
    float SharpStrength = 0.5f;
    int Smooth = 0;
    int Unsharp = 0;
    int Median = 0;
    unsigned MedianSize = 3;
    int HistEq = 0;
    float HistInMin = 0.0f;
    float HistInMax = 1.0f;
    float HistOutMin = 0.0f;
    float HistOutMax = 1.0f;
    int Rotate = 0;
    float RotateDegrees = 0.0f;
    int ApplyRegion = 0;
    unsigned RegionLeft = 0;
    unsigned RegionTop = 0;
    unsigned RegionRight = 0;
    unsigned RegionBottom = 0;
    int WindowHistEq = 0;
    unsigned WindowHistEqStrength = 100;
    unsigned WindowHistEqIntensity = 255;
    unsigned WindowHistEqX = 64;
    unsigned WindowHistEqY = 64;
    float ResizeX = 1.0f;
    float ResizeY = 1.0f;

    // Reads the 28 keys with the defaults above. A real that is not a number reads as 0.0;
    // numbers are read with '.' as the decimal point whatever the process locale.
    void Load(const korvo::Profile& profile);
    // Writes the 28 keys ("Set As Default"); false when the profile could not be saved.
    bool Save(korvo::Profile& profile) const;
    // True when any step would change an image.
    bool AnyStepOn() const;
};

// The application's settings shared by all documents: where digitisation and layer files
// live and whether they load with their images, the image pre-processing options, the
// feature-grid drawing values, multi-channel mode and its channel display values, and the
// switches of the force-inference workflow. Nothing here is written to the profile by the
// record itself.
struct GlobalSettings {
    GlobalSettings() = default;
    virtual ~GlobalSettings() = default;

    // Digitisation (".O") files.
    int m_bAutoLoadObjectData = 1;          // "Auto Load Object Data"
    int m_bObjectDataUseImagePath = 1;      // "Use Image Path": a sub-folder of each image's folder
    std::string m_strObjectDataShortName = "ObjectData";
    std::string m_strObjectDataDir;         // the one folder when "Use Image Path" is off
    // Layer (".lay") files.
    int m_bAutoLoadLayerData = 1;
    int m_bLayerDataUseImagePath = 1;
    std::string m_strLayerDataShortName = "ObjectData";
    std::string m_strLayerDataDir;

    ImageProcSettings m_imageProc;

    // Feature-grid drawing.
    int m_nFeatureLineWidth = 1;
    int m_nFeatureRadius = 3;
    KorvoColour m_crFeatureLineColor = kColourYellow;
    KorvoColour m_crFeatureColor = kColourYellow;
    KorvoColour m_crSelectedFeatureColor = kColourGreen;
    KorvoColour m_crFeatureButtonColor = kColourGreen;
    KorvoColour m_crFeatureTextColor = kColourWhite;
    int m_nFeatureTextPointSize = 7;
    bool m_bAddingFeatureLine = false;
    bool m_bAddingFeatureButton = false;

    std::string m_strTimeSetFirstFolder = "D:\\data";
    std::string m_strTimeSetLastFolder;
    // The MultiView angle and "Open Every" of the last "Open Time Set From MultiView" OK, for
    // this session: opened again, the dialog offers what opened the set before.
    std::string m_strTimeSetView;
    int m_nTimeSetEvery = 1;
    int m_nImageWarmth = 0;                 // "Image Warmth Factor", 0..255
    // Image saving: file type, JPEG quality, LZW compression of TIFF files.
    int m_nSaveFileType = 0;
    int m_nJpegQuality = 75;
    bool m_bLzwCompress = true;
    bool m_bAutoBitDepth = true;            // grey images get the significant bits of their largest value
    std::string m_strDefaultExtension = "tif";   // what Open All Recursive looks for
    // Tracking driver values.
    double m_dTrackValue1 = 1000.0;
    double m_dTrackValue2 = 24.0;
    std::string m_strTrackText1, m_strTrackText2, m_strTrackText3;

    // Multi-channel mode: once on, every load builds channel images. Nothing switches it off.
    bool m_bMultiChannel = false;
    bool m_bShowChannel[4] = {true, true, true, true};
    // What the views draw over the image: the digitised mesh (lines, points, labels and
    // triplets), the layers and the engine models.
    bool m_bOverlayObjectData = true;       // these two are always set together
    bool m_bOverlayObjectData2 = true;
    int m_nLabelOverlayValue = 50;          // blending threshold of channel 4, 0..200
    bool m_bOverlayLayers = true;
    bool m_bShowModels = true;
    // Models are shown with y upwards in image documents too: clicks reach them with y negated.
    bool m_bFlipModelY = false;
    int m_nChannelBrightness[3] = {50, 50, 50};   // 0..100, 50 leaves the channel unchanged
    int m_nChannelContrast[3] = {50, 50, 50};
    int m_nChannelColour[4] = {1, 0, 4, 3};       // 0 red 1 green 2 blue 3 grey 4 yellow 5 magenta 6 cyan
    // "Output As Image (on i,j keys)" and "8 bit Grayscale" of the image channel control: in
    // multi-channel mode the drawing without the image is saved over each image's fifth
    // channel before a save-and-step (as 8-bit grey with the second switch).
    bool m_bOutputAsImage = false;
    bool m_bOutputGrey8 = false;

    // Force-inference workflow.
    bool m_bLoadRawImage = false;           // a raw image of the same name from m_strRawImageFolder
    bool m_bShowRawImage = false;
    std::string m_strRawImageFolder;
    bool m_bLoadImageModel = false;         // each image's model file from m_strImageModelFolder
    std::string m_strImageModelFolder;
    bool m_bCentreModel = false;            // a model document's model is centred on the origin
    bool m_bLoadOverlayModel = false;       // model documents load their overlay model
    bool m_bScaleToFullRange = true;
    bool m_bAdjustSeeds = false;            // watershed seeds move to their regions' centres
    bool m_bLayerGreen = true;
    int m_nTripletDirectionSet = 2;
    int m_nEdgeFitParameter = 5;            // handed to the triple-junction search

    // Reads "ImageSettings" into m_imageProc (start-up).
    void LoadImageSettings(const korvo::Profile& profile) { m_imageProc.Load(profile); }
};
