/*
 * Reads TIFF and JPEG files into images and writes images as TIFF, JPEG or PNG. Loading takes the
 * format from the path's extension, builds an image without pixels from the file's header, then
 * allocates the buffer and decodes into it. The pixel step relies on the size, type and format
 * which the header step stored in the image. Saving goes by the image's own format and puts a
 * finished temporary file in place of the target. Results come back as codes, with the text of
 * errors and warnings kept in the loader.
 */
#include "images/CImageLoader.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "images/ImageCodecs.h"
#include "platform/ReplaceFile.h"
#include "images/ImageMono16.h"
#include "images/ImageMono8.h"
#include "images/ImageRGB8.h"

namespace {

std::string UpperAscii(std::string s) {
    // Only a to z change, whatever the locale; other bytes, such as those of UTF-8 names, pass
    // through untouched.
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

}  // namespace

// Keys must be upper case, as the lookup converts the extension first. PNG has no entry, so it can
// be saved but not loaded.
CImageLoader::CImageLoader() : m_extensions{{"F", kFormatTiff}, {"TIF", kFormatTiff}, {"JPG", kFormatJpeg}} {}

CImageLoader::~CImageLoader() = default;

int CImageLoader::GetFormatFromExtension(const std::string& path) const {
    const std::size_t dot = path.rfind('.');
    // Without a dot the whole text is taken as the extension, so a bare "tif" is recognised too.
    const std::string ext = UpperAscii(dot == std::string::npos ? path : path.substr(dot + 1));
    const auto it = m_extensions.find(ext);
    return it == m_extensions.end() ? kFormatNone : it->second;
}

int CImageLoader::TypeFromBits(int bitsPerSample, int samplesPerPixel) {
    if (bitsPerSample == 8 && samplesPerPixel == 1) return kImageMono8;
    if (bitsPerSample == 8 && samplesPerPixel == 3) return kImageRGB8;
    if (bitsPerSample == 16 && samplesPerPixel == 1) return kImageMono16;
    // Has no image class in CreateImage, but being told apart from -1 lets LoadImageHeader give
    // 16-bit colour a message of its own.
    if (bitsPerSample == 16 && samplesPerPixel == 3) return kImageRGB16;
    return -1;
}

// Swaps a known image extension for the one of `format` and keeps any other ending as part of the
// name. As TIFF, "scan.jpeg" becomes "scan.tif" but "scan.v2" becomes "scan.v2.tif".
std::string CImageLoader::SaveFileName(const std::string& path, int format) {
    std::string ext;
    switch (format) {
    case kFormatTiff: ext = "tif"; break;
    case kFormatJpeg: ext = "jpg"; break;
    case kFormatPng: ext = "png"; break;
    default: break;
    }
    // Only the file-name part is looked at: folder names may hold dots and image extensions.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string folder = path.substr(0, nameStart);
    std::string name = path.substr(nameStart);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        const std::string old = UpperAscii(name.substr(dot + 1));
        // The dot is kept, so the code below adds one only where it is missing.
        if (old == "TIF" || old == "TIFF" || old == "JPG" || old == "JPEG" || old == "PNG") name.resize(dot + 1);
    }
    // A format without an extension strips the old one and its dot: "scan.jpg" becomes "scan".
    if (ext.empty()) {
        if (!name.empty() && name.back() == '.') name.pop_back();
        return folder + name;
    }
    if (name.empty() || name.back() != '.') name += '.';
    return folder + name + ext;
}

// Drops the previous image first. The result is 1 for every type, so the overloads below test the
// pointer, which stays null for a type without a class.
int CImageLoader::CreateImage(std::unique_ptr<Image>& image, int type) {
    image.reset();
    switch (type) {
    case kImageMono8: image = std::make_unique<ImageMono8>(); break;
    case kImageMono16: image = std::make_unique<ImageMono16>(); break;
    case kImageRGB8: image = std::make_unique<ImageRGB8>(); break;
    default: break;
    }
    return 1;
}

// Returns 0 on success and 1 on failure. When SetSize fails, `image` still holds the new object,
// so a non-null pointer alone does not mean success.
int CImageLoader::CreateImage(std::unique_ptr<Image>& image, int type, int format, int width, int height,
                              std::uint16_t fill) {
    CreateImage(image, type);
    if (!image) return 1;
    image->SetFileFormat(format);
    if (!image->SetSize(width, height)) return 1;
    image->Fill(fill);
    return 0;
}

int CImageLoader::CreateImage(std::unique_ptr<Image>& image, int type, int format, int width, int height,
                              float xScale, float yScale, std::uint16_t fill) {
    CreateImage(image, type);
    if (!image) return 1;
    image->SetFileFormat(format);
    if (!image->SetSize(width, height)) return 1;
    image->GetAcquisition().m_fXScale = xScale;
    image->GetAcquisition().m_fYScale = yScale;
    // Follows the scales, so that the map is renewed with the new values in place.
    image->UpdateCoordinateMap();
    image->Fill(fill);
    return 0;
}

void CImageLoader::DeleteImage(std::unique_ptr<Image>& image) { image.reset(); }

// ---------------------------------------------------------------- loading

int CImageLoader::LoadImage(std::unique_ptr<Image>& image, const std::string& path) {
    // Loaded into a local first: on any failure the caller's image stays as it was.
    std::unique_ptr<Image> fresh;
    int code = LoadImageHeader(fresh, path);
    if (code != kLoaded) return code;
    code = LoadPixels(fresh.get(), path);
    if (code != kLoaded) return code;
    image = std::move(fresh);
    return kLoaded;
}

int CImageLoader::LoadImageHeader(std::unique_ptr<Image>& image, const std::string& path) {
    // All three results are reset here, at the start of a load. LoadPixels clears only the error,
    // so warnings from the header survive and are joined by those from the pixels.
    m_strLastError.clear();
    m_strLastWarning.clear();
    m_bUnsupported = false;
    const int format = GetFormatFromExtension(path);
    if (format == kFormatNone) {
        m_strLastError = path + ": the extension is not one of .tif, .F, .jpg";
        m_bUnsupported = true;
        return kUnknownExtension;
    }
    int type = -1, width = 0, height = 0;
    std::size_t dataSize = 0;
    AcquisitionInfo acquisition;
    if (!GetImageInfo(path, format, type, dataSize, width, height, acquisition)) return kUnreadable;
    if (type != kImageMono8 && type != kImageMono16 && type != kImageRGB8) {
        m_bUnsupported = true;
        m_strLastError = path + (type == kImageRGB16 ? ": 16-bit colour images are not supported"
                                                     : ": the pixel type is not 8-bit grey, 16-bit grey or 8-bit colour");
        return kUnreadable;
    }
    std::unique_ptr<Image> fresh;
    // Cannot leave a null pointer: the check above let through just the three types that have a
    // class.
    CreateImage(fresh, type);
    fresh->SetFileFormat(format);
    fresh->m_nSignificantBits = fresh->m_nBitsPerSample;
    // Set directly, without SetSize; LoadPixels later works out and allocates the buffer from
    // these values.
    fresh->m_nWidth = width;
    fresh->m_nHeight = height;
    fresh->SetAcquisition(acquisition);
    fresh->UpdateCoordinateMap();
    image = std::move(fresh);
    return kLoaded;
}

int CImageLoader::LoadPixels(Image* image, const std::string& path) {
    m_strLastError.clear();
    if (!image) return kUnreadable;
    // Widened to 64 bits before multiplying, since 16 bits * 50000 * 50000 already exceeds 32
    // bits. An 8-bit colour image of 100 x 50 needs 3 * (8 * 50 * 100 / 8) = 15000 bytes. The
    // limit is tested before the value is narrowed to size_t.
    const std::uint64_t bytes = static_cast<std::uint64_t>(image->GetSamplesPerPixel()) *
                                (static_cast<std::uint64_t>(image->GetBitsPerSample()) *
                                 static_cast<std::uint64_t>(image->GetHeight()) *
                                 static_cast<std::uint64_t>(image->GetWidth()) / 8);
    if (bytes > kMaxImageBytes || !image->Allocate(static_cast<std::size_t>(bytes))) {
        m_strLastError = path + ": no memory for the pixels";
        return kNoMemory;
    }
    bool ok = false;
    // The file is opened again, and the decoder gets the size and sample layout stored from the
    // header.
    switch (image->GetFileFormat()) {
    case kFormatTiff: {
        TiffReader reader;
        ok = reader.Open(path) && reader.ReadPixels(image->GetBuffer(), image->GetBufferSize(), image->GetWidth(),
                                                    image->GetHeight(), image->GetBitsPerSample(),
                                                    image->GetSamplesPerPixel());
        if (!ok) m_strLastError = reader.Error();
        else AddWarning(reader.Warning());
        break;
    }
    case kFormatJpeg: {
        std::string warning;
        ok = ReadJpegPixels(path, image->GetBuffer(), image->GetBufferSize(), image->GetWidth(), image->GetHeight(),
                            image->GetType(), m_strLastError, &warning);
        if (ok) AddWarning(warning);
        break;
    }
    default:
        m_strLastError = path + ": pixels of this file format cannot be read";
        break;
    }
    return ok ? kLoaded : kUnreadable;
}

void CImageLoader::AddWarning(const std::string& warning) {
    if (warning.empty()) return;
    // Joins instead of replacing: "a" followed by "b" reads "a; b".
    m_strLastWarning = m_strLastWarning.empty() ? warning : m_strLastWarning + "; " + warning;
}

// Fills width, height and acquisition only on success; type and dataSize are reset at once, so
// after a failure they are -1 and 0.
bool CImageLoader::GetImageInfo(const std::string& path, int format, int& type, std::size_t& dataSize, int& width,
                                int& height, AcquisitionInfo& acquisition) {
    type = -1;
    dataSize = 0;
    if (format == kFormatTiff) {
        TiffReader reader;
        int bits = 0, samples = 0, w = 0, h = 0;
        std::size_t size = 0;
        // A working copy, so a reader that fails halfway leaves the caller's acquisition data
        // unchanged.
        AcquisitionInfo info = acquisition;
        if (!reader.Open(path) || !reader.ReadBits(bits, samples) || !reader.GetDataSize(size) ||
            !reader.ReadGeometry(w, h, info)) {
            m_strLastError = reader.Error();
            return false;
        }
        m_strLastWarning = reader.Warning();
        type = TypeFromBits(bits, samples);
        dataSize = size;
        width = w;
        height = h;
        acquisition = info;
        return true;
    }
    if (format == kFormatJpeg) {
        int w = 0, h = 0, t = -1;
        AcquisitionInfo info = acquisition;
        std::string warning;
        if (!ReadJpegHeader(path, w, h, t, info, m_strLastError, &warning)) return false;
        AddWarning(warning);
        // Tested before the size is computed from the two sides; zero and negative sides are
        // refused as well.
        if (w <= 0 || h <= 0 || static_cast<std::uint32_t>(w) > kMaxImageSide ||
            static_cast<std::uint32_t>(h) > kMaxImageSide) {
            m_strLastError = path + ": the JPEG file's size is out of range";
            return false;
        }
        type = t;
        width = w;
        height = h;
        // One byte per sample: 640 x 480 gives 921600 bytes in colour and 307200 in grey.
        dataSize = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * (t == kImageRGB8 ? 3 : 1);
        acquisition = info;
        return true;
    }
    m_strLastError = path + ": this file format cannot be read";
    m_bUnsupported = true;
    return false;
}

// ---------------------------------------------------------------- saving

int CImageLoader::SaveImage(const Image* image, const std::string& path, int quality, bool compress) {
    m_strLastError.clear();
    if (!image) {
        m_strLastError = path + ": no image to save";
        return kWriteFailed;
    }
    const int format = image->GetFileFormat();
    if (format != kFormatTiff && format != kFormatJpeg && format != kFormatPng) {
        m_strLastError = path + ": the image has no file format to be saved in";
        return kNoFormat;
    }
    // The buffer must cover every row before an encoder is given its pointer.
    if (!image->GetBuffer() || image->GetBufferSize() < image->GetRowBytes() * static_cast<std::size_t>(image->GetHeight())) {
        m_strLastError = path + ": the image has no pixels to save";
        return kWriteFailed;
    }
    // The image's format decides the extension, not the path: a TIFF image saved to "a.jpg" is
    // written to "a.tif".
    const std::string target = SaveFileName(path, format);
    // Written beside the file (a link written through) and renamed over it once complete.
    const korvo::FileReplacement replacement = korvo::PrepareFileReplacement(target);
    if (!replacement) {
        m_strLastError = replacement.error;
        return kWriteFailed;
    }
    const std::string& temporary = replacement.temporary;
    bool ok = false;
    // `compress` matters to TIFF alone and `quality` to JPEG alone.
    switch (format) {
    case kFormatTiff: {
        // Local to its case, so the writer is destroyed before the temporary file is renamed or
        // removed.
        TiffWriter writer;
        ok = writer.Open(temporary) &&
             writer.Write(image->GetBuffer(), image->GetWidth(), image->GetHeight(), image->GetBitsPerSample(),
                          image->GetSamplesPerPixel(), image->GetStorageBits(), image->GetAcquisition(), compress);
        if (!ok) m_strLastError = writer.Error();
        break;
    }
    case kFormatJpeg: ok = WriteJpeg(temporary, *image, quality, m_strLastError, target); break;
    case kFormatPng: ok = WritePng(temporary, *image, m_strLastError); break;
    default: break;
    }
    std::error_code ec;
    if (ok) {
        // Reached only after a complete write; a failed encoder never gets as far as replacing the
        // existing file.
        if (!korvo::FinishFileReplacement(replacement, ec)) {
            ok = false;
            m_strLastError = target + ": cannot replace the file (" + ec.message() + ")";
        }
    }
    if (!ok) {
        // Reuses `ec`, whose message was already copied into the error above; a failed removal is
        // ignored, keeping the first error for the caller.
        std::filesystem::remove(temporary, ec);
        // Messages name the file the caller asked for, not the temporary one.
        for (std::size_t at; (at = m_strLastError.find(temporary)) != std::string::npos;)
            m_strLastError.replace(at, temporary.size(), target);
        return kWriteFailed;
    }
    return kSaved;
}
