#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "images/AviSettings.h"
#include "images/Image.h"
#include "platform/AviWriter.h"

class CMekonData;
class CDrawMekon2DOptions;

// The digitisation drawn over one frame of an image movie, made by the caller from the
// image's digitisation: points by id (image pixels) and polygons as lists of point ids.
struct AviDigitisation {
    std::map<int, std::pair<double, double>> m_points;
    std::vector<std::vector<int>> m_polygons;
};

// What is painted over one frame, in frame pixels: computed here, painted by a
// CAviFrameOverlay of the drawing layer (fonts and pens need a painter).
struct AviFramePaint {
    struct Circle { double x, y, radius; };
    struct Line { double x1, y1, x2, y2; };
    bool m_bTitle = false;
    std::string m_strTitle;
    int m_nTitleX = 0, m_nTitleY = 0;            // top-left corner of the text
    int m_nFontPixels = 13;                      // character height, pixels (points at 96 per inch)
    std::uint32_t m_crFont = 0xFFFFFF;           // red in the low byte
    std::vector<Circle> m_circles;               // one per digitised point
    std::vector<Line> m_lines;                   // polygon sides, ends pulled in by the radius
    int m_nLineWidth = 1;
    std::uint32_t m_crLine = 0;                  // lines and circles alike
};

// Paints titles and digitisations on movie frames. Frames are red, green, blue bytes per
// pixel, rows from the top `stride` bytes apart.
class CAviFrameOverlay {
public:
    virtual ~CAviFrameOverlay() = default;
    virtual void Paint(std::uint8_t* rgb, int width, int height, std::size_t stride, const AviFramePaint& paint) = 0;
};

// How the models of a model movie are fitted into its frames: the drawing transform
// x' = scale * x + xOffset, y' = -scale * y + yOffset (y up in the model, down in the frame)
// and the frame size.
struct AviModelLayout {
    double m_dMargin = 0;        // pixels on every side
    double m_dScale = 0;         // pixels per model unit
    double m_dXOffset = 0, m_dYOffset = 0;
    int m_nWidth = 0, m_nHeight = 0;   // frame size, each a multiple of 4
};

// One movie frame handed to AddFrame: rows from the top, `stride` bytes apart.
struct AviFrame {
    int width = 0, height = 0;
    int bitCount = 8;                            // 8: palette indices; 24: red, green, blue bytes
    std::size_t stride = 0;
    const std::uint8_t* bits = nullptr;
    std::array<std::uint32_t, 256> palette{};    // 8-bit frames: 0x00RRGGBB per index
};

// Writes AVI movies of image sequences. One object per movie: Open, AddFrame per frame,
// Close; or WriteOverlayFrames, which does all three.
//
// The codec names of the settings' table map onto the encoders at hand: "DIB" writes
// uncompressed frames; every other name (no encoder for it here) writes Motion-JPEG and says
// so in one log line, the first time the name is met while the program runs. All frames are
// key frames, so the settings' key-frame interval has no effect (the note says so too). A frame that cannot be written
// fails the movie: the writers return failure, log why, and leave no file behind (an existing
// file of the same name is kept).
class CAviCreator {
public:
    static constexpr int kWritten = 1;
    static constexpr int kFailed = 0;             // nothing written; see GetLastError()
    static constexpr int kEmptyList = -1;

    CAviCreator() = default;
    virtual ~CAviCreator() = default;

    // One frame per image of the list, all of the largest width and height of the list
    // (smaller images padded as the settings say), divided by the binning; the grey palette
    // with the settings' warmth. Titles (one per frame, may be shorter than the list) and
    // digitisations (one per frame) are drawn by `overlay` when the settings show them;
    // without an overlay they are left out with a log line. Images must be single-sample
    // (colour images show their grey value). kEmptyList, kWritten or kFailed.
    int WriteOverlayFrames(const std::string& path, const std::vector<const Image*>& images,
                           const AviSettings& settings, const std::vector<std::string>* titles = nullptr,
                           const std::vector<AviDigitisation>* digitisations = nullptr,
                           CAviFrameOverlay* overlay = nullptr);

    // One 24-bit frame per engine model of the list, drawn by the model drawing with
    // `drawOptions`: the boxes of the first and last model laid out by ModelFrameLayout in the
    // settings' output size (width, or height), the background over each whole frame, then the
    // model and, when titles are shown, the settings' title text or the model's name from
    // `names`. The options' transform is put back afterwards. Built with the drawing layer
    // (korvo_draw), which owns the model drawing. kEmptyList, kWritten or kFailed (a null
    // model, or models of no extent to fit, fail before any file is made).
    int WriteFrames(const std::string& path, const std::vector<CMekonData*>& models, const AviSettings& settings,
                    CDrawMekon2DOptions& drawOptions, const std::vector<std::string>& names);

    // Forgets any movie in progress and starts one at `path`; the file is made with the first
    // frame. Always true.
    bool Open(const std::string& path);
    // Writes one frame; the first frame fixes the stream's size, encoding and (8-bit) palette,
    // and every later frame must have its size and bit count. quality 0..10000.
    bool AddFrame(const AviFrame& frame, const std::string& codecName, int frameRate, int keyFrameEvery,
                  int quality);
    // Finishes the file. False when a frame failed, no frame was written or the file cannot
    // be finished: no movie is then left at the path.
    bool Close();

    // The codec name of a settings codec index: 0 "DIB", 1 "MSVC", 2 "CVID", 3 "IV32",
    // 4 "IV50", 5 "WMV3", 6 "XVID", any other "DIB".
    static std::string GetCodecName(int index);
    // Makes the next movie of every stand-in codec say again that it is one (a new run, in tests).
    static void ForgetToldCodecs();
    // The four-character code of a codec name, first letter in the low byte: "DIB" gives
    // "DIB "; "XVID" and unknown names 0 (no code of their own).
    static std::uint32_t CodecFourCC(const std::string& name);

    // The 8-bit frame of an image: w x h pixels (below 1: the image's size; larger values cut
    // to it), each the nearest source pixel; rows w bytes rounded up to a multiple of 4.
    // 16-bit and low-bit values are reduced as on screen (DisplayByte). `bits` must hold
    // h rows.
    static void CopyToDIB8(const Image* image, std::uint8_t* bits, int w, int h);

    // What is painted over a frame `frameHeight` pixels high of an image movie: the title (when
    // shown and given) and the digitisation (when shown and given), divided by the binning.
    static AviFramePaint FramePaint(const AviSettings& settings, int frameHeight, int binning,
                                    const std::string* title, const AviDigitisation* digitisation);

    // The layout of a model movie whose models span [xmin, xmax] x [ymin, ymax] (the bounding
    // boxes of its first and last model): margin 0.1 * output size, the extent's width (or
    // height, with `outputIsHeight`) filling the output size less both margins, frame sizes
    // trunc(2 margin + scale * extent) rounded up to a multiple of 4. False for an extent of
    // no size in the fitted direction, a negative extent or an output size below 1.
    static bool ModelFrameLayout(double xmin, double xmax, double ymin, double ymax, int outputSize,
                                 bool outputIsHeight, AviModelLayout& layout);

    int GetFrameCount() const { return m_nFrames; }
    const std::string& GetLastError() const { return m_strError; }
    // Lines for the output window, oldest first; also handed to the log sink when one is set.
    const std::vector<std::string>& GetMessages() const { return m_messages; }
    void SetLogSink(std::function<void(const std::string&)> sink) { m_sink = std::move(sink); }

private:
    void Log(const std::string& line);
    bool FailFrame(const std::string& message);

    korvo::AviWriter m_writer;
    std::string m_strPath;
    int m_nFrames = 0;                        // frames written: the index of the next frame
    int m_nWidth = 0, m_nHeight = 0, m_nBitCount = 0;
    bool m_bFailed = false;
    std::string m_strError;
    std::vector<std::string> m_messages;
    std::function<void(const std::string&)> m_sink;
};
