#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The settings of the microscope camera that took an image: exposure, gain, binning, pixel
// scales, the read-out window on the sensor, the camera and the light source. A plain value
// that travels whole with every copy of an image. Inside TIFF files (ImageDescription) and
// JPEG files (comment marker) it is stored as one line of keyword/value text, always in the
// C locale's number format ("XSCALE 500.000000", never "500,000000").
class AcquisitionInfo {
public:
    std::int32_t m_nCamera = -1;        // CAMERA: index into the camera table, -1 none
    std::int32_t m_nExpose = 0;         // EXPOSE: exposure setting of the camera
    std::int32_t m_nGain = 0;           // GAIN
    std::int32_t m_nOffset = 0;         // OFFSET
    std::uint16_t m_nBin = 0;           // BIN: binning setting
    std::uint16_t m_nCool = 0;          // COOL: cooling setting
    std::int32_t m_nShutter = 0;        // SHUTTER
    float m_fXScale = 0.0f;             // XSCALE: the coordinate map uses 1000 / XSCALE per pixel
    float m_fYScale = 0.0f;             // YSCALE, likewise vertically
    std::int32_t m_nXPos = 0;           // XPOS: left edge of the read-out window on the sensor, pixels
    std::int32_t m_nYPos = 0;           // YPOS: top edge of the read-out window, pixels
    std::int32_t m_nXFull = 0;          // XFULL: full sensor width, pixels
    std::int32_t m_nYFull = 0;          // YFULL: full sensor height, pixels
    std::int32_t m_nNoMap = 0;          // nonzero: the image gets no coordinate map (not in the text)
    std::int32_t m_nLight = -1;         // LIGHT: index into the light-source table, -1 none
    std::int32_t m_nLight1 = -1;        // first light setting
    std::int32_t m_nLight2 = -1;        // second light setting
    float m_fTemp = 0.0f;               // TEMP: temperature

    // All fields back to the defaults above.
    void Reset();

    // The one-line text of the record (no line break):
    // "EXPOSE %d GAIN %d OFFSET %d SHUTTER %d BIN %d COOL %d XSCALE %f YSCALE %f XPOS %d YPOS %d
    //  XFULL %d YFULL %d CAMERA %s LIGHT %s %d %d TEMP %f", names "?" for indices without one.
    std::string FormatText() const;
    // The same text into a caller's buffer of `size` bytes (1024 is enough), always terminated.
    void FormatText(char* buffer, std::size_t size) const;

    // Reads keyword/value pairs from a text of white-space separated words. Keywords match
    // exactly (case-sensitive), in any order; other words are skipped; a keyword given twice
    // takes the later value; fields whose keyword is absent keep their values. A value that
    // does not parse as its number (or does not fit its field) is passed over and its field
    // keeps its old value; the reading goes on with the next word (a keyword in a value's place
    // is read as a keyword). The result is false when a value was passed over, and `problems`
    // (when given) then lists them ("GAIN \"high\", COOL without a value").
    bool ParseText(const std::string& text, std::string* problems = nullptr);

    // The camera and light-source tables, both ways. Names match exactly; an unknown name
    // gives -1, an index without a name gives "?".
    static std::string CameraName(int index);
    static std::string LightName(int index);
    static int CameraFromName(const std::string& name);
    static int LightFromName(const std::string& name);

    bool operator==(const AcquisitionInfo&) const = default;
};
