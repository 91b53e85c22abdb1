#include "images/ImageCodecs.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <tiffio.h>
// libjpeg's header needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "images/Image.h"
#include "platform/Format.h"
#include "platform/InputFile.h"

// ---------------------------------------------------------------- libtiff messages

namespace {

// Global handlers: libtiff never prints. Messages of a handle opened through TIFFOpenExt
// reach the handle's own sink below first; these catch whatever is left.
void SilentTiffHandler(const char*, const char*, va_list) {}

void InstallSilentTiffHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(SilentTiffHandler);
        TIFFSetWarningHandler(SilentTiffHandler);
    });
}

}  // namespace

struct TiffMessageSink {
    // Keeps the first error of a handle: it names the cause, later ones follow from it.
    static int Error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
        auto* error = static_cast<std::string*>(user);
        if (error->empty()) {
            std::string text = korvo::FormatV(fmt, ap);
            *error = module && *module ? std::string(module) + ": " + text : text;
        }
        return 1;
    }
    // Keeps the warnings of tags libtiff could not read and left out ("... tag ignored"): a
    // directory can read "successfully" without them.
    static int Warning(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
        auto* skipped = static_cast<std::string*>(user);
        std::string text = korvo::FormatV(fmt, ap);
        if (text.find("tag ignored") == std::string::npos) return 1;
        if (!skipped->empty()) *skipped += "; ";
        *skipped += module && *module ? std::string(module) + ": " + text : text;
        return 1;
    }

    static TIFF* Open(const std::string& path, const char* mode, std::string& error, std::string& skipped) {
        InstallSilentTiffHandlers();
        TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
        if (!opts) return nullptr;
        TIFFOpenOptionsSetErrorHandlerExtR(opts, &TiffMessageSink::Error, &error);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, &TiffMessageSink::Warning, &skipped);
        TIFF* tif = TIFFOpenExt(path.c_str(), mode, opts);
        TIFFOpenOptionsFree(opts);
        return tif;
    }
};

namespace {

std::string WithCause(const std::string& what, const std::string& cause) {
    return cause.empty() ? what : what + " (" + cause + ")";
}

// libtiff says that a write failed ("Error writing TIFF header"), not why: the system's cause
// of the last call, when it is one of a write ("No space left on device"), follows.
std::string WithWriteCause(const std::string& what, int cause) {
    const bool write = cause == ENOSPC || cause == EDQUOT || cause == EFBIG || cause == EIO || cause == EROFS;
    return write ? what + ": " + std::strerror(cause) : what;
}

}  // namespace

// ---------------------------------------------------------------- TiffFile

TiffFile::TiffFile() { InstallSilentTiffHandlers(); }

TiffFile::~TiffFile() {
    if (m_tif) TIFFClose(m_tif);
}

bool TiffFile::Open(const std::string& path, const char* mode, const char* failure) {
    if (m_tif) TIFFClose(m_tif);
    m_path = path;
    m_error.clear();
    m_skippedTags.clear();
    // A named pipe would hold libtiff until some writer came; a folder is no image either.
    if (mode[0] == 'r') {
        if (std::string refused = korvo::InputFileRefusal(path); !refused.empty()) {
            m_error = refused;
            return false;
        }
    }
    errno = 0;
    m_tif = TiffMessageSink::Open(path, mode, m_error, m_skippedTags);
    if (!m_tif) {
        const int cause = errno;
        m_error = WithWriteCause(WithCause(path + ": " + failure, m_error), cause);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- TiffReader

bool TiffReader::ReadBits(int& bits, int& samples) {
    if (!m_tif) return false;
    std::uint16_t b = 0, s = 1;
    if (!TIFFGetField(m_tif, TIFFTAG_BITSPERSAMPLE, &b)) {
        m_error = m_path + ": the TIFF file has no BitsPerSample";
        return false;
    }
    if (!TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLESPERPIXEL, &s)) s = 1;
    bits = b;
    samples = s;
    return true;
}

bool TiffReader::GetDataSize(std::size_t& size) {
    if (!m_tif) return false;
    const tmsize_t strip = TIFFStripSize(m_tif);
    const std::uint32_t count = TIFFNumberOfStrips(m_tif);
    if (strip <= 0 || count == 0 ||
        static_cast<std::uint64_t>(strip) > (std::uint64_t{1} << 62) / count) {
        m_error = WithCause(m_path + ": the TIFF file has no readable strips", m_error);
        return false;
    }
    size = static_cast<std::size_t>(strip) * count;
    return true;
}

bool TiffReader::ReadGeometry(int& width, int& height, AcquisitionInfo& acquisition) {
    if (!m_tif) return false;
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(m_tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(m_tif, TIFFTAG_IMAGELENGTH, &h) || w == 0 ||
        h == 0 || w > kMaxImageSide || h > kMaxImageSide) {
        m_error = korvo::Format("%s: the TIFF file's size %ux%u is missing or out of range", m_path.c_str(), w, h);
        return false;
    }
    // libtiff leaves out a tag whose data it cannot read (a file cut inside its
    // ImageDescription) with no more than a warning. The pixels are still there, so the picture
    // is read with the settings it has; the caller is told that its acquisition settings (the
    // pixel scale) are not, since a save would then store the defaults.
    m_warning.clear();
    if (m_skippedTags.find("\"ImageDescription\"") != std::string::npos)
        m_warning = m_path + ": the TIFF file's ImageDescription, which holds its acquisition settings (pixel scale, "
                             "camera), cannot be read (" + m_skippedTags + "); the image is read with default settings";
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    char* text = nullptr;
    std::string problems;
    if (TIFFGetField(m_tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text && !acquisition.ParseText(text, &problems)) {
        const std::string warning = m_path + ": the acquisition settings in the TIFF file's ImageDescription hold " +
                                    problems + ", not read (the field keeps its default; the other settings are read)";
        m_warning = m_warning.empty() ? warning : m_warning + "; " + warning;
    }
    return true;
}

bool TiffReader::ReadPixels(std::uint8_t* buffer, std::size_t bufferSize, int width, int height, int bits,
                            int samples) {
    if (!m_tif || !buffer || width <= 0 || height <= 0) return false;
    auto fail = [this](const std::string& what) {
        m_error = WithCause(m_path + ": " + what, m_error);
        return false;
    };
    std::uint32_t w = 0, h = 0;
    std::uint16_t b = 0, s = 1, planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(m_tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(m_tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(m_tif, TIFFTAG_BITSPERSAMPLE, &b);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLESPERPIXEL, &s);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_PLANARCONFIG, &planar);
    if (w != static_cast<std::uint32_t>(width) || h != static_cast<std::uint32_t>(height) || b != bits ||
        s != samples)
        return fail("the TIFF file's layout differs from its header read before");
    if (TIFFIsTiled(m_tif)) return fail("tiled TIFF files are not supported");
    if (samples > 1 && planar != PLANARCONFIG_CONTIG) return fail("TIFF files with separate colour planes are not supported");

    const std::size_t rowBytes = static_cast<std::size_t>(samples) * static_cast<std::size_t>(width) * bits / 8;
    const std::size_t total = rowBytes * static_cast<std::size_t>(height);
    if (total > bufferSize) return fail("the pixel data do not fit the image buffer");
    if (TIFFScanlineSize64(m_tif) != rowBytes) return fail("the TIFF file's row size does not match its width");

    std::uint32_t rowsPerStrip = 0;
    if (!TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0)
        return fail("the TIFF file has no RowsPerStrip");
    rowsPerStrip = std::min<std::uint32_t>(rowsPerStrip, h);
    const std::uint32_t strips = TIFFNumberOfStrips(m_tif);
    if (strips != (h + rowsPerStrip - 1) / rowsPerStrip) return fail("the TIFF file's strips do not cover its rows");

    // A damaged or cut file keeps what it holds: a strip that cannot be read whole gives the
    // rows it still has (uncompressed data are taken from the file as they lie) and the rest of
    // it is filled with 0, and the reading goes on with the next strip. Only a file whose first
    // row cannot be read is refused.
    std::vector<bool> missing(h, false);
    std::uint32_t firstBadStrip = strips, missingRows = 0, firstMissingRow = h;
    std::string cause;
    for (std::uint32_t strip = 0; strip < strips; ++strip) {
        const std::uint32_t firstRow = strip * rowsPerStrip;
        const std::uint32_t rows = std::min(rowsPerStrip, h - firstRow);
        const std::size_t offset = static_cast<std::size_t>(firstRow) * rowBytes;
        const std::size_t want = static_cast<std::size_t>(rows) * rowBytes;
        // The size argument bounds what libtiff writes into the buffer.
        m_error.clear();
        const tmsize_t got = TIFFReadEncodedStrip(m_tif, strip, buffer + offset, static_cast<tmsize_t>(want));
        if (got >= 0 && static_cast<std::size_t>(got) == want) continue;
        if (firstBadStrip == strips) {
            firstBadStrip = strip;
            cause = m_error;
        }
        std::memset(buffer + offset, 0, want);
        const std::uint32_t whole = std::min<std::uint32_t>(rows, static_cast<std::uint32_t>(
                                                                       SalvageRawStrip(strip, buffer + offset, want) / rowBytes));
        std::memset(buffer + offset + whole * rowBytes, 0, want - whole * rowBytes);
        for (std::uint32_t r = firstRow + whole; r < firstRow + rows; ++r) missing[r] = true;
        missingRows += rows - whole;
        firstMissingRow = std::min(firstMissingRow, firstRow + whole);
    }
    m_error.clear();
    if (firstBadStrip != strips && missing[0]) {
        m_error = cause;
        return fail(korvo::Format("strip %u of %u cannot be read completely", firstBadStrip, strips));
    }
    if (TIFFGetFieldDefaulted(m_tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_MINISWHITE &&
        bits == 8) {
        for (std::size_t i = 0; i < total; ++i) buffer[i] = static_cast<std::uint8_t>(255 - buffer[i]);
        for (std::uint32_t r = 0; r < h; ++r)
            if (missing[r]) std::memset(buffer + static_cast<std::size_t>(r) * rowBytes, 0, rowBytes);
    }
    if (missingRows > 0) {
        const std::string warning =
            WithCause(korvo::Format("%s: strip %u of %u cannot be read completely", m_path.c_str(), firstBadStrip, strips),
                      cause) +
            korvo::Format("; %u of the image's %u rows, from row %u on, cannot be read and are filled with 0",
                          missingRows, h, firstMissingRow);
        m_warning = m_warning.empty() ? warning : m_warning + "; " + warning;
    }
    return true;
}

std::size_t TiffReader::SalvageRawStrip(std::uint32_t strip, std::uint8_t* out, std::size_t want) {
    // Only uncompressed bytes mean anything without the rest of their strip.
    std::uint16_t compression = COMPRESSION_NONE, bits = 0;
    if (!TIFFGetFieldDefaulted(m_tif, TIFFTAG_COMPRESSION, &compression) || compression != COMPRESSION_NONE) return 0;
    TIFFGetField(m_tif, TIFFTAG_BITSPERSAMPLE, &bits);
    std::uint64_t* offsets = nullptr;
    if (!TIFFGetField(m_tif, TIFFTAG_STRIPOFFSETS, &offsets) || !offsets) return 0;
    std::FILE* file = std::fopen(m_path.c_str(), "rb");
    if (!file) return 0;
    std::size_t got = 0;
    if (offsets[strip] <= static_cast<std::uint64_t>(std::numeric_limits<long>::max()) &&
        std::fseek(file, static_cast<long>(offsets[strip]), SEEK_SET) == 0)
        got = std::fread(out, 1, want, file);
    std::fclose(file);
    if (bits == 16 && TIFFIsByteSwapped(m_tif)) TIFFSwabArrayOfShort(reinterpret_cast<std::uint16_t*>(out), got / 2);
    return got;
}

// ---------------------------------------------------------------- TiffWriter

bool TiffWriter::Write(const std::uint8_t* pixels, int width, int height, int bits, int samples, int storageBits,
                       const AcquisitionInfo& acquisition, bool compress) {
    errno = 0;
    auto fail = [this](const std::string& what) {
        const int cause = errno;
        m_error = WithWriteCause(WithCause(m_path + ": " + what, m_error), cause);
        return false;
    };
    if (!m_tif) return fail("not open");
    if (!pixels || width <= 0 || height <= 0 || (bits != 8 && bits != 16))
        return fail("an image without pixels or of an unsupported depth cannot be written");
    const std::uint16_t samplesTag = samples == 1 ? 1 : 3;
    char description[1024];
    acquisition.FormatText(description, sizeof description);

    bool ok = TIFFSetField(m_tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{1}) &&
              TIFFSetField(m_tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits)) &&
              TIFFSetField(m_tif, TIFFTAG_SAMPLESPERPIXEL, samplesTag) &&
              TIFFSetField(m_tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
              TIFFSetField(m_tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
              TIFFSetField(m_tif, TIFFTAG_PHOTOMETRIC,
                           samplesTag == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) &&
              TIFFSetField(m_tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(m_tif, TIFFTAG_COMPRESSION, compress ? COMPRESSION_LZW : COMPRESSION_NONE) &&
              TIFFSetField(m_tif, TIFFTAG_IMAGEDESCRIPTION, description);
    // The predictor belongs to the LZW codec: uncompressed files carry none (which means 1).
    if (ok && compress) ok = TIFFSetField(m_tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (!ok) return fail("the TIFF tags cannot be set");

    const std::size_t rowBytes = static_cast<std::size_t>(samples) * static_cast<std::size_t>(width) * bits / 8;
    const int shift = 16 - storageBits;
    std::vector<std::uint16_t> row16;
    // libtiff's predictor works in place on the strip it is given, so compressed rows go
    // through a scratch copy: the caller's pixels stay untouched.
    std::vector<std::uint8_t> row(rowBytes);
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* src = pixels + static_cast<std::size_t>(r) * rowBytes;
        std::uint8_t* out = row.data();
        if (!compress && shift == 0) {
            out = const_cast<std::uint8_t*>(src);   // written as is: no encoder touches it
        } else if (bits == 16 && shift > 0) {
            const std::size_t n = rowBytes / 2;
            row16.resize(n);
            std::memcpy(row16.data(), src, rowBytes);
            for (auto& v : row16) v = static_cast<std::uint16_t>(v << shift);
            std::memcpy(row.data(), row16.data(), rowBytes);
        } else {
            std::memcpy(row.data(), src, rowBytes);
        }
        if (TIFFWriteEncodedStrip(m_tif, static_cast<std::uint32_t>(r), out, static_cast<tmsize_t>(rowBytes)) < 0)
            return fail(korvo::Format("row %d cannot be written", r));
    }
    const bool flushed = TIFFFlush(m_tif) == 1;
    TIFFClose(m_tif);
    m_tif = nullptr;
    if (!flushed) return fail("the file cannot be completed");
    return true;
}

// ---------------------------------------------------------------- libjpeg

namespace {

// libjpeg's error manager with a way back: error_exit longjmps to the caller's setjmp
// instead of ending the process. Corrupt-data warnings do not stop a read (libjpeg decodes
// on past them): the first is kept with the row it came at, and the row where the data ended
// (libjpeg then fills the rest in grey), for the reader to say.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
    bool warningsFail;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];   // the first corrupt-data warning; empty when none
    int warningRow;                  // the output row at that warning
    int endRow;                      // the output row when the data ended, -1 when they did not
    int rowsRead;                    // rows handed out whole so far
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->back, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (level >= 0) return;  // trace messages
    const int code = cinfo->err->msg_code;
    // Header oddities that do not touch the pixel data.
    const bool harmless = code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC;
    if (harmless) return;
    if (err->warningsFail) {
        (*cinfo->err->format_message)(cinfo, err->message);
        std::longjmp(err->back, 1);
    }
    const int row = cinfo->is_decompressor
                        ? static_cast<int>(reinterpret_cast<j_decompress_ptr>(cinfo)->output_scanline)
                        : 0;
    if (!err->warning[0]) {
        (*cinfo->err->format_message)(cinfo, err->warning);
        err->warningRow = row;
    }
    if (code == JWRN_JPEG_EOF && err->endRow < 0) err->endRow = row;
}

void JpegOutputMessage(j_common_ptr) {}

void InitJpegError(JpegError& err, bool warningsFail) {
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegEmitMessage;
    err.mgr.output_message = JpegOutputMessage;
    err.warningsFail = warningsFail;
    err.message[0] = '\0';
    err.warning[0] = '\0';
    err.warningRow = 0;
    err.endRow = -1;
    err.rowsRead = 0;
}

struct JpegHeader {
    int width = 0, height = 0, type = -1;
    std::string comment;
};

// Only plain data live in the frames that hold a setjmp or that a longjmp leaves: longjmp
// skips no destructor. `body` works on a decompressor reading `file`; an error of libjpeg
// (or a warning, where warnings fail) ends the reading with false, as does body's false.
template <class Body>
bool JpegDecompress(std::FILE* file, JpegError* err, const Body& body) {
    jpeg_decompress_struct cinfo;
    cinfo.err = &err->mgr;
    if (setjmp(err->back)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    const bool ok = body(cinfo);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

bool JpegReadHeaderRaw(std::FILE* file, JpegHeader* out, JpegError* err) {
    return JpegDecompress(file, err, [out](jpeg_decompress_struct& cinfo) {
        jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
        jpeg_read_header(&cinfo, TRUE);
        out->width = static_cast<int>(cinfo.image_width);
        out->height = static_cast<int>(cinfo.image_height);
        if (cinfo.out_color_space == JCS_RGB && cinfo.num_components == 3) out->type = kImageRGB8;
        else if (cinfo.out_color_space == JCS_GRAYSCALE && cinfo.num_components == 1) out->type = kImageMono8;
        else out->type = -1;
        for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
            if (m->marker != JPEG_COM) continue;
            const char* text = reinterpret_cast<const char*>(m->data);
            out->comment.assign(text, strnlen(text, m->data_length));
            break;
        }
        return true;
    });
}

bool JpegReadPixelsRaw(std::FILE* file, std::uint8_t* buffer, std::size_t bufferSize, int width, int height,
                       int components, JpegError* err, int* failedCheck) {
    return JpegDecompress(file, err, [=](jpeg_decompress_struct& cinfo) {
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        const std::size_t rowBytes = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
        if (static_cast<int>(cinfo.output_width) != width || static_cast<int>(cinfo.output_height) != height ||
            cinfo.output_components != components || rowBytes * cinfo.output_height > bufferSize) {
            *failedCheck = 1;
            return false;
        }
        // Progressive data are all taken in before the first row is handed out: data ending
        // early leave every row coarser, not rows missing.
        if (cinfo.progressive_mode) err->endRow = -1;
        const bool progressive = cinfo.progressive_mode;
        while (cinfo.output_scanline < cinfo.output_height) {
            err->rowsRead = static_cast<int>(cinfo.output_scanline);
            JSAMPROW row = buffer + static_cast<std::size_t>(cinfo.output_scanline) * rowBytes;
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
                *failedCheck = 2;
                return false;
            }
        }
        err->rowsRead = static_cast<int>(cinfo.output_height);
        if (progressive) err->endRow = -1;
        jpeg_finish_decompress(&cinfo);
        return true;
    });
}

bool JpegWriteRaw(std::FILE* file, const Image* image, const std::uint8_t* rows8, int quality, const char* comment,
                  std::size_t commentLength, JpegError* err) {
    jpeg_compress_struct cinfo;
    cinfo.err = &err->mgr;
    if (setjmp(err->back)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    const bool colour = image->GetType() == kImageRGB8;
    cinfo.image_width = static_cast<JDIMENSION>(image->GetWidth());
    cinfo.image_height = static_cast<JDIMENSION>(image->GetHeight());
    cinfo.input_components = colour ? 3 : 1;
    cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The comment payload is the text and one zero byte (marker length = text length + 3).
    if (commentLength > 0)
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment),
                          static_cast<unsigned>(commentLength + 1));
    const std::size_t rowBytes = static_cast<std::size_t>(cinfo.input_components) * cinfo.image_width;
    const std::uint8_t* source = rows8 ? rows8 : image->GetBuffer();
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(source + static_cast<std::size_t>(cinfo.next_scanline) * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// A file that cannot be opened is said on stderr, as the loader always has, and in `error`.
std::FILE* OpenJpegForReading(const std::string& path, std::string& error) {
    if (std::string refused = korvo::InputFileRefusal(path); !refused.empty()) {
        error = refused;
        return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "can't open %s\n", path.c_str());
        error = path + ": cannot be opened";
    }
    return file;
}

}  // namespace

bool ReadJpegHeader(const std::string& path, int& width, int& height, int& type, AcquisitionInfo& acquisition,
                    std::string& error, std::string* warning) {
    type = -1;
    std::FILE* file = OpenJpegForReading(path, error);
    if (!file) return false;
    JpegError err;
    InitJpegError(err, false);   // damaged data are the pixel reader's to say
    JpegHeader header;
    const bool ok = JpegReadHeaderRaw(file, &header, &err);
    std::fclose(file);
    if (!ok) {
        error = path + ": not a readable JPEG file (" + err.message + ")";
        return false;
    }
    width = header.width;
    height = header.height;
    type = header.type;
    std::string problems;
    if (!acquisition.ParseText(header.comment, &problems) && warning)
        *warning = path + ": the acquisition settings in the JPEG file's comment hold " + problems +
                   ", not read (the field keeps its default; the other settings are read)";
    return true;
}

bool ReadJpegPixels(const std::string& path, std::uint8_t* buffer, std::size_t bufferSize, int width, int height,
                    int type, std::string& error, std::string* warning) {
    std::FILE* file = OpenJpegForReading(path, error);
    if (!file) return false;
    JpegError err;
    InitJpegError(err, false);
    int failedCheck = 0;
    const int components = type == kImageRGB8 ? 3 : 1;
    bool ok = JpegReadPixelsRaw(file, buffer, bufferSize, width, height, components, &err, &failedCheck);
    std::fclose(file);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
    // Rows from `from` on are not the file's: filled with 0, and said.
    int from = height;
    std::string cause = err.warning;
    if (!ok && failedCheck != 1) {
        // An error past the first rows keeps the rows read whole before it.
        from = std::min(err.endRow >= 0 ? err.endRow : height, err.rowsRead);
        if (err.message[0]) cause = err.message;
        else if (cause.empty()) cause = "the data end early";
    } else if (ok && err.endRow >= 0) {
        from = err.endRow;
    }
    if (failedCheck == 1 || from <= 0) {
        if (failedCheck == 1) error = path + ": the JPEG file's layout differs from its header read before";
        else error = path + ": corrupt JPEG data (" + (cause.empty() ? std::string("no row can be read") : cause) + ")";
        return false;
    }
    if (from < height)
        std::memset(buffer + static_cast<std::size_t>(from) * rowBytes, 0,
                    static_cast<std::size_t>(height - from) * rowBytes);
    if (warning && (from < height || !cause.empty())) {
        *warning = path + ": damaged JPEG data (" + cause + ")";
        *warning += from < height ? korvo::Format("; %d of the image's %d rows, from row %d on, cannot be read and are "
                                                  "filled with 0",
                                                  height - from, height, from)
                                  : korvo::Format("; the image is read as the decoder gives it (from row %d)",
                                                  err.warningRow);
    }
    return true;
}

bool WriteJpeg(const std::string& path, const Image& image, int quality, std::string& error,
               const std::string& shownPath) {
    const std::string& shown = shownPath.empty() ? path : shownPath;
    if (!image.GetBuffer() || image.GetWidth() <= 0 || image.GetHeight() <= 0) {
        error = path + ": an image without pixels cannot be written";
        return false;
    }
    // 16-bit images go out as their top 8 significant bits; the image itself is not changed.
    std::vector<std::uint8_t> rows8;
    if (image.GetType() != kImageMono8 && image.GetType() != kImageRGB8) {
        rows8.resize(static_cast<std::size_t>(image.GetWidth()) * image.GetHeight());
        std::size_t k = 0;
        for (int r = 0; r < image.GetHeight(); ++r)
            for (int c = 0; c < image.GetWidth(); ++c) rows8[k++] = static_cast<std::uint8_t>(image.GetBits(c, r, 8));
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "can't open %s\n", shown.c_str());
        error = shown + ": cannot be created";
        return false;
    }
    const std::string comment = image.GetAcquisition().FormatText();
    JpegError err;
    InitJpegError(err, false);
    bool ok = JpegWriteRaw(file, &image, rows8.empty() ? nullptr : rows8.data(), quality, comment.c_str(),
                           comment.size(), &err);
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        error = path + ": the JPEG file cannot be written" + (err.message[0] ? std::string(" (") + err.message + ")" : "");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- libpng

namespace {

struct PngError {
    char message[256];
};

[[noreturn]] void PngErrorFn(png_structp png, png_const_charp msg) {
    auto* err = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(err->message, sizeof err->message, "%s", msg ? msg : "");
    png_longjmp(png, 1);
}

void PngWarningFn(png_structp, png_const_charp) {}

bool PngWriteRaw(std::FILE* file, const Image* image, png_bytep* rows, PngError* err) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, PngErrorFn, PngWarningFn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    const int colourType = image->GetSamplesPerPixel() == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->GetWidth()), static_cast<png_uint_32>(image->GetHeight()),
                 image->GetBitsPerSample(), colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores 16-bit samples most significant byte first; the buffer holds them in the
    // machine's order.
    if (image->GetBitsPerSample() == 16) {
        const std::uint16_t probe = 1;
        std::uint8_t first;
        std::memcpy(&first, &probe, 1);
        if (first == 1) png_set_swap(png);
    }
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const Image& image, std::string& error) {
    const int bits = image.GetBitsPerSample();
    if (!image.GetBuffer() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || (bits != 8 && bits != 16)) {
        error = path + ": an image without pixels cannot be written";
        return false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.GetHeight()));
    const std::size_t rowBytes = image.GetRowBytes();
    // libpng only reads through these pointers.
    auto* base = const_cast<std::uint8_t*>(image.GetBuffer());
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = base + r * rowBytes;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": cannot be created";
        return false;
    }
    PngError err{};
    bool ok = PngWriteRaw(file, &image, rows.data(), &err);
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        error = path + ": the PNG file cannot be written" + (err.message[0] ? std::string(" (") + err.message + ")" : "");
        return false;
    }
    return true;
}
