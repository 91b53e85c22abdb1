#pragma once

#include <string>

#include "images/AcquisitionInfo.h"

class Image;

// The small dialogs of the image commands: records of the values a command copies in before
// the dialog runs and takes back after "OK" ("Cancel" changes nothing). Nothing here is kept
// in the profile. Each Validate() gives "" when the values can be used, else the message to
// show (the form then stays open).

// "Camera Settings": the acquisition settings of an image, as read-only texts.
class CCameraSettingsDlg {
public:
    explicit CCameraSettingsDlg(const AcquisitionInfo& info);

    std::string m_strCamera;       // "Dage MTI C72", "Retiga 1300C" or "?"
    std::string m_strExposure;     // milliseconds, truncated
    std::string m_strGain, m_strOffset, m_strBinning;
    std::string m_strCooled;       // "yes", "no" or ""
    std::string m_strXScale, m_strYScale;   // pixels per mm
    std::string m_strLighting;     // "Fostec 8375", "Volpi" or "?"
    std::string m_strLight1, m_strLight2;
    std::string m_strTemperature;  // degrees C
};

// "Image Cropping Settings".
class CCroppingSettingsDlg {
public:
    int m_bUseFixedAspectRatio = 0;
    int m_bAutoCorrectOrientation = 0;
    double m_dHeight = 0.0;
    double m_dWidth = 0.0;
    std::string Validate() const;
};

// "Image Properties": the saving settings and the type conversion of the current image.
class CImagePropertiesDlg {
public:
    static constexpr int kNoConversion = -1;
    unsigned m_nJpegQuality = 0;        // "Image Quality (JPEG)"
    int m_nConvertToType = kNoConversion;   // 0 8-bit grey, 1 16-bit grey, 2 24-bit colour
    int m_bLzw = 0;                     // "LZW and Differencing"
    std::string m_strFileType = "tif";  // "Files of Type  ": "tif", "jpg" or "*"
    int m_bScaleToFullRange = 0;
    int m_bApplyToAll = 0;              // "ApplyToAll and Save (Overwrite)"
    std::string Validate() const;
};

// "Image Statistics" of the document's selected rectangle or of the whole image.
class CImageStatDlg {
public:
    static constexpr int kSelectedRectangle = 0;
    static constexpr int kEntireImage = 1;
    static constexpr int kLayerRegion = 2;   // shown but not offered: measured as the entire image

    // The image is borrowed; left, top, right, bottom: the selected rectangle.
    CImageStatDlg(const Image* image, int left, int top, int right, int bottom);

    int m_nApplyTo = kSelectedRectangle;
    double m_dMin = 0, m_dMax = 0, m_dMean = 0, m_dVariance = 0, m_dMedian = 0, m_dEntropy = 0;
    double m_dBurnOut = 0;    // per cent of pixels above 95% of full scale
    double m_dBlackOut = 0;   // per cent of pixels below 15% of full scale

    // Measures and fills the values; the rectangle is cut to the image, and an empty one
    // measures the whole image. False (values unchanged) when there is nothing to measure.
    bool Apply();
    // The value as the dialog shows it (minimum and maximum truncated to whole numbers).
    std::string Text(double value, bool whole = false) const;

private:
    const Image* m_pImage;
    int m_rect[4];
};

// "Rotate Image".
class CImageRotate {
public:
    float m_fDegrees = 0.0f;
    int m_bKeepDimensions = 0;
    std::string Validate() const;
};

// The zoom dialog: X and Y factors 0.01 to 50; while "Proportional" is on, leaving one edit
// copies its factor into the other. Factors the zoom commands reach are taken too: the factors
// the dialog opened with (Zoom Out goes below 0.01), and, for an image of a known size, any
// factor that draws it below kLargestSide pixels a side (as Zoom In does, past 50).
class CZoomDlg {
public:
    static constexpr float kMinZoom = 0.01f;
    static constexpr float kMaxZoom = 50.0f;
    static constexpr double kLargestSide = 32768.0;
    CZoomDlg(float zoomX, float zoomY)
        : m_fZoomX(zoomX), m_fZoomY(zoomY), m_bProportional(zoomX == zoomY), m_fOpenX(zoomX), m_fOpenY(zoomY) {}

    float m_fZoomX;
    float m_fZoomY;
    int m_bProportional;
    // The image's width and height in pixels; 0 when there is none.
    int m_nImageWidth = 0, m_nImageHeight = 0;
    float m_fOpenX, m_fOpenY;

    void LeftXEdit() { if (m_bProportional) m_fZoomY = m_fZoomX; }
    void LeftYEdit() { if (m_bProportional) m_fZoomX = m_fZoomY; }
    std::string Validate() const;
};

// "SlideShow Settings".
class CSlideShowSettingsDlg {
public:
    static constexpr int kPlayOnce = 0, kContinuous = 1, kBowtie = 2;
    static constexpr int kForward = 0, kBackward = 1;
    float m_fSeconds = 0.5f;   // "Advance Every" ... "Seconds", 0 to 9999
    int m_nLoop = kContinuous;
    int m_nDirection = kForward;
    std::string Validate() const;
};

// The extra choices of the "Open File Set" file picker.
class CMyFileDialog {
public:
    unsigned m_nOpenEvery = 1;          // "Open Every" ... "Selected File(s)", 1 to 100
    int m_bSortByDate = 0;
    unsigned m_nIncludeEveryFirst = 1;  // "Include Every First" ... "File(s)"
    int m_bCentreModel = 0;             // "Center Shift MekonData To Origin"
    std::string Validate() const;
};

// "Add Truss Elements to Edges": the truss material of the new elements.
class CAddTrussDlg {
public:
    double m_dTonusForce = 0.0;   // "Constant Tonus Force"
    double m_dKKelvin = 0.0;
    double m_dCKelvin = 0.0;
    double m_dKMaxwell = 0.0;
    double m_dCMaxwell = 0.0;
    double m_dPoisson = 0.0;      // "Poisson's Ratio (nu)"
    int m_bOnlySelectedEdges = 0;
    std::string Validate() const;
};
