/*
 * Writes an AVI 1.0 movie frame by frame into a temporary file that takes the target's place when
 * the movie is closed. Open checks the format and writes a header block with its counts left 0;
 * AddFrame encodes a picture into m_frame, and WriteChunk puts it at m_end and notes it in
 * m_index; Close appends the index, fills in the counts and finishes the replacement. A failed
 * frame sets m_failed, and Close then discards the movie. Abandon drops an unfinished one, also
 * from Open and the destructor.
 */
#include "platform/AviWriter.h"
#include "platform/ReplaceFile.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <system_error>

#include <jpeglib.h>

namespace korvo {

namespace {

constexpr std::uint32_t kKeyFrame = 0x10;      // AVIIF_KEYFRAME of an index entry
constexpr std::uint32_t kHasIndex = 0x10;      // AVIF_HASINDEX of the main header
// RIFF sizes are 32-bit fields; WriteChunk holds the file, its index included, to this many bytes.
constexpr std::uint64_t kRiffLimit = 0xFFFFFFFFull;

// Layout of the header block written by WriteHeaders (byte offsets in the file).
constexpr long kRiffSizePos = 4;
// 12 bytes of "RIFF" size "AVI ", 12 of "LIST" size "hdrl" and 8 of "avih" size make 32. A change
// to the order in WriteHeaders must be followed here, or Close patches the wrong fields.
constexpr long kAvihPos = 32;                  // start of the 56-byte main header data
constexpr long kStrhPos = kAvihPos + 56 + 20;  // after "LIST" size "strl" "strh" size

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low byte first, as RIFF wants it whatever the machine's own order: 1000 goes out as E8 03 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
// The first letter lands in the lowest byte, so writing the value low byte first gives the letters
// in reading order.
std::uint32_t Tag(const char* t) {
    return std::uint32_t(std::uint8_t(t[0])) | std::uint32_t(std::uint8_t(t[1])) << 8 |
           std::uint32_t(std::uint8_t(t[2])) << 16 | std::uint32_t(std::uint8_t(t[3])) << 24;
}

// Rows are padded to whole 4-byte units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// units, so 16 bytes for 15 of colour.
std::size_t RawRowBytes(int width, int bitCount) {
    return (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
}

// Moves the file position, so the next sequential write needs its own seek.
bool WriteAt(std::FILE* f, long pos, std::uint32_t v) {
    std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    return fseeko(f, pos, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f) == 4;
}

// libjpeg destination that appends to a byte vector; error exits longjmp back to the encoder.
struct VectorDestination {
    // Must stay the first member: libjpeg keeps a pointer to it, and the callbacks cast that back
    // to the whole struct.
    jpeg_destination_mgr mgr;
    std::vector<std::uint8_t>* out;
};
constexpr std::size_t kJpegBlock = 1 << 16;

// Any earlier content of the vector is overwritten from its start; its full size is offered to
// libjpeg as free space.
void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->out->resize(kJpegBlock);
    d->mgr.next_output_byte = d->out->data();
    d->mgr.free_in_buffer = d->out->size();
}
// libjpeg calls this when the buffer is full, so its whole size counts as used. Doubling (65536 to
// 131072) may move the bytes, hence both fields are set anew, pointing behind the part already
// written.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    const std::size_t used = d->out->size();
    d->out->resize(used * 2);
    d->mgr.next_output_byte = d->out->data() + used;
    d->mgr.free_in_buffer = d->out->size() - used;
    return TRUE;
}
// Cuts off the part never filled, so that the vector's size is the length of the JPEG: 65536 bytes
// with 60000 free leave 5536.
void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->out->resize(d->out->size() - d->mgr.free_in_buffer);
}

struct JpegFailure {
    // First member for the same reason as in VectorDestination: JpegErrorExit casts cinfo->err
    // back to this struct.
    jpeg_error_mgr mgr;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};
// Must not return to libjpeg, whose own handler would end the program. The text is formatted
// before the jump, while cinfo still holds the error's details.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegFailure*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->back, 1);
}
// Keeps libjpeg's messages off stderr.
void JpegSilent(j_common_ptr) {}

}  // namespace

// Entries are 0x00RRGGBB with three equal parts: entry 128 is 0x808080.
std::array<std::uint32_t, 256> AviStreamFormat::GreyPalette() {
    std::array<std::uint32_t, 256> p{};
    for (std::uint32_t i = 0; i < 256; ++i) p[i] = i << 16 | i << 8 | i;
    return p;
}

AviWriter::~AviWriter() { Abandon(); }

// Returns false so that a caller can set the message and leave in one statement. It does not set
// m_failed; AddFrame does that.
bool AviWriter::Fail(const std::string& message) {
    m_error = message;
    return false;
}

// An unfinished earlier movie is dropped first, and the state of the last one is reset, so one
// writer can make several movies in turn.
bool AviWriter::Open(const std::filesystem::path& path, const AviStreamFormat& format) {
    Abandon();
    m_error.clear();
    m_failed = false;
    m_index.clear();
    m_maxChunk = 0;
    // WriteHeaders puts width and height into 16-bit fields of the stream header as well.
    if (format.width <= 0 || format.height <= 0 || format.width > 32767 || format.height > 32767)
        return Fail("AVI movie " + path.string() + ": frame size " + std::to_string(format.width) + " x " +
                    std::to_string(format.height) + " is not between 1 and 32767 pixels");
    if (format.frameRate <= 0)
        return Fail("AVI movie " + path.string() + ": frame rate " + std::to_string(format.frameRate) +
                    " is not a positive number of frames per second");
    m_format = format;
    m_target = path;
    m_replacement = PrepareFileReplacement(path.string());
    if (!m_replacement) return Fail("Cannot write the AVI movie: " + m_replacement.error);
    m_temp = m_replacement.temporary;
    m_file = std::fopen(m_temp.c_str(), "wb");
    if (!m_file) {
        // Read at once, before another call can change errno.
        const std::string why = std::strerror(errno);
        return Fail("Cannot create the AVI movie " + m_target.string() + ": " + why);
    }
    if (!WriteHeaders()) {
        const std::string message = "Cannot write the AVI movie " + m_target.string();
        Abandon();
        return Fail(message);
    }
    return true;
}

// The header block with every count and size that depends on the frames left 0; Close()
// fills them in. Byte positions are those of the k...Pos constants above.
bool AviWriter::WriteHeaders() {
    const AviStreamFormat& f = m_format;
    const bool raw = f.codec != AviCodec::Mjpeg;
    const int bitCount = f.codec == AviCodec::Raw8 ? 8 : 24;
    // The size of an uncompressed picture, also for JPEG, where it is worked out at 24 bits.
    const std::uint32_t imageSize = static_cast<std::uint32_t>(RawRowBytes(f.width, bitCount) * f.height);
    const std::uint32_t paletteBytes = f.codec == AviCodec::Raw8 ? 256 * 4 : 0;
    const std::uint32_t strfSize = 40 + paletteBytes;
    // Each size leaves out its own 8-byte head but counts a list's 4-byte type. Example without a
    // palette: strf 40, strl 4 + 64 + 48 = 116, hdrl 4 + 64 + 124 = 192.
    const std::uint32_t strlSize = 4 + (8 + 56) + (8 + strfSize);
    const std::uint32_t hdrlSize = 4 + (8 + 56) + (8 + strlSize);

    std::vector<std::uint8_t> h;
    PutTag(h, "RIFF"); Put32(h, 0); PutTag(h, "AVI ");
    PutTag(h, "LIST"); Put32(h, hdrlSize); PutTag(h, "hdrl");
    PutTag(h, "avih"); Put32(h, 56);
    Put32(h, static_cast<std::uint32_t>(1000000 / f.frameRate));   // microseconds per frame
    Put32(h, 0);                  // maximum bytes per second (Close)
    Put32(h, 0);                  // padding granularity
    Put32(h, kHasIndex);
    Put32(h, 0);                  // total frames (Close)
    Put32(h, 0);                  // initial frames
    Put32(h, 1);                  // streams
    Put32(h, 0);                  // suggested buffer size (Close)
    Put32(h, static_cast<std::uint32_t>(f.width));
    Put32(h, static_cast<std::uint32_t>(f.height));
    for (int i = 0; i < 4; ++i) Put32(h, 0);
    PutTag(h, "LIST"); Put32(h, strlSize); PutTag(h, "strl");
    PutTag(h, "strh"); Put32(h, 56);
    PutTag(h, "vids");
    PutTag(h, raw ? "DIB " : "MJPG");
    Put32(h, 0);                  // flags
    Put16(h, 0); Put16(h, 0);     // priority, language
    Put32(h, 0);                  // initial frames
    Put32(h, 1);                  // scale: rate / scale = frames per second
    Put32(h, static_cast<std::uint32_t>(f.frameRate));
    Put32(h, 0);                  // start
    Put32(h, 0);                  // length in frames (Close)
    Put32(h, 0);                  // suggested buffer size (Close)
    Put32(h, 0xFFFFFFFFu);        // quality: the codec's default
    Put32(h, 0);                  // sample size: frames vary
    Put16(h, 0); Put16(h, 0);
    Put16(h, static_cast<std::uint32_t>(f.width)); Put16(h, static_cast<std::uint32_t>(f.height));
    PutTag(h, "strf"); Put32(h, strfSize);
    Put32(h, 40);
    Put32(h, static_cast<std::uint32_t>(f.width));
    Put32(h, static_cast<std::uint32_t>(f.height));   // positive: raw rows are stored bottom-up
    Put16(h, 1);
    Put16(h, static_cast<std::uint32_t>(bitCount));
    Put32(h, raw ? 0 : Tag("MJPG"));
    Put32(h, imageSize);
    Put32(h, 0); Put32(h, 0);
    Put32(h, f.codec == AviCodec::Raw8 ? 256 : 0);    // colours used
    Put32(h, 0);
    if (f.codec == AviCodec::Raw8)
        for (std::uint32_t c : f.palette) {           // RGBQUAD: blue, green, red, 0
            h.push_back(static_cast<std::uint8_t>(c));
            h.push_back(static_cast<std::uint8_t>(c >> 8));
            h.push_back(static_cast<std::uint8_t>(c >> 16));
            h.push_back(0);
        }
    PutTag(h, "LIST"); Put32(h, 0); PutTag(h, "movi");
    // The position of the "movi" tag itself: index offsets count from it, and the list's size
    // field lies 4 bytes before it. Without a palette the block is 224 bytes long, so this is 220
    // and the first frame goes to 224.
    m_moviPos = h.size() - 4;
    m_end = h.size();
    return std::fwrite(h.data(), 1, h.size(), m_file) == h.size();
}

// Takes rows from the top with red first and stores them from the bottom with blue first, as raw
// AVI frames are laid out.
void AviWriter::EncodeRaw(const std::uint8_t* pixels, std::size_t stride, int bytesPerPixel) {
    const int w = m_format.width, h = m_format.height;
    const bool eight = m_format.codec == AviCodec::Raw8;
    const std::size_t rowBytes = RawRowBytes(w, eight ? 8 : 24);
    // The zeros also fill the padding at the end of each row, which the loops below do not write.
    m_frame.assign(rowBytes * h, 0);
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* src = pixels + static_cast<std::size_t>(r) * stride;
        // Source row 0 goes to the last stored row: with h = 3, rows 0, 1, 2 land in 2, 1, 0.
        std::uint8_t* dst = m_frame.data() + static_cast<std::size_t>(h - 1 - r) * rowBytes;
        if (eight) {
            // Palette indices go in as they are; AddFrame has made sure of one byte per pixel for
            // this codec.
            std::memcpy(dst, src, static_cast<std::size_t>(w));
        } else if (bytesPerPixel == 1) {
            for (int c = 0; c < w; ++c) {
                const std::uint32_t rgb = m_format.palette[src[c]];
                dst[3 * c] = static_cast<std::uint8_t>(rgb);
                dst[3 * c + 1] = static_cast<std::uint8_t>(rgb >> 8);
                dst[3 * c + 2] = static_cast<std::uint8_t>(rgb >> 16);
            }
        } else {
            for (int c = 0; c < w; ++c) {
                dst[3 * c] = src[3 * c + 2];
                dst[3 * c + 1] = src[3 * c + 1];
                dst[3 * c + 2] = src[3 * c];
            }
        }
    }
}

// Only plain data and members live here across the setjmp: longjmp skips no destructor.
bool AviWriter::EncodeJpeg(const std::uint8_t* pixels, std::size_t stride, int bytesPerPixel) {
    const int w = m_format.width;
    // Holds one row of palette pixels turned into RGB; sized before the setjmp.
    m_row.resize(static_cast<std::size_t>(w) * 3);
    jpeg_compress_struct cinfo;
    JpegFailure err;
    VectorDestination dest;
    // Must come before jpeg_create_compress, which can itself report an error through it.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.output_message = JpegSilent;
    err.message[0] = '\0';
    // Gives 0 when first passed; a libjpeg error jumps back here with 1, and the encoder's memory
    // is released before leaving.
    if (setjmp(err.back)) {
        jpeg_destroy_compress(&cinfo);
        m_error = std::string("JPEG encoder: ") + err.message;
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest.out = &m_frame;
    dest.mgr.init_destination = InitDestination;
    dest.mgr.empty_output_buffer = EmptyOutputBuffer;
    dest.mgr.term_destination = TermDestination;
    cinfo.dest = &dest.mgr;
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(m_format.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE keeps the quantization tables within baseline JPEG at low qualities too.
    jpeg_set_quality(&cinfo, std::clamp(m_format.jpegQuality, 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // JPEG rows run from the top, so no flip as in EncodeRaw; jpeg_write_scanlines moves
    // next_scanline on.
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* src = pixels + static_cast<std::size_t>(cinfo.next_scanline) * stride;
        JSAMPROW row;
        if (bytesPerPixel == 1) {
            for (int c = 0; c < w; ++c) {
                const std::uint32_t rgb = m_format.palette[src[c]];
                // Red first here, the reverse of the order EncodeRaw stores.
                m_row[3 * c] = static_cast<std::uint8_t>(rgb >> 16);
                m_row[3 * c + 1] = static_cast<std::uint8_t>(rgb >> 8);
                m_row[3 * c + 2] = static_cast<std::uint8_t>(rgb);
            }
            row = m_row.data();
        } else {
            // libjpeg's row type is not const, but the compressor just reads the row.
            row = const_cast<JSAMPROW>(src);
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Calls TermDestination, so m_frame has its final length from here on.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool AviWriter::WriteChunk(const std::uint8_t* data, std::size_t size) {
    // RIFF chunks start at even positions. A 5-byte frame gets one zero byte behind it: its size
    // field says 5, and m_end moves on by 8 + 6 = 14.
    const std::uint64_t padded = size + (size & 1);
    // The chunk, its index entry (16) and the index header (8) must fit under the RIFF limit.
    if (m_end + 8 + padded + 16 * (m_index.size() + 1) + 8 > kRiffLimit)
        return Fail("AVI movie " + m_target.string() + ": frame " + std::to_string(m_index.size()) +
                    " would make the file larger than the 4 GB an AVI 1.0 file can hold");
    std::uint8_t head[8];
    // "00" is the stream's number; "dc" marks a compressed picture, "db" an uncompressed one.
    const std::uint32_t id = Tag(m_format.codec == AviCodec::Mjpeg ? "00dc" : "00db");
    const std::uint32_t n = static_cast<std::uint32_t>(size);
    for (int i = 0; i < 4; ++i) {
        head[i] = static_cast<std::uint8_t>(id >> (8 * i));
        head[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    const std::uint8_t pad = 0;
    if (fseeko(m_file, static_cast<off_t>(m_end), SEEK_SET) != 0 || std::fwrite(head, 1, 8, m_file) != 8 ||
        std::fwrite(data, 1, size, m_file) != size || (size & 1 && std::fwrite(&pad, 1, 1, m_file) != 1))
        return Fail("Cannot write frame " + std::to_string(m_index.size()) + " of the AVI movie " +
                    m_target.string() + ": " + std::strerror(errno));
    // Reached when the chunk is written in full, so the index lists complete frames alone. The
    // offset counts from the "movi" tag: the first frame's is 4.
    m_index.push_back({static_cast<std::uint32_t>(m_end - m_moviPos), n});
    m_maxChunk = std::max(m_maxChunk, n);
    m_end += 8 + padded;
    return true;
}

bool AviWriter::AddFrame(const std::uint8_t* pixels, std::size_t stride, int bytesPerPixel) {
    if (!m_file) return Fail("No AVI movie is open");
    // Both encoders rely on this test: they read width times bytesPerPixel bytes from each row
    // without checking again.
    if (!pixels || (bytesPerPixel != 1 && bytesPerPixel != 3) ||
        (m_format.codec == AviCodec::Raw8 && bytesPerPixel != 1) ||
        stride < static_cast<std::size_t>(m_format.width) * bytesPerPixel) {
        m_failed = true;
        return Fail("AVI movie " + m_target.string() + ": frame " + std::to_string(m_index.size()) +
                    " has no pixels or a layout the stream cannot take");
    }
    bool ok = true;
    if (m_format.codec == AviCodec::Mjpeg) {
        ok = EncodeJpeg(pixels, stride, bytesPerPixel);
        // EncodeJpeg's message knows neither file nor frame; both are put before it.
        if (!ok) m_error = "AVI movie " + m_target.string() + ": frame " + std::to_string(m_index.size()) + ": " + m_error;
    } else {
        EncodeRaw(pixels, stride, bytesPerPixel);
    }
    ok = ok && WriteChunk(m_frame.data(), m_frame.size());
    // Stays set until the next Open: the movie would lack a frame, so Close gives it up even if
    // later frames succeed.
    if (!ok) m_failed = true;
    return ok;
}

bool AviWriter::Close() {
    if (!m_file) return Fail("No AVI movie is open");
    // A movie without frames is not put in place of the target either.
    if (m_failed || m_index.empty()) {
        const std::string why = m_failed ? m_error
                                         : "AVI movie " + m_target.string() + " has no frames; nothing was written";
        Abandon();
        return Fail(why);
    }
    std::vector<std::uint8_t> idx;
    idx.reserve(8 + 16 * m_index.size());
    PutTag(idx, "idx1");
    Put32(idx, static_cast<std::uint32_t>(16 * m_index.size()));
    const char* id = m_format.codec == AviCodec::Mjpeg ? "00dc" : "00db";
    for (const IndexEntry& e : m_index) {
        PutTag(idx, id);
        // Each frame is stored whole, without reference to another, so each is a key frame.
        Put32(idx, kKeyFrame);
        Put32(idx, e.offset);
        Put32(idx, e.size);
    }
    const std::uint32_t frames = static_cast<std::uint32_t>(m_index.size());
    // The largest frame plus its 8-byte chunk head.
    const std::uint32_t buffer = m_maxChunk + 8;
    // Worked out in 64 bits, as the product may pass 32; it is capped when written to the header.
    const std::uint64_t bytesPerSec = std::uint64_t(m_maxChunk) * std::uint64_t(m_format.frameRate);
    const std::uint64_t fileEnd = m_end + idx.size();
    // Stops at the first failure. Example: one 5-byte JPEG frame ends at 224 + 14 = 238, the index
    // adds 8 + 16 = 24, so the file is 262 bytes, the RIFF size 254 and the "movi" size 238 - 220
    // = 18.
    bool ok = fseeko(m_file, static_cast<off_t>(m_end), SEEK_SET) == 0 &&
              std::fwrite(idx.data(), 1, idx.size(), m_file) == idx.size() &&
              WriteAt(m_file, kRiffSizePos, static_cast<std::uint32_t>(fileEnd - 8)) &&
              WriteAt(m_file, static_cast<long>(m_moviPos - 4), static_cast<std::uint32_t>(m_end - m_moviPos)) &&
              WriteAt(m_file, kAvihPos + 4, static_cast<std::uint32_t>(std::min<std::uint64_t>(bytesPerSec, 0xFFFFFFFFu))) &&
              WriteAt(m_file, kAvihPos + 16, frames) && WriteAt(m_file, kAvihPos + 28, buffer) &&
              WriteAt(m_file, kStrhPos + 32, frames) && WriteAt(m_file, kStrhPos + 36, buffer);
    // The call stands before "&& ok" so that it runs after an earlier failure too; fclose below
    // likewise, or the file would stay open.
    ok = std::fflush(m_file) == 0 && ok;
    const int saved = errno;
    ok = std::fclose(m_file) == 0 && ok;
    // From here Abandon does nothing, so the destructor neither closes the file twice nor removes
    // the temporary name.
    m_file = nullptr;
    std::error_code ec;
    if (!ok) {
        std::filesystem::remove(m_temp, ec);
        return Fail("Cannot finish the AVI movie " + m_target.string() + ": " + std::strerror(saved));
    }
    if (!FinishFileReplacement(m_replacement, ec))
        return Fail("Cannot replace the AVI movie " + m_target.string() + ": " + ec.message());
    return true;
}

// Without an open file this returns at once, so it may be called again or after Close. A failure
// to remove the temporary file is passed over.
void AviWriter::Abandon() {
    if (!m_file) return;
    std::fclose(m_file);
    m_file = nullptr;
    std::error_code ec;
    std::filesystem::remove(m_temp, ec);
}

}  // namespace korvo
