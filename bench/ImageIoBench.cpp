// Reads and writes a 4096 x 4096 16-bit grey TIFF through CImageLoader, beside a plain libtiff
// program doing the same job on the same file (same tags, one row per strip, a fresh pixel
// buffer per read, a scratch row per written row since the LZW predictor works in place).
// Both sides are timed uncompressed and with LZW + horizontal predictor. Peak memory of the
// process (getrusage ru_maxrss) is reported as a counter. Run by hand:
//     build/bench/bench_ImageIoBench
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "bench/BenchSupport.h"
#include "images/CImageLoader.h"

namespace {

// At two bytes per pixel the picture takes 4096 * 4096 * 2 = 33,554,432 bytes.
constexpr int kSide = 4096;

std::string Folder() {
    static const std::string folder = benchsupport::MakeTempFolder("korvo-imageio-bench-").string();
    return folder;
}

// A microscope-like picture: smooth background, fine texture and noise in 12 of 16 bits.
const Image& Source() {
    // Built once and then shared by all benchmarks, so nobody may change its pixels; hence the
    // const reference.
    static std::unique_ptr<Image> image = [] {
        std::unique_ptr<Image> img;
        CImageLoader::CreateImage(img, kImageMono16, kFormatTiff, kSide, kSide, 0);
        std::uint32_t state = 7;
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                // A small generator with a fixed start value, relying on unsigned wrap-around, so
                // every run compresses the same pixels. Only its top four bits are used below, as
                // noise from 0 to 15.
                state = state * 1664525u + 1013904223u;
                const int smooth = ((c * 3 + r * 2) >> 4) & 1023;
                // The sum lies between 1000 and 1000 + 1023 + 63 + 15 = 2101, so the cast never
                // cuts anything off.
                img->Set(c, r, static_cast<std::uint16_t>(1000 + smooth + ((c ^ r) & 63) + (state >> 28)));
            }
        img->GetAcquisition().m_fXScale = 645.5f;
        return img;
    }();
    return *image;
}

std::string FileName(bool compress) { return Folder() + (compress ? "/lzw.tif" : "/plain.tif"); }

void EnsureFile(bool compress) {
    // Whichever read benchmark comes first writes the file through CImageLoader, and the other
    // reads that same file. The call stands before the timed loops, so the writing is not
    // measured.
    if (std::filesystem::exists(FileName(compress))) return;
    CImageLoader loader;
    loader.SaveImage(&Source(), FileName(compress), 75, compress);
}

void ReportPeak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // The amount is given per iteration and the library multiplies it by the iteration count:
    // 33.55 MB in 20 ms shows as about 1678 MB/s.
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(kSide) * kSide * 2 / 1e6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_KorvoRead(benchmark::State& state) {
    const bool compress = state.range(0) != 0;
    EnsureFile(compress);
    CImageLoader loader;
    for (auto _ : state) {
        // A new pointer per iteration puts allocating and freeing the pixels into the measured
        // time, as the plain libtiff loop does with its buffer.
        std::unique_ptr<Image> img;
        if (loader.LoadImage(img, FileName(compress)) != 0) state.SkipWithError(loader.GetLastError().c_str());
        benchmark::DoNotOptimize(img->GetBuffer());
    }
    ReportPeak(state);
}

void BM_PlainLibtiffRead(benchmark::State& state) {
    const bool compress = state.range(0) != 0;
    EnsureFile(compress);
    // These handlers are process-wide and stay off for the benchmarks that run afterwards.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(FileName(compress).c_str(), "r");
        std::uint32_t w = 0, h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        const std::size_t rowBytes = static_cast<std::size_t>(w) * 2;
        // A plain new[] leaves the bytes unset; a vector would first fill them with zeros and add
        // that cost to the read.
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[rowBytes * h]);
        const std::uint32_t strips = TIFFNumberOfStrips(tif);
        const tmsize_t stripSize = TIFFStripSize(tif);
        // Strips are laid end to end, so strip s starts at s * stripSize. With one row per strip
        // that is 8192 bytes each, and strip 100 starts at byte 819,200.
        for (std::uint32_t s = 0; s < strips; ++s)
            TIFFReadEncodedStrip(tif, s, buffer.get() + static_cast<std::size_t>(s) * stripSize, stripSize);
        TIFFClose(tif);
        benchmark::DoNotOptimize(buffer.get());
    }
    ReportPeak(state);
}

void BM_KorvoWrite(benchmark::State& state) {
    const bool compress = state.range(0) != 0;
    CImageLoader loader;
    const std::string name = Folder() + "/korvo-out.tif";
    for (auto _ : state)
        if (loader.SaveImage(&Source(), name, 75, compress) != 0) state.SkipWithError(loader.GetLastError().c_str());
    ReportPeak(state);
}

void BM_PlainLibtiffWrite(benchmark::State& state) {
    const bool compress = state.range(0) != 0;
    const std::string name = Folder() + "/plain-out.tif";
    const Image& img = Source();
    const std::size_t rowBytes = static_cast<std::size_t>(kSide) * 2;
    std::vector<std::uint8_t> row(rowBytes);
    // The text and the scratch row are prepared ahead of the loop, so the timing covers only
    // libtiff's work and the row copies.
    const std::string description = img.GetAcquisition().FormatText();
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(name.c_str(), "w");
        // TIFFSetField takes variable arguments and cannot convert them, so the integer widths are
        // spelled out. All tags must be set before the first strip is written.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{1});
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{16});
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t{kSide});
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t{kSide});
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compress ? COMPRESSION_LZW : COMPRESSION_NONE);
        // Must follow the compression tag, because libtiff knows the predictor tag only once the
        // LZW codec is selected.
        if (compress) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
        for (int r = 0; r < kSide; ++r) {
            const std::uint8_t* src = img.GetBuffer() + static_cast<std::size_t>(r) * rowBytes;
            std::uint8_t* out = const_cast<std::uint8_t*>(src);
            // Differencing the shared picture itself would spoil it for every later row, iteration
            // and benchmark. Uncompressed rows are passed directly, the const_cast being there
            // only for libtiff's non-const parameter.
            if (compress) {
                std::memcpy(row.data(), src, rowBytes);
                out = row.data();
            }
            // One row per strip makes the strip number equal to the row number.
            TIFFWriteEncodedStrip(tif, static_cast<std::uint32_t>(r), out, static_cast<tmsize_t>(rowBytes));
        }
        // Closing writes the TIFF directory, so it belongs inside the timed loop.
        TIFFClose(tif);
    }
    ReportPeak(state);
}

}  // namespace

// Argument 0 is the uncompressed case and 1 is LZW with the predictor.
BENCHMARK(BM_KorvoRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibtiffRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KorvoWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibtiffWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Leaves before any benchmark has made the temporary folder, so there is nothing to remove on
    // this path.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
