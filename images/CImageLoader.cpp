#include "images/CImageLoader.h"

#include <filesystem>

#include "images/ImageMono16.h"
#include "images/ImageMono8.h"
#include "images/ImageRGB8.h"

namespace {

std::string UpperAscii(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

}  // namespace

CImageLoader::CImageLoader() : m_extensions{{"F", kFormatTiff}, {"TIF", kFormatTiff}, {"JPG", kFormatJpeg}} {}

CImageLoader::~CImageLoader() = default;

int CImageLoader::GetFormatFromExtension(const std::string& path) const {
    const std::size_t dot = path.rfind('.');
    const std::string ext = UpperAscii(dot == std::string::npos ? path : path.substr(dot + 1));
    const auto it = m_extensions.find(ext);
    return it == m_extensions.end() ? kFormatNone : it->second;
}

int CImageLoader::TypeFromBits(int bitsPerSample, int samplesPerPixel) {
    if (bitsPerSample == 8 && samplesPerPixel == 1) return kImageMono8;
    if (bitsPerSample == 8 && samplesPerPixel == 3) return kImageRGB8;
    if (bitsPerSample == 16 && samplesPerPixel == 1) return kImageMono16;
    if (bitsPerSample == 16 && samplesPerPixel == 3) return kImageRGB16;
    return -1;
}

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
        if (old == "TIF" || old == "TIFF" || old == "JPG" || old == "JPEG" || old == "PNG") name.resize(dot + 1);
    }
    if (ext.empty()) {
        if (!name.empty() && name.back() == '.') name.pop_back();
        return folder + name;
    }
    if (name.empty() || name.back() != '.') name += '.';
    return folder + name + ext;
}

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
    image->UpdateCoordinateMap();
    image->Fill(fill);
    return 0;
}

void CImageLoader::DeleteImage(std::unique_ptr<Image>& image) { image.reset(); }
