#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ReplaceFile.h"

// Writes AVI 1.0 movies (RIFF "AVI ", one video stream, an "idx1" index, every frame a key
// frame) that players and ffmpeg read. Three frame encodings:
//   Raw8   uncompressed 8-bit frames with a 256-entry palette ("DIB " handler, "00db" chunks)
//   Raw24  uncompressed 24-bit frames ("DIB " handler, "00db" chunks)
//   Mjpeg  Motion-JPEG: each frame a baseline JPEG through libjpeg ("MJPG", "00dc" chunks)
//
// The movie is written to a temporary file beside the target (platform/ReplaceFile.h) and
// renamed over the target by Close(), so a failed movie never replaces an existing file. Frames are
// streamed to disk as they come: memory stays at one frame plus 16 bytes of index per frame.
// An AVI 1.0 file is limited to 4 GB; a frame that would pass the limit is refused.
namespace korvo {

enum class AviCodec { Raw8, Raw24, Mjpeg };

struct AviStreamFormat {
    int width = 0;                 // pixels, > 0
    int height = 0;                // pixels, > 0
    int frameRate = 10;            // frames per second, > 0
    AviCodec codec = AviCodec::Mjpeg;
    int jpegQuality = 80;          // Mjpeg: libjpeg quality 1..100 (clamped)
    // Colours of 8-bit frames as 0x00RRGGBB: the stored palette of Raw8, and the lookup that
    // turns 8-bit frames into colour for Raw24 and Mjpeg. Grey (i, i, i) by default.
    std::array<std::uint32_t, 256> palette = GreyPalette();

    static std::array<std::uint32_t, 256> GreyPalette();
};

class AviWriter {
public:
    AviWriter() = default;
    ~AviWriter();                  // abandons an unfinished movie (removes the temporary file)
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Starts a movie at `path`. False, with GetLastError(), for a bad format or when the
    // temporary file cannot be created. A movie still open is abandoned first.
    bool Open(const std::filesystem::path& path, const AviStreamFormat& format);

    // Appends one frame of the stream's size. Rows run from the top, `stride` bytes apart;
    // `bytesPerPixel` is 1 (palette indices) or 3 (red, green, blue). Raw8 streams take only
    // 1. False, with GetLastError(), when the movie is not open, the layout is wrong, the
    // encoder fails, the 4 GB limit would be passed or the disk write fails; the movie then
    // stays open, but Close() will refuse to finish it.
    bool AddFrame(const std::uint8_t* pixels, std::size_t stride, int bytesPerPixel);

    // Writes the index and the final header fields and renames the file over the target.
    // False, with GetLastError(), when not open, no frame was written, an earlier frame
    // failed or the file cannot be finished; the target is then left as it was.
    bool Close();

    // Drops the movie: the temporary file is removed, the target left as it was.
    void Abandon();

    bool IsOpen() const { return m_file != nullptr; }
    int FrameCount() const { return static_cast<int>(m_index.size()); }
    const std::string& GetLastError() const { return m_error; }

private:
    struct IndexEntry {
        std::uint32_t offset;      // of the chunk header, from the "movi" list type field
        std::uint32_t size;        // chunk data bytes, without header and pad byte
    };

    bool Fail(const std::string& message);
    bool WriteHeaders();
    bool WriteChunk(const std::uint8_t* data, std::size_t size);
    void EncodeRaw(const std::uint8_t* pixels, std::size_t stride, int bytesPerPixel);
    bool EncodeJpeg(const std::uint8_t* pixels, std::size_t stride, int bytesPerPixel);

    std::FILE* m_file = nullptr;
    std::filesystem::path m_target, m_temp;
    FileReplacement m_replacement;          // where m_temp goes once complete
    AviStreamFormat m_format;
    std::vector<IndexEntry> m_index;
    std::vector<std::uint8_t> m_frame;      // the encoded frame, reused
    std::vector<std::uint8_t> m_row;        // one RGB scan line for the JPEG encoder
    std::uint64_t m_moviPos = 0;            // file position of the "movi" type field
    std::uint64_t m_end = 0;                // file position of the next chunk
    std::uint32_t m_maxChunk = 0;
    bool m_failed = false;
    std::string m_error;
};

}  // namespace korvo
