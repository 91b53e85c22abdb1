/*
 * Writes AVI movies frame by frame and builds those frames from grey images, optionally with
 * titles and digitisation painted on top. Open only resets the state; the first AddFrame opens the
 * writer, because the movie's size, depth and codec come from that frame, and Close finishes the
 * file. A failed frame sets m_bFailed, after which further frames are refused until the next Open.
 * WriteOverlayFrames runs the whole sequence: it finds a common size, pads and shrinks each image
 * to an 8-bit frame, expands it to 24 bits if something is to be painted, and hands it to
 * AddFrame. The record of codecs already reported is shared by all creators and guarded by a
 * mutex.
 */
#include "images/CAviCreator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>

#include "images/CImageLoader.h"
#include "images/ImageDraw.h"
#include "images/ImageMono16.h"
#include "platform/Format.h"

namespace {

// Rows of an 8-bit frame are padded to a multiple of 4 bytes: a width of 5 takes 8 bytes, a width
// of 8 stays 8. CopyToDIB8 and the buffers of WriteOverlayFrames must agree on this.
std::size_t Dib8RowBytes(int width) { return (static_cast<std::size_t>(width) + 3) / 4 * 4; }

// Title font height in pixels: the point size at the 96 pixels per inch of a frame.
int FontPixels(int points) { return static_cast<int>(std::lround(points * 96.0 / 72.0)); }

// The codec names whose stand-in has been told in this run of the program.
std::mutex g_toldMutex;
std::set<std::string> g_toldCodecs;

// True the first time a codec is asked about in this run (any thread).
bool FirstTimeTold(const std::string& codec) {
    const std::lock_guard<std::mutex> lock(g_toldMutex);
    // Looking up and marking are one step under the lock, so two threads asking about the same
    // codec cannot both get true.
    return g_toldCodecs.insert(codec).second;
}

}  // namespace

std::string CAviCreator::GetCodecName(int index) {
    static const char* const names[] = {"DIB", "MSVC", "CVID", "IV32", "IV50", "WMV3", "XVID"};
    // An index outside the table falls back to uncompressed "DIB". The 7 must follow the length of
    // the table.
    return index >= 0 && index < 7 ? names[index] : "DIB";
}

std::uint32_t CAviCreator::CodecFourCC(const std::string& name) {
    std::string code;
    // The code needs four characters, hence the blank after DIB. Names not listed here give 0.
    if (name == "DIB") code = "DIB ";
    else if (name == "MSVC" || name == "CVID" || name == "IV32" || name == "IV50" || name == "WMV3" || name == "MJPG")
        code = name;
    else
        return 0;
    // The first character goes into the lowest byte, so "DIB " becomes 0x20424944. The cast to an
    // unsigned byte keeps a character with its top bit set from spreading into the higher bytes.
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

void CAviCreator::Log(const std::string& line) {
    m_messages.push_back(line);
    if (m_sink) m_sink(line);
}

bool CAviCreator::FailFrame(const std::string& message) {
    // The flag stays set until the next Open and makes AddFrame and Close return false. The
    // constant false result lets callers fail and return in one statement.
    m_bFailed = true;
    m_strError = message;
    return false;
}

bool CAviCreator::Open(const std::string& path) {
    // No file is opened here, so a bad path shows up only with the first frame. Messages logged
    // earlier are kept, while the error text and the frame count start afresh.
    m_writer.Abandon();
    m_strPath = path;
    m_nFrames = 0;
    m_nWidth = m_nHeight = m_nBitCount = 0;
    m_bFailed = false;
    m_strError.clear();
    return true;
}

void CAviCreator::ForgetToldCodecs() {
    const std::lock_guard<std::mutex> lock(g_toldMutex);
    g_toldCodecs.clear();
}

bool CAviCreator::AddFrame(const AviFrame& frame, const std::string& codecName, int frameRate, int keyFrameEvery,
                           int quality) {
    // The encoders here write every frame whole (a key frame): the key-frame interval has
    // nothing to choose, which the note on a stand-in codec says.
    if (m_bFailed) return false;
    // The message counts frames from 0, since m_nFrames still holds the number of frames already
    // written.
    if (!frame.bits || (frame.bitCount != 8 && frame.bitCount != 24) || frame.width < 1 || frame.height < 1)
        return FailFrame(korvo::Format("Frame %d of the AVI movie %s has no pixels", m_nFrames, m_strPath.c_str()));
    // Only the first frame sets the format; the frame rate, quality, codec and palette passed with
    // later frames have no effect.
    if (m_nFrames == 0) {
        korvo::AviStreamFormat format;
        format.width = frame.width;
        format.height = frame.height;
        format.frameRate = frameRate;
        format.palette = frame.palette;
        // Maps the 0..10000 scale to the encoder's 1..100: 8000 gives 80, and anything under 100
        // is raised to 1.
        format.jpegQuality = std::clamp(quality / 100, 1, 100);
        if (codecName == "DIB") {
            format.codec = frame.bitCount == 8 ? korvo::AviCodec::Raw8 : korvo::AviCodec::Raw24;
        } else {
            format.codec = korvo::AviCodec::Mjpeg;
            // Said once in a run, not for every movie of a summary.
            if (codecName != "MJPG" && FirstTimeTold(codecName))
                Log(korvo::Format("AVI codec %s has no encoder here: its movies (%s the first) are written with "
                                  "Motion-JPEG frames, each a key frame, so \"Key Frame Every\" (%d) has no effect. "
                                  "This is said once while the program runs.",
                                  codecName.c_str(), m_strPath.c_str(), keyFrameEvery));
        }
        if (!m_writer.Open(m_strPath, format)) return FailFrame(m_writer.GetLastError());
        m_nWidth = frame.width;
        m_nHeight = frame.height;
        m_nBitCount = frame.bitCount;
    } else if (frame.width != m_nWidth || frame.height != m_nHeight || frame.bitCount != m_nBitCount) {
        return FailFrame(korvo::Format("Frame %d of the AVI movie %s is %d x %d pixels of %d bits; the movie's frames "
                                       "are %d x %d of %d bits",
                                       m_nFrames, m_strPath.c_str(), frame.width, frame.height, frame.bitCount,
                                       m_nWidth, m_nHeight, m_nBitCount));
    }
    if (!m_writer.AddFrame(frame.bits, frame.stride, frame.bitCount / 8)) return FailFrame(m_writer.GetLastError());
    // Counted only after the writer has accepted the frame.
    ++m_nFrames;
    return true;
}

bool CAviCreator::Close() {
    // The error text of the frame that failed is left as it is, so the caller sees the original
    // cause.
    if (m_bFailed) {
        m_writer.Abandon();
        return false;
    }
    // The writer is opened by the first frame, so a movie without frames ends here, with an error
    // text but without m_bFailed being set.
    if (!m_writer.IsOpen()) {
        m_strError = "The AVI movie " + m_strPath + " has no frames; nothing was written";
        return false;
    }
    if (!m_writer.Close()) {
        m_bFailed = true;
        m_strError = m_writer.GetLastError();
        return false;
    }
    return true;
}

void CAviCreator::CopyToDIB8(const Image* image, std::uint8_t* bits, int w, int h) {
    if (!image || !bits || !image->GetBuffer()) return;
    const int W = image->GetWidth(), H = image->GetHeight();
    if (W < 1 || H < 1) return;
    // A size below 1 means the image's own size, and a larger one is cut down to it: this copy
    // shrinks but does not enlarge. The row length follows from the resulting width, so a caller
    // passing a width beyond the image's gets shorter rows than it may expect. WriteOverlayFrames
    // avoids that by padding first.
    w = w < 1 ? W : std::min(w, W);
    h = h < 1 ? H : std::min(h, H);
    const std::size_t stride = Dib8RowBytes(w);
    const int sig = image->GetSignificantBits();
    // The source column of each target column is the same for all rows, so it is worked out once.
    std::vector<int> cols(w);
    for (int j = 0; j < w; ++j) cols[j] = NearestSource(j, W, w);
    for (int i = 0; i < h; ++i) {
        const int r = NearestSource(i, H, h);
        std::uint8_t* dst = bits + static_cast<std::size_t>(i) * stride;
        if (image->GetType() == kImageMono8) {
            const std::uint8_t* src = image->GetBuffer() + image->GetIndex(0, r);
            // With 8 or more significant bits the bytes are copied as they are; with fewer,
            // DisplayByte converts each value using the bit count.
            for (int j = 0; j < w; ++j) dst[j] = sig >= 8 ? src[cols[j]] : DisplayByte(src[cols[j]], sig);
        } else if (image->GetType() == kImageMono16) {
            const std::uint16_t* src = static_cast<const ImageMono16*>(image)->GetBuffer16() + image->GetIndex(0, r);
            for (int j = 0; j < w; ++j) dst[j] = DisplayByte(src[cols[j]], sig);
        } else {
            // Other image types go through the generic Get and are capped, not scaled: 300 becomes
            // 255.
            for (int j = 0; j < w; ++j) dst[j] = static_cast<std::uint8_t>(std::min<unsigned>(image->Get(cols[j], r), 255));
        }
        // The padding bytes at the row's end are cleared so that they do not carry leftovers of
        // the caller's buffer.
        std::fill(dst + w, dst + stride, std::uint8_t(0));
    }
}

AviFramePaint CAviCreator::FramePaint(const AviSettings& s, int frameHeight, int binning, const std::string* title,
                                      const AviDigitisation* digitisation) {
    AviFramePaint paint;
    // A double, so that binned positions keep their fraction: 25 at a binning of 2 becomes 12.5.
    // Only the digitised points are divided; line width, vertex radius and title position are
    // already in frame pixels.
    const double bin = binning < 1 ? 1.0 : binning;
    paint.m_nFontPixels = FontPixels(s.m_nFontPointSize);
    paint.m_crFont = s.m_crFont;
    paint.m_nLineWidth = s.m_nLineWidth;
    paint.m_crLine = s.m_crLine;
    if (s.m_bShowTitles && title) {
        paint.m_bTitle = true;
        paint.m_strTitle = *title;
        paint.m_nTitleX = s.m_nTitleX;
        // The painter gets a distance from the top in both cases. With a frame height of 480 and a
        // setting of 25 counted from the bottom, the title's top is at 455.
        paint.m_nTitleY = s.m_bTitleFromTop ? s.m_nTitleY : frameHeight - s.m_nTitleY;
    }
    if (s.m_bShowDigitisation && digitisation) {
        const double radius = s.m_nVertexRadius;
        // Each recorded point gets a circle, whether or not a polygon uses it.
        for (const auto& [id, p] : digitisation->m_points)
            paint.m_circles.push_back({p.first / bin, p.second / bin, radius});
        for (const std::vector<int>& polygon : digitisation->m_polygons) {
            const std::size_t n = polygon.size();
            // A single point has no side. A polygon of two ids passes and yields its one side
            // twice, there and back.
            if (n < 2) continue;
            for (std::size_t k = 0; k < n; ++k) {
                // Consecutive ids, then the last back to the first; sides naming a point the
                // record lacks, and sides of no length (no direction to pull in along), are left out.
                const auto a = digitisation->m_points.find(polygon[k]);
                const auto b = digitisation->m_points.find(polygon[(k + 1) % n]);
                if (a == digitisation->m_points.end() || b == digitisation->m_points.end()) continue;
                const double x1 = a->second.first / bin, y1 = a->second.second / bin;
                const double x2 = b->second.first / bin, y2 = b->second.second / bin;
                const double length = std::hypot(x2 - x1, y2 - y1);
                if (!(length > 0)) continue;
                // Both ends are pulled in by the radius along the side, so the line stops at the
                // circles' edges and does not run into them. For a side from (0,0) to (30,40) with
                // radius 8 the length is 50, dx is floor(4.8 + 0.5) = 5 and dy is floor(6.4 + 0.5)
                // = 6, which gives a line from (5,6) to (25,34).
                const double dx = std::floor(radius * (x2 - x1) / length + 0.5);
                const double dy = std::floor(radius * (y2 - y1) / length + 0.5);
                paint.m_lines.push_back({x1 + dx, y1 + dy, x2 - dx, y2 - dy});
            }
        }
    }
    return paint;
}

bool CAviCreator::ModelFrameLayout(double xmin, double xmax, double ymin, double ymax, int outputSize,
                                   bool outputIsHeight, AviModelLayout& layout) {
    // Reset first, so a false result leaves a default layout and not a half-filled one.
    layout = AviModelLayout{};
    const double fitted = outputIsHeight ? ymax - ymin : xmax - xmin;
    // The comparisons are written negated so that a NaN limit is refused as well. The fitted
    // extent must be positive because it is divided by; the other one may be zero.
    if (outputSize < 1 || !(fitted > 0) || !(xmax >= xmin) || !(ymax >= ymin) || !std::isfinite(fitted)) return false;
    // A tenth of the output size is left free on each side, and the fitted extent fills the rest.
    // For 640 as width, x from 0 to 100 and y from 0 to 50, the margin is 64, the scale 512 / 100
    // = 5.12 and the frame 640 x 384.
    const double m = 0.1 * outputSize;
    const double s = (outputSize - 2 * m) / std::fabs(fitted);
    const double w = std::trunc(2 * m + s * (xmax - xmin)), h = std::trunc(2 * m + s * (ymax - ymin));
    // Has to come before the conversion to int below, which is undefined for values out of range.
    // The negated form catches NaN too.
    if (!(w < 32768) || !(h < 32768)) return false;   // no AVI frame is that large
    auto roundUp4 = [](double v) { return (static_cast<int>(v) + 3) / 4 * 4; };
    layout.m_dMargin = m;
    layout.m_dScale = s;
    layout.m_dXOffset = m - xmin * s;
    // Meant for a y axis that is flipped: offset minus scaled y puts ymax on the top margin. In
    // the example above the offset is 64 + 50 * 5.12 = 320, and y = 50 lands on row 64.
    layout.m_dYOffset = m + ymax * s;
    // Both sides are rounded up to a multiple of 4, so 641 becomes 644; the scale and offsets are
    // not adjusted for the extra pixels.
    layout.m_nWidth = roundUp4(w);
    layout.m_nHeight = roundUp4(h);
    return true;
}

int CAviCreator::WriteOverlayFrames(const std::string& path, const std::vector<const Image*>& images,
                                    const AviSettings& settings, const std::vector<std::string>* titles,
                                    const std::vector<AviDigitisation>* digitisations, CAviFrameOverlay* overlay) {
    // Returns before Open, so an empty list leaves the state of an earlier movie alone.
    if (images.empty()) return kEmptyList;
    Open(path);
    auto fail = [&](const std::string& message) {
        m_writer.Abandon();
        m_bFailed = true;
        m_strError = message;
        Log(message);
        return kFailed;
    };

    int width = 0, height = 0;
    // The whole list is checked before the first frame is written, so an unusable image is found
    // before any file is opened. The same pass finds the largest width and height, which together
    // may belong to no single image.
    for (std::size_t k = 0; k < images.size(); ++k) {
        const Image* image = images[k];
        if (!image || !image->GetBuffer() || image->GetWidth() < 1 || image->GetHeight() < 1)
            return fail(korvo::Format("Image %d of the AVI movie %s has no pixels; no movie was written",
                                      static_cast<int>(k), path.c_str()));
        width = std::max(width, image->GetWidth());
        height = std::max(height, image->GetHeight());
    }
    int binning = settings.m_nBinning;
    if (binning < 1) {
        Log(korvo::Format("AVI binning %d is not a positive factor: %s is written without binning", binning,
                          path.c_str()));
        binning = 1;
    }
    // Integer division drops the remainder: 641 pixels binned by 2 give 320.
    const int frameWidth = width / binning, frameHeight = height / binning;
    if (frameWidth < 1 || frameHeight < 1)
        return fail(korvo::Format("Images of %d x %d pixels binned by %d leave no frame; no movie was written to %s",
                                  width, height, binning, path.c_str()));

    const bool wantsTitles = settings.m_bShowTitles && titles && !titles->empty();
    const bool wantsDigitisation = settings.m_bShowDigitisation && digitisations && !digitisations->empty();
    // Painting needs a painter and something to paint; otherwise the movie stays 8-bit with a
    // palette, which takes a third of the bytes per pixel.
    const bool paints = overlay && (wantsTitles || wantsDigitisation);
    if (!overlay && (wantsTitles || wantsDigitisation))
        Log("AVI movie " + path + ": no frame painter is at hand, so titles and digitisation are left out");

    AviFrame frame;
    frame.width = frameWidth;
    frame.height = frameHeight;
    frame.palette = WarmthPalette(settings.m_nWarmth);
    // Both buffers are sized once and reused for each image. frame.bits points into one of them,
    // so neither may be resized after it is set.
    std::vector<std::uint8_t> grey(Dib8RowBytes(frameWidth) * frameHeight);
    std::vector<std::uint8_t> rgb;
    if (paints) {
        rgb.resize(static_cast<std::size_t>(frameWidth) * 3 * frameHeight);
        frame.bitCount = 24;
        frame.stride = static_cast<std::size_t>(frameWidth) * 3;
        frame.bits = rgb.data();
    } else {
        frame.bitCount = 8;
        frame.stride = Dib8RowBytes(frameWidth);
        frame.bits = grey.data();
    }
    const std::string codec = GetCodecName(settings.m_nCodec);

    for (std::size_t k = 0; k < images.size(); ++k) {
        const Image* image = images[k];
        // Owns the padded copy for this turn of the loop only; image points into it until the
        // frame has been added.
        std::unique_ptr<Image> padded;
        if (image->GetWidth() < width || image->GetHeight() < height) {
            const int extraX = width - image->GetWidth(), extraY = height - image->GetHeight();
            // The order is left, top, right, bottom. A 600 x 480 image in a 640 x 480 movie gets
            // {0, 0, 40, 0} by default and {40, 0, 0, 0} with m_bPadLeft.
            const int margins[4] = {settings.m_bPadLeft ? extraX : 0, settings.m_bPadTop ? extraY : 0,
                                    settings.m_bPadLeft ? 0 : extraX, settings.m_bPadTop ? 0 : extraY};
            if (CImageLoader::PadImage(padded, image, margins, static_cast<std::uint16_t>(settings.m_nPadValue)) != 0 ||
                !padded)
                return fail(korvo::Format("No memory to pad image %d of the AVI movie %s; no movie was written",
                                          static_cast<int>(k), path.c_str()));
            image = padded.get();
        }
        // The image now measures width x height, so the frame size is not cut down and the rows in
        // grey have the stride set up above.
        CopyToDIB8(image, grey.data(), frameWidth, frameHeight);
        if (paints) {
            const std::size_t stride8 = Dib8RowBytes(frameWidth);
            for (int r = 0; r < frameHeight; ++r) {
                const std::uint8_t* src = grey.data() + static_cast<std::size_t>(r) * stride8;
                std::uint8_t* dst = rgb.data() + static_cast<std::size_t>(r) * frame.stride;
                for (int c = 0; c < frameWidth; ++c) {
                    // The painter draws in colour, so the palette is applied here and not left to
                    // the file. Bits 16 to 23 of the entry go first and the low byte last:
                    // 0x102030 becomes the bytes 0x10, 0x20, 0x30.
                    const std::uint32_t colour = frame.palette[src[c]];
                    dst[3 * c] = static_cast<std::uint8_t>(colour >> 16);
                    dst[3 * c + 1] = static_cast<std::uint8_t>(colour >> 8);
                    dst[3 * c + 2] = static_cast<std::uint8_t>(colour);
                }
            }
            // The lists may be shorter than the image list; frames beyond their end get a null
            // pointer, and FramePaint then leaves that part out.
            const std::string* title = titles && k < titles->size() ? &(*titles)[k] : nullptr;
            const AviDigitisation* digitisation =
                digitisations && k < digitisations->size() ? &(*digitisations)[k] : nullptr;
            overlay->Paint(rgb.data(), frameWidth, frameHeight, frame.stride,
                           FramePaint(settings, frameHeight, binning, title, digitisation));
        }
        // AddFrame has put its reason in m_strError; the longer text is built from it before fail
        // overwrites it.
        if (!AddFrame(frame, codec, settings.m_nFrameRate, settings.m_nKeyFrameEvery, settings.m_nQuality))
            return fail(m_strError + "; no movie was written");
    }
    if (!Close()) return fail(m_strError);
    return kWritten;
}
