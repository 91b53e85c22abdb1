/*
 * Tests how CImageLoader reads, writes and names image files, using real files in a fresh folder
 * for each test. Input comes from the loader's own SaveImage, from libtiff called directly, or
 * from a TIFF laid out byte by byte, and saved files are also read back with libtiff and libpng so
 * that the loader is not its only judge. LoadImage fills a unique_ptr and returns a code: 0 is
 * success, 3 an unknown format, 4 an unreadable file; a failed save gives 2. After a call,
 * GetLastError explains a refusal and GetLastWarning a picture that was read only in part.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <png.h>
#include <tiffio.h>

#include "images/CImageLoader.h"
#include "images/ImageMono16.h"
#include "platform/Format.h"
#include "tests/images/NavTempTree.h"

namespace fs = std::filesystem;

namespace {

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Null handlers silence libtiff for the whole process. The tests feed it many damaged
        // files on purpose and judge them by the loader's codes and messages, not by what libtiff
        // would print.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    }
    std::string Path(const std::string& name) const { return m_folder.Path(name); }
    // Sorted, because a directory iterator gives its entries in no defined order. Comparing the
    // full listing also shows that a save left no extra file, such as a half-written one, beside
    // its result.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    NavTempTree m_folder{"imagefiles"};   // a fresh folder for each test
    // Members are initialised in the order of their declaration, so this one must stay below
    // m_folder, whose path it copies.
    const fs::path m_dir{m_folder.Path()};
};

// A file that cannot be opened yields an empty vector, not an error, so a test that relies on the
// contents has to check them itself.
std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating matters because the tests write shorter and shorter contents under the same name;
// leftovers of a longer file would undo the cut.
void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The fractional values 645.5, 0.25 and 21.5 are exact in binary and short in decimal, so they can
// pass through the text form in a file and still compare equal afterwards. The stage position and
// full width also feed the centre checked in the TIFF round trip, so changing them changes that
// number.
AcquisitionInfo Settings() {
    AcquisitionInfo a;
    a.m_nCamera = 5;
    a.m_nExpose = 250;
    a.m_nGain = 2;
    a.m_nBin = 1;
    a.m_fXScale = 645.5f;
    a.m_fYScale = 0.25f;
    a.m_nXPos = 10;
    a.m_nXFull = 1392;
    a.m_nYFull = 1040;
    a.m_nLight = 1;
    a.m_nLight1 = 40;
    a.m_nLight2 = 2;
    a.m_fTemp = 21.5f;
    return a;
}

// A picture with values over the whole range of the type, different in every pixel and sample.
std::unique_ptr<Image> Pattern(int type, int format, int w, int h) {
    std::unique_ptr<Image> img;
    // The format is set on the image because SaveImage chooses its codec from there and not from
    // the path: a JPEG image saved as pic.tif ends up in pic.jpg.
    EXPECT_EQ(CImageLoader::CreateImage(img, type, format, w, h, 0), 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Unsigned arithmetic wraps, which spreads the values over 16 bits after the cast.
            // Pixel (0, 1) gets 40503 >> 3 = 5062, and pixel (1, 0) gets 2654435761 >> 3 =
            // 331804470, of which the low 16 bits are 61238.
            if (type == kImageMono16) img->Set(c, r, static_cast<std::uint16_t>((c * 2654435761u + r * 40503u) >> 3));
            else
                for (int k = 0; k < 3; ++k) img->SetSample(c, r, k, static_cast<std::uint16_t>(c * 37 + r * 11 + k * 90));
        }
    img->SetAcquisition(Settings());
    return img;
}

// A smooth picture that JPEG keeps within a few levels.
std::unique_ptr<Image> Smooth(int type, int w, int h) {
    std::unique_ptr<Image> img;
    EXPECT_EQ(CImageLoader::CreateImage(img, type, kFormatJpeg, w, h, 0), 0);
    // Neighbours differ by only 2, so a block has hardly any high frequencies for JPEG to lose. At
    // 48 x 32 the largest sample is 20 + 94 + 62 + 40 = 216, still inside 8 bits.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            for (int k = 0; k < 3; ++k)
                img->SetSample(c, r, k, static_cast<std::uint16_t>(20 + 2 * c + 2 * r + 20 * k));
    img->SetAcquisition(Settings());
    return img;
}

// The type and size checks are assertions because the memcmp length comes from image a alone; with
// a smaller b it would read past the end of b's buffer. A failed assertion leaves this helper, not
// the calling test.
void ExpectSamePixels(const Image& a, const Image& b) {
    ASSERT_EQ(a.GetType(), b.GetType());
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    ASSERT_EQ(a.GetHeight(), b.GetHeight());
    const std::size_t n = a.GetRowBytes() * a.GetHeight();
    EXPECT_EQ(std::memcmp(a.GetBuffer(), b.GetBuffer(), n), 0);
}

// Writes a TIFF with libtiff directly, for layouts the loader's writer never makes.
void WriteTiff(const std::string& path, int w, int h, int bits, int samples, int photometric, int rowsPerStrip,
               const std::vector<std::uint8_t>& data, const char* description = nullptr, const char* mode = "w") {
    // The mode also sets the byte order: "w" uses the machine's own, while "wb" forces big-endian.
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    ASSERT_NE(tif, nullptr);
    // TIFFSetField is variadic and reads each value by the type its tag has, so the casts must
    // match the tag: 32 bits for sizes, 16 bits for the sample layout.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samples));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rowsPerStrip));
    if (description) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description);
    // The division by 8 needs rows that fill whole bytes. A width of 8 keeps this true even for
    // 1-bit data: 8 * 1 * 1 / 8 = 1 byte.
    const std::size_t rowBytes = static_cast<std::size_t>(w) * samples * bits / 8;
    // libtiff takes a writable row and, if the file's byte order differs from the machine's, swaps
    // the bytes inside that very buffer. A caller must therefore not use data as its reference
    // after writing a big-endian file.
    for (int r = 0; r < h; ++r)
        ASSERT_EQ(TIFFWriteScanline(tif, const_cast<std::uint8_t*>(data.data() + r * rowBytes), r, 0), 1);
    // Closing writes the directory that describes the strips; until then the file cannot be read
    // back.
    TIFFClose(tif);
}

// The field widths follow libtiff's tag types, since TIFFGetField writes through untyped variadic
// pointers: a 32-bit tag read into a 16-bit field would overwrite its neighbour. The initial
// values are what a test sees when a tag is absent.
struct TiffTags {
    std::uint16_t compression = 0, predictor = 1, photometric = 0, samples = 0, bits = 0, planar = 0;
    std::uint32_t rowsPerStrip = 0;
    std::string description;
};

// Reads through libtiff and not through the loader, so an error that the loader makes the same way
// in writing and reading cannot cancel itself out. A file that does not open fails the test and
// returns the defaults.
TiffTags ReadTags(const std::string& path) {
    TiffTags t;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    if (!tif) return t;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tif, TIFFTAG_PREDICTOR, &t.predictor);   // absent: 1, none
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &t.planar);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
    // The text belongs to libtiff and goes away with the handle, so it is copied into the string
    // before TIFFClose.
    char* text = nullptr;
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text) t.description = text;
    TIFFClose(tif);
    return t;
}

// ok turns true only at the very end of ReadPng, so a file that is missing or breaks off halfway
// leaves it false; check it before using the other fields.
struct PngPicture {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = -1;
    bool hasText = false;
    std::vector<std::vector<std::uint8_t>> rows;   // as stored in the file: 16-bit big-endian
};

PngPicture ReadPng(const std::string& path) {
    PngPicture pic;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return pic;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns non-zero.
    // The two structs and the file are set before it and stay unchanged until the cleanup, so they
    // can still be released after a jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return pic;
    }
    png_init_io(png, file);
    // The identity transform leaves samples as they are stored, without swapping 16-bit values or
    // stripping them to 8 bits. That is what lets a test judge the real depth in the file.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    pic.width = png_get_image_width(png, info);
    pic.height = png_get_image_height(png, info);
    pic.bitDepth = png_get_bit_depth(png, info);
    pic.colourType = png_get_color_type(png, info);
    png_textp text = nullptr;
    int count = 0;
    pic.hasText = png_get_text(png, info, &text, &count) > 0;
    // The row pointers belong to the read struct. Each row is copied into its own vector before
    // the struct is destroyed.
    png_bytepp rows = png_get_rows(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    for (png_uint_32 r = 0; r < pic.height; ++r) pic.rows.emplace_back(rows[r], rows[r] + rowBytes);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    pic.ok = true;
    return pic;
}

TEST_F(ImageFiles, ExtensionTableAndUnknownExtensions) {
    CImageLoader loader;
    struct Case { const char* name; int format; };
    // Case does not matter, and a bare "tif" without a dot counts as an extension too. The long
    // forms tiff and jpeg are unknown for loading, although SaveFileName does recognise and
    // replace them.
    const Case cases[] = {{"image.tif", kFormatTiff}, {"IMAGE.TIF", kFormatTiff}, {"x.F", kFormatTiff},
                          {"x.f", kFormatTiff},       {"x.jpg", kFormatJpeg},     {"x.JPG", kFormatJpeg},
                          {"x.tiff", kFormatNone},    {"x.jpeg", kFormatNone},    {"x.png", kFormatNone},
                          {"tif", kFormatTiff},       {"a.b/c", kFormatNone},     {"x.", kFormatNone}};
    for (const auto& c : cases) EXPECT_EQ(loader.GetFormatFromExtension(c.name), c.format) << c.name;

    // The TIFF names really load; the unknown ones are refused before the file is looked at.
    std::vector<std::uint8_t> data(6, 0);
    // With 3 bytes to a row, index 4 is column 1 of row 1, the pixel read back below as Get(1, 1).
    data[4] = 77;
    for (const char* name : {"image.tif", "IMAGE.TIF", "x.F", "x.f"}) {
        WriteTiff(Path(name), 3, 2, 8, 1, PHOTOMETRIC_MINISBLACK, 2, data);
        std::unique_ptr<Image> img;
        ASSERT_EQ(loader.LoadImage(img, Path(name)), 0) << name << ": " << loader.GetLastError();
        EXPECT_EQ(img->Get(1, 1), 77) << name;
        EXPECT_EQ(img->GetFileFormat(), kFormatTiff);
    }
    // These are valid TIFFs under unknown names, so code 3 can only come from the extension; a
    // file that was opened and refused would give 4.
    for (const char* name : {"x.tiff", "x.jpeg", "x.png"}) {
        WriteTiff(Path(name), 3, 2, 8, 1, PHOTOMETRIC_MINISBLACK, 2, data);
        std::unique_ptr<Image> img;
        EXPECT_EQ(loader.LoadImage(img, Path(name)), 3) << name;
        EXPECT_EQ(img, nullptr);
    }
}

TEST_F(ImageFiles, SaveNameReplacesOnlyTheFileNamesImageExtension) {
    struct Case { const char* path; int format; const char* out; };
    // Only a known image extension is replaced. "005" is part of the name, so cell.005 becomes
    // cell.005.jpg, and the dot in the folder run.tif does not count. An empty extension is
    // dropped, and kFormatNone removes the old extension without adding a new one.
    const Case cases[] = {
        {"a.tiff", kFormatTiff, "a.tif"},
        {"a.jpg", kFormatTiff, "a.tif"},
        {"a.tif", kFormatJpeg, "a.jpg"},
        {"a.TIF", kFormatPng, "a.png"},
        {"a", kFormatTiff, "a.tif"},
        {"a.", kFormatTiff, "a.tif"},
        {"cell_Z1_C0.005.tif", kFormatTiff, "cell_Z1_C0.005.tif"},
        {"cell.005", kFormatJpeg, "cell.005.jpg"},
        {"/data/run.tif/img", kFormatTiff, "/data/run.tif/img.tif"},
        {"/data/v1.2/img.jpeg", kFormatTiff, "/data/v1.2/img.tif"},
        {"/data/v1.2/img.jpg", kFormatNone, "/data/v1.2/img"},
    };
    for (const auto& c : cases) EXPECT_EQ(CImageLoader::SaveFileName(c.path, c.format), c.out) << c.path;
}

TEST_F(ImageFiles, TiffRoundTripsKeepPixelsSettingsAndTags) {
    struct Case { int type; bool compress; std::uint16_t samples, bits, photometric; };
    const Case cases[] = {
        {kImageMono8, false, 1, 8, PHOTOMETRIC_MINISBLACK},  {kImageMono8, true, 1, 8, PHOTOMETRIC_MINISBLACK},
        {kImageMono16, false, 1, 16, PHOTOMETRIC_MINISBLACK}, {kImageMono16, true, 1, 16, PHOTOMETRIC_MINISBLACK},
        {kImageRGB8, false, 3, 8, PHOTOMETRIC_RGB},          {kImageRGB8, true, 3, 8, PHOTOMETRIC_RGB},
    };
    CImageLoader loader;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " compress " << c.compress);
        // The odd sizes 37 x 23 give rows that end on no convenient boundary, so padding or a
        // mix-up of width and height would show in the comparison.
        auto img = Pattern(c.type, kFormatTiff, 37, 23);
        // libtiff's horizontal predictor takes its differences in the row buffer it is handed, so
        // a writer that passed image rows straight through would damage the caller's picture. This
        // copy is what would reveal it.
        const std::vector<std::uint8_t> before(img->GetBuffer(), img->GetBuffer() + img->GetBufferSize());
        ASSERT_EQ(loader.SaveImage(img.get(), Path("round.tiff"), 75, c.compress), 0) << loader.GetLastError();
        EXPECT_EQ(std::memcmp(before.data(), img->GetBuffer(), before.size()), 0);   // saving never changes the image
        // The path asked for round.tiff; the listing shows the corrected name and nothing else
        // beside it.
        EXPECT_EQ(Listing(), std::vector<std::string>{"round.tif"});

        const TiffTags tags = ReadTags(Path("round.tif"));
        EXPECT_EQ(tags.compression, c.compress ? COMPRESSION_LZW : COMPRESSION_NONE);
        EXPECT_EQ(tags.predictor, c.compress ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
        // One row to a strip bounds the loss in a damaged file, because each strip is compressed
        // on its own.
        EXPECT_EQ(tags.rowsPerStrip, 1u);
        EXPECT_EQ(tags.samples, c.samples);
        EXPECT_EQ(tags.bits, c.bits);
        EXPECT_EQ(tags.photometric, c.photometric);
        EXPECT_EQ(tags.planar, PLANARCONFIG_CONTIG);
        EXPECT_EQ(tags.description, Settings().FormatText());

        std::unique_ptr<Image> back;
        ASSERT_EQ(loader.LoadImage(back, Path("round.tif")), 0) << loader.GetLastError();
        ExpectSamePixels(*img, *back);
        EXPECT_EQ(back->GetAcquisition(), Settings());
        EXPECT_EQ(back->GetFileFormat(), kFormatTiff);
        EXPECT_EQ(back->GetSignificantBits(), c.bits);
        ASSERT_NE(back->GetCoordinateMap(), nullptr);
        EXPECT_EQ(back->GetCentreX(), 686);   // 1392 / 2 - 10
        // Removed so that the listing of the next case can only show a file which that case wrote.
        fs::remove(Path("round.tif"));
    }
}

TEST_F(ImageFiles, WhiteIsZeroInvertsOnlyEightBitData) {
    CImageLoader loader;
    // Four pixels row by row, so index 1 is (1, 0) and index 2 is (0, 1). Eight-bit values come
    // back as 255 - v: 10 turns into 245 and 128 into 127.
    const std::vector<std::uint8_t> eight = {0, 10, 255, 128};
    WriteTiff(Path("w8.tif"), 2, 2, 8, 1, PHOTOMETRIC_MINISWHITE, 1, eight);
    std::unique_ptr<Image> img;
    ASSERT_EQ(loader.LoadImage(img, Path("w8.tif")), 0);
    EXPECT_EQ(img->Get(0, 0), 255);
    EXPECT_EQ(img->Get(1, 0), 245);
    EXPECT_EQ(img->Get(0, 1), 0);
    EXPECT_EQ(img->Get(1, 1), 127);

    std::vector<std::uint8_t> sixteen(8);
    const std::uint16_t values[] = {0, 1000, 65535, 7};
    std::memcpy(sixteen.data(), values, 8);
    WriteTiff(Path("w16.tif"), 2, 2, 16, 1, PHOTOMETRIC_MINISWHITE, 1, sixteen);
    // The image of the 8-bit file is still in img, so this also shows that a successful load
    // replaces what the pointer held. The 16-bit values arrive as stored, although the file
    // carries the same white-is-zero tag.
    ASSERT_EQ(loader.LoadImage(img, Path("w16.tif")), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(img->GetAt(i), values[i]);
}

TEST_F(ImageFiles, StripsOfSeveralRowsWithAShortLastStrip) {
    CImageLoader loader;
    struct Case { int bits; int rowsPerStrip; const char* description; };
    // Seven rows at 3 to a strip make strips of 3, 3 and 1 rows; 100 asks for more rows than there
    // are and gives a single strip. The description in the second case is not the loader's own
    // text, yet its EXPOSE value is still picked up.
    const Case cases[] = {{8, 3, nullptr}, {16, 3, "EXPOSE 9 from a camera program"}, {16, 100, nullptr}};
    for (const auto& c : cases) {
        const int w = 5, h = 7;
        std::vector<std::uint8_t> data(static_cast<std::size_t>(w) * h * c.bits / 8);
        // The largest case has 5 * 7 * 2 = 70 bytes, and a step of 7 repeats only after 256, so no
        // two bytes are equal and a misplaced strip cannot go unnoticed.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
        WriteTiff(Path("strips.tif"), w, h, c.bits, 1, PHOTOMETRIC_MINISBLACK, c.rowsPerStrip, data, c.description);
        std::unique_ptr<Image> img;
        ASSERT_EQ(loader.LoadImage(img, Path("strips.tif")), 0) << loader.GetLastError();
        ASSERT_EQ(img->GetBufferSize(), data.size());
        EXPECT_EQ(std::memcmp(img->GetBuffer(), data.data(), data.size()), 0) << c.bits << " " << c.rowsPerStrip;
        EXPECT_EQ(img->GetAcquisition().m_nExpose, c.description ? 9 : 0);
    }
}

TEST_F(ImageFiles, BigEndianSixteenBitFilesArriveInMachineOrder) {
    // The first three values change when their bytes are swapped, 0x0102 into 0x0201 for example,
    // so a missing or doubled swap fails here. 65535 and 0 look the same either way.
    const std::uint16_t values[] = {0x0102, 0xFF00, 0x00FF, 4095, 65535, 0};
    std::vector<std::uint8_t> data(sizeof values);
    // A separate copy goes to the writer, because libtiff swaps the bytes in the buffer it is
    // given; values stays untouched as the reference.
    std::memcpy(data.data(), values, sizeof values);
    WriteTiff(Path("be.tif"), 3, 2, 16, 1, PHOTOMETRIC_MINISBLACK, 1, data, nullptr, "wb");
    const std::vector<char> bytes = Bytes(Path("be.tif"));
    // A big-endian TIFF starts with "MM". Without this check the test could pass on a file in
    // machine order and prove nothing.
    ASSERT_EQ(bytes[0], 'M');
    CImageLoader loader;
    std::unique_ptr<Image> img;
    ASSERT_EQ(loader.LoadImage(img, Path("be.tif")), 0) << loader.GetLastError();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(img->GetAt(i), values[i]) << i;
}

TEST_F(ImageFiles, TiledAndPlaneSeparatedFilesAreRefused) {
    {
        TIFF* tif = TIFFOpen(Path("tiled.tif").c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t{32});
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t{16});
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, std::uint32_t{16});
        TIFFSetField(tif, TIFFTAG_TILELENGTH, std::uint32_t{16});
        // The 32 x 16 picture consists of two tiles of 16 x 16 = 256 bytes. Depth and samples are
        // ones the loader reads in strips, so the refusal is down to the tiling.
        std::vector<std::uint8_t> tile(256, 9);
        ASSERT_GT(TIFFWriteEncodedTile(tif, 0, tile.data(), 256), 0);
        ASSERT_GT(TIFFWriteEncodedTile(tif, 1, tile.data(), 256), 0);
        TIFFClose(tif);
    }
    {
        TIFF* tif = TIFFOpen(Path("planes.tif").c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t{4});
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t{2});
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{3});
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{2});
        std::vector<std::uint8_t> plane(8, 3);
        // With separate planes each strip holds one colour. A strip covers both rows, so strip s
        // is the whole plane s, 4 * 2 = 8 bytes.
        for (std::uint32_t s = 0; s < 3; ++s) ASSERT_GT(TIFFWriteEncodedStrip(tif, s, plane.data(), 8), 0);
        TIFFClose(tif);
    }
    CImageLoader loader;
    for (const char* name : {"tiled.tif", "planes.tif"}) {
        std::unique_ptr<Image> img;
        EXPECT_EQ(loader.LoadImage(img, Path(name)), 4) << name;
        EXPECT_NE(loader.GetLastError().find(name), std::string::npos) << loader.GetLastError();
    }
}

TEST_F(ImageFiles, UnsupportedAndMissingFilesGiveCodeFour) {
    CImageLoader loader;
    struct Case { const char* name; int bits; int samples; int photometric; };
    const Case cases[] = {{"rgb16.tif", 16, 3, PHOTOMETRIC_RGB}, {"float.tif", 32, 1, PHOTOMETRIC_MINISBLACK},
                          {"bilevel.tif", 1, 1, PHOTOMETRIC_MINISBLACK}, {"grey4.tif", 4, 1, PHOTOMETRIC_MINISBLACK},
                          {"two.tif", 8, 2, PHOTOMETRIC_MINISBLACK}};
    for (const auto& c : cases) {
        // At 1 bit this is 8 * 4 / 8 = 4 bytes of pixels, and at 16 bits with 3 samples 192. The 8
        // bytes on top are spare and never written.
        std::vector<std::uint8_t> data(static_cast<std::size_t>(8) * 4 * c.samples * c.bits / 8 + 8, 1);
        WriteTiff(Path(c.name), 8, 4, c.bits, c.samples, c.photometric, 4, data);
        std::unique_ptr<Image> img;
        EXPECT_EQ(loader.LoadImage(img, Path(c.name)), 4) << c.name;
        EXPECT_EQ(img, nullptr);
        EXPECT_NE(loader.GetLastError().find(c.name), std::string::npos) << loader.GetLastError();
    }
    std::unique_ptr<Image> img;
    EXPECT_EQ(loader.LoadImage(img, Path("absent.tif")), 4);
    EXPECT_NE(loader.GetLastError().find("absent.tif"), std::string::npos);
    // A JPEG that cannot be opened is also reported on stderr. Capturing the stream pins the exact
    // line and keeps it out of the test log.
    testing::internal::CaptureStderr();
    EXPECT_EQ(loader.LoadImage(img, Path("absent.jpg")), 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open " + Path("absent.jpg") + "\n");
    // The extension is known but there is no TIFF header behind it, so the answer is 4,
    // unreadable, and not 3.
    WriteBytes(Path("text.tif"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(loader.LoadImage(img, Path("text.tif")), 4);
}

// A little-endian uncompressed grey TIFF with its directory in front of the pixel data, so
// that cutting the file leaves the header readable and only the strips incomplete.
// With a description, an ImageDescription tag whose text follows the pixel data at the end.
std::vector<char> DirectoryFirstTiff(int w, int h, int bits, int rowsPerStrip, const std::vector<std::uint8_t>& data,
                                     const std::string& description = {}) {
    // Rounds up so that a short last strip is counted: 9 rows at 2 to a strip give (9 + 1) / 2 = 5
    // strips.
    const int strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(w * bits / 8);
    const int entries = description.empty() ? 8 : 9;
    // A directory is a 2-byte entry count, 12 bytes for each entry and a 4-byte link to the next
    // directory; 8 entries take 2 + 96 + 4 = 102 bytes.
    const std::uint32_t ifdSize = 2 + 12 * entries + 4;
    // The header takes the first 8 bytes. With 8 entries and 5 strips the offset table starts at
    // 110, the byte counts at 130 and the pixels at 150.
    const std::uint32_t offsetsAt = 8 + ifdSize, countsAt = offsetsAt + 4 * strips, dataAt = countsAt + 4 * strips;
    std::vector<char> out;
    auto put16 = [&](std::uint32_t v) { out.push_back(char(v & 0xff)); out.push_back(char(v >> 8)); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xffff); put16(v >> 16); };
    auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        put16(tag); put16(type); put32(count);
        // A single 16-bit value sits in the first half of the 4-byte value field, and the rest is
        // padding. Other entries fill the field with one 32-bit value or with the offset of their
        // data.
        if (type == 3 && count == 1) { put16(value); put16(0); } else put32(value);
    };
    out.reserve(dataAt + data.size());
    put16('I' | 'I' << 8);
    put16(42);
    put32(8);
    put16(entries);
    // TIFF wants the entries in ascending tag order, which is why the optional description, 270,
    // goes between 262 and 273. Its value is always written as an offset, so the text has to be
    // longer than 3 characters; anything shorter would belong in the entry itself.
    entry(256, 4, 1, static_cast<std::uint32_t>(w));
    entry(257, 4, 1, static_cast<std::uint32_t>(h));
    entry(258, 3, 1, static_cast<std::uint32_t>(bits));
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    if (!description.empty())
        entry(270, 2, static_cast<std::uint32_t>(description.size() + 1), dataAt + static_cast<std::uint32_t>(data.size()));
    // One offset fits into the entry, so for a single strip the entry holds the pixel position
    // itself; for several it points to the table written further down. Tag 279 treats the byte
    // counts the same way.
    entry(273, 4, static_cast<std::uint32_t>(strips), strips == 1 ? dataAt : offsetsAt);
    entry(278, 4, 1, static_cast<std::uint32_t>(rowsPerStrip));
    entry(279, 4, static_cast<std::uint32_t>(strips), strips == 1 ? rowBytes * h : countsAt);
    put32(0);
    for (int s = 0; s < strips; ++s) put32(dataAt + rowBytes * rowsPerStrip * s);
    // The last strip counts only the rows that are left: with 9 rows of 32 bytes in strips of 2,
    // strip 4 has 9 - 8 = 1 row and 32 bytes.
    for (int s = 0; s < strips; ++s) put32(rowBytes * std::min(rowsPerStrip, h - s * rowsPerStrip));
    out.insert(out.end(), data.begin(), data.end());
    if (!description.empty()) {
        out.insert(out.end(), description.begin(), description.end());
        out.push_back('\0');
    }
    return out;
}

TEST_F(ImageFiles, AFailedPixelReadIsAFailureAndKeepsTheOldImage) {
    CImageLoader loader;
    const int w = 16, h = 9;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(w) * h * 2);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
    const std::vector<char> whole = DirectoryFirstTiff(w, h, 16, 2, data);
    WriteBytes(Path("whole.tif"), whole);
    std::unique_ptr<Image> img;
    ASSERT_EQ(loader.LoadImage(img, Path("whole.tif")), 0) << loader.GetLastError();
    ASSERT_EQ(std::memcmp(img->GetBuffer(), data.data(), data.size()), 0);

    // Cut short, the file keeps its whole rows (2 rows of 32 bytes to a strip); the rest is
    // filled with 0 and said, naming the file, the strip and the first row missing. Only a file
    // without a first row is refused.
    struct Cut {
        std::size_t missing;   // bytes cut off the end
        int rowsKept;          // -1: refused
        const char* said;
    };
    // The pixels take 16 * 9 * 2 = 288 bytes, 64 to a strip. Losing 1 leaves 287, which is 8 whole
    // rows and a broken strip 4. Losing 144 leaves 4.5 rows and ends inside strip 2, which starts
    // at byte 128. Keeping 40 bytes saves row 0 only, and keeping 1 byte saves none.
    const Cut cuts[] = {{1, 8, "strip 4 of 5 cannot be read completely"},
                        {data.size() / 2, 4, "strip 2 of 5 cannot be read completely"},
                        {data.size() - 40, 1, "strip 0 of 5 cannot be read completely"},
                        {data.size() - 1, -1, nullptr}};
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.missing);
        WriteBytes(Path("cut.tif"), std::vector<char>(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut.missing)));
        std::unique_ptr<Image> header;
        ASSERT_EQ(loader.LoadImageHeader(header, Path("cut.tif")), 0) << "the header itself is intact";
        // A refused load must leave the picture from the previous pass in place, so the address is
        // noted to show that the pointer was not touched.
        Image* const before = img.get();
        if (cut.rowsKept < 0) {
            EXPECT_EQ(loader.LoadImage(img, Path("cut.tif")), 4);
            EXPECT_EQ(img.get(), before);
            EXPECT_NE(loader.GetLastError().find(Path("cut.tif")), std::string::npos) << loader.GetLastError();
            EXPECT_EQ(loader.LoadPixels(header.get(), Path("cut.tif")), 4);
            continue;
        }
        ASSERT_EQ(loader.LoadImage(img, Path("cut.tif")), 0) << loader.GetLastError();
        const std::size_t kept = static_cast<std::size_t>(cut.rowsKept) * w * 2;
        EXPECT_EQ(std::memcmp(img->GetBuffer(), data.data(), kept), 0);
        // The zeros start right after the last whole row, so bytes that did arrive for a half-read
        // row are given up too: in the second cut, 16 bytes of row 4.
        for (std::size_t i = kept; i < data.size(); ++i) ASSERT_EQ(img->GetBuffer()[i], 0) << "byte " << i;
        const std::string& warning = loader.GetLastWarning();
        EXPECT_NE(warning.find(Path("cut.tif")), std::string::npos) << warning;
        EXPECT_NE(warning.find(cut.said), std::string::npos) << warning;
        EXPECT_NE(warning.find(korvo::Format("%d of the image's 9 rows, from row %d on, cannot be read and are filled with 0",
                                             h - cut.rowsKept, cut.rowsKept)),
                  std::string::npos)
            << warning;
    }

    // A JPEG cut inside its scan keeps the rows decoded before the data end, the rest 0; one
    // cut before its scan has no row to give and is refused.
    auto jpeg = Smooth(kImageMono8, 40, 64);
    ASSERT_EQ(loader.SaveImage(jpeg.get(), Path("cut.jpg"), 90, false), 0);
    const std::vector<char> bytes = Bytes(Path("cut.jpg"));
    std::unique_ptr<Image> intact;
    ASSERT_EQ(loader.LoadImage(intact, Path("cut.jpg")), 0);
    std::size_t scan = 0;   // just past the start-of-scan segment
    // FF DA starts the scan segment. The 2-byte length behind the marker includes itself but not
    // the marker, so the compressed data starts at i + 2 + length. The casts keep bytes above 127
    // from turning negative where char is signed.
    for (std::size_t i = 0; i + 3 < bytes.size() && !scan; ++i)
        if (std::uint8_t(bytes[i]) == 0xFF && std::uint8_t(bytes[i + 1]) == 0xDA)
            scan = i + 2 + (std::uint8_t(bytes[i + 2]) << 8 | std::uint8_t(bytes[i + 3]));
    ASSERT_GT(scan, 0u);
    WriteBytes(Path("cut.jpg"), std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                                                  scan + (bytes.size() - scan) / 2)));
    ASSERT_EQ(loader.LoadImage(img, Path("cut.jpg")), 0) << loader.GetLastError();
    const std::string& warning = loader.GetLastWarning();
    EXPECT_NE(warning.find(Path("cut.jpg")), std::string::npos) << warning;
    const std::size_t at = warning.find(", from row ");
    ASSERT_NE(at, std::string::npos) << warning;
    // The decoder decides how many rows survive half of the scan data, so the row is taken from
    // the warning; ", from row " has 11 characters, and atoi stops at the blank after the number.
    // The pixel checks then hold the loader to the row it reported.
    const int from = std::atoi(warning.c_str() + at + 11);
    EXPECT_GT(from, 0);
    EXPECT_LT(from, 64);
    const std::size_t rowBytes = 40;
    EXPECT_EQ(std::memcmp(img->GetBuffer(), intact->GetBuffer(), from * rowBytes), 0);
    for (std::size_t i = from * rowBytes; i < 64 * rowBytes; ++i) ASSERT_EQ(img->GetBuffer()[i], 0) << "byte " << i;
    // This cut keeps the complete scan header but none of the compressed data behind it.
    WriteBytes(Path("cut.jpg"), std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(scan)));
    Image* const before = img.get();
    EXPECT_EQ(loader.LoadImage(img, Path("cut.jpg")), 4);
    EXPECT_EQ(img.get(), before);
    EXPECT_NE(loader.GetLastError().find(Path("cut.jpg")), std::string::npos) << loader.GetLastError();
}

TEST_F(ImageFiles, JpegRoundTripKeepsSettingsInItsComment) {
    CImageLoader loader;
    for (int type : {kImageMono8, kImageRGB8}) {
        SCOPED_TRACE(type);
        auto img = Smooth(type, 48, 32);
        ASSERT_EQ(loader.SaveImage(img.get(), Path("pic.tif"), 100, true), 0) << loader.GetLastError();
        EXPECT_EQ(Listing(), std::vector<std::string>{"pic.jpg"});
        // SOI, the JFIF APP0 segment, then the comment: text, a zero byte, length = text + 3.
        const std::vector<char> bytes = Bytes(Path("pic.jpg"));
        const std::string text = Settings().FormatText();
        // SOI takes 2 bytes, the APP0 segment normally 2 + 16, and the comment's marker and length
        // 4, which makes 24 before the text. Requiring more than that keeps the read of the
        // closing zero byte inside the vector.
        ASSERT_GT(bytes.size(), 24u + text.size());
        EXPECT_EQ(std::uint8_t(bytes[2]), 0xFF);
        EXPECT_EQ(std::uint8_t(bytes[3]), 0xE0);
        // The APP0 length is stored at byte 4 and counts from there, so 4 + length is where the
        // next marker starts. With the usual length of 16 that is byte 20.
        const std::size_t com = 4 + (std::uint8_t(bytes[4]) << 8 | std::uint8_t(bytes[5]));
        EXPECT_EQ(std::uint8_t(bytes[com]), 0xFF);
        EXPECT_EQ(std::uint8_t(bytes[com + 1]), 0xFE);
        EXPECT_EQ(std::size_t(std::uint8_t(bytes[com + 2]) << 8 | std::uint8_t(bytes[com + 3])), text.size() + 3);
        EXPECT_EQ(std::string(bytes.data() + com + 4, text.size()), text);
        EXPECT_EQ(bytes[com + 4 + text.size()], '\0');

        std::unique_ptr<Image> back;
        ASSERT_EQ(loader.LoadImage(back, Path("pic.jpg")), 0) << loader.GetLastError();
        EXPECT_EQ(back->GetType(), type);
        EXPECT_EQ(back->GetFileFormat(), kFormatJpeg);
        EXPECT_EQ(back->GetAcquisition(), Settings());
        ASSERT_EQ(back->GetWidth(), 48);
        ASSERT_EQ(back->GetHeight(), 32);
        // JPEG is lossy even at quality 100, so the largest single deviation is measured instead
        // of comparing for equality.
        int worst = 0;
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 48; ++c)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(back->GetSample(c, r, k) - img->GetSample(c, r, k)));
        EXPECT_LE(worst, 3);

        // The same file without its comment loads with default settings.
        std::vector<char> plain(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(com));
        // Skips the 2 marker bytes and the text.size() + 3 bytes that the segment's length covers,
        // so the copy goes on with the next marker and stays a valid JPEG.
        plain.insert(plain.end(), bytes.begin() + static_cast<std::ptrdiff_t>(com + 2 + text.size() + 3), bytes.end());
        WriteBytes(Path("plain.jpg"), plain);
        ASSERT_EQ(loader.LoadImage(back, Path("plain.jpg")), 0) << loader.GetLastError();
        EXPECT_EQ(back->GetAcquisition(), AcquisitionInfo{});
        fs::remove(Path("pic.jpg"));
        fs::remove(Path("plain.jpg"));
    }
}

TEST_F(ImageFiles, SixteenBitJpegIsWrittenFromTheTopEightBits) {
    CImageLoader loader;
    std::unique_ptr<Image> img;
    ASSERT_EQ(CImageLoader::CreateImage(img, kImageMono16, kFormatJpeg, 16, 16, 0), 0);
    img->SetSignificantBits(12);
    // With 12 significant bits the top eight are v >> 4, so 0x0A30 turns into 0xA3 and 0x0F70 into
    // 0xF7; taking the high byte of the storage would give 0x0A and 0x0F. The edge at column 8
    // falls on a JPEG block border, so each block is flat and the tolerance can be small.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) img->Set(c, r, static_cast<std::uint16_t>(c < 8 ? 0x0A30 : 0x0F70));
    const std::vector<std::uint8_t> before(img->GetBuffer(), img->GetBuffer() + img->GetBufferSize());
    ASSERT_EQ(loader.SaveImage(img.get(), Path("deep"), 100, false), 0);
    EXPECT_EQ(std::memcmp(before.data(), img->GetBuffer(), before.size()), 0);
    EXPECT_EQ(img->GetSignificantBits(), 12);
    std::unique_ptr<Image> back;
    ASSERT_EQ(loader.LoadImage(back, Path("deep.jpg")), 0);
    EXPECT_EQ(back->GetType(), kImageMono8);
    EXPECT_NEAR(back->Get(2, 5), 0xA3, 2);
    EXPECT_NEAR(back->Get(13, 5), 0xF7, 2);
}

TEST_F(ImageFiles, PngIsWrittenAtTheStorageDepthWithoutText) {
    CImageLoader loader;
    struct Case { int type; int significant; int depth; int colour; };
    // The third case is the telling one: 12 significant bits still give a 16-bit file, and the
    // loop below expects its values unscaled.
    const Case cases[] = {{kImageMono8, 8, 8, PNG_COLOR_TYPE_GRAY},
                          {kImageMono16, 16, 16, PNG_COLOR_TYPE_GRAY},
                          {kImageMono16, 12, 16, PNG_COLOR_TYPE_GRAY},
                          {kImageRGB8, 8, 8, PNG_COLOR_TYPE_RGB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.significant);
        auto img = Pattern(c.type, kFormatPng, 21, 13);
        img->SetSignificantBits(static_cast<std::uint16_t>(c.significant));
        ASSERT_EQ(loader.SaveImage(img.get(), Path("p.tif"), 75, true), 0) << loader.GetLastError();
        const PngPicture pic = ReadPng(Path("p.png"));
        ASSERT_TRUE(pic.ok);
        EXPECT_EQ(pic.width, 21u);
        EXPECT_EQ(pic.height, 13u);
        EXPECT_EQ(pic.bitDepth, c.depth);
        EXPECT_EQ(pic.colourType, c.colour);
        EXPECT_FALSE(pic.hasText);
        for (int r = 0; r < 13; ++r)
            for (int x = 0; x < 21; ++x)
                for (int k = 0; k < img->GetSamplesPerPixel(); ++k) {
                    const int n = img->GetSamplesPerPixel();
                    const auto& row = pic.rows[r];
                    // PNG stores 16-bit samples with the high byte first, so the bytes 0x0F 0x70
                    // read as 0x0F70. Eight-bit rows are interleaved, with sample k of pixel x at
                    // x * n + k.
                    const int v = c.depth == 16 ? (row[2 * x] << 8 | row[2 * x + 1]) : row[x * n + k];
                    ASSERT_EQ(v, n == 3 ? img->GetSample(x, r, k) : img->Get(x, r)) << x << "," << r;
                }
        fs::remove(Path("p.png"));
    }
}

TEST_F(ImageFiles, SavingWithoutAFormatWritesNothing) {
    CImageLoader loader;
    auto img = Pattern(kImageMono8, kFormatNone, 4, 4);
    EXPECT_EQ(loader.SaveImage(img.get(), Path("none.tif"), 75, false), 3);
    // A number that is no known format is treated like no format at all, and the .tif in the path
    // does not stand in for it.
    img->SetFileFormat(9);
    EXPECT_EQ(loader.SaveImage(img.get(), Path("none.tif"), 75, false), 3);
    EXPECT_TRUE(Listing().empty());
}

TEST_F(ImageFiles, AFailedSaveLeavesTheOldFileIntact) {
    CImageLoader loader;
    auto good = Smooth(kImageMono8, 8, 8);
    ASSERT_EQ(loader.SaveImage(good.get(), Path("keep.jpg"), 90, false), 0);
    const std::vector<char> old = Bytes(Path("keep.jpg"));
    // Wider than a JPEG can be: the codec fails after the file was begun.
    std::unique_ptr<Image> wide;
    ASSERT_EQ(CImageLoader::CreateImage(wide, kImageMono8, kFormatJpeg, 70000, 1, 5), 0);
    EXPECT_EQ(loader.SaveImage(wide.get(), Path("keep.jpg"), 90, false), 2);
    EXPECT_NE(loader.GetLastError().find(Path("keep.jpg")), std::string::npos) << loader.GetLastError();
    // The old contents survive byte for byte and the listing shows no leftover, so a failed save
    // can neither replace the earlier file nor litter its folder.
    EXPECT_EQ(Bytes(Path("keep.jpg")), old);
    EXPECT_EQ(Listing(), std::vector<std::string>{"keep.jpg"});
    // A folder that does not exist: nothing can be created.
    EXPECT_EQ(loader.SaveImage(good.get(), Path("no/such/folder/x.tif"), 90, false), 2);
    std::unique_ptr<Image> empty;
    // Created from a type alone, without a width or height, so there is nothing to write. As a
    // TIFF it would have gone to keep.tif, and the listing shows that no such file appears.
    CImageLoader::CreateImage(empty, kImageMono8);
    empty->SetFileFormat(kFormatTiff);
    EXPECT_EQ(loader.SaveImage(empty.get(), Path("keep.jpg"), 90, false), 2);
    EXPECT_EQ(Listing(), std::vector<std::string>{"keep.jpg"});
}

TEST_F(ImageFiles, TypeTable) {
    struct Case { int bits, samples, type; };
    // -1 stands for a layout without an image type. 16 bits with 3 samples does have one, type 3,
    // yet LoadImage refuses such a TIFF, as rgb16.tif shows.
    const Case cases[] = {{8, 1, 0}, {8, 3, 2}, {16, 1, 1}, {16, 3, 3}, {1, 1, -1}, {4, 1, -1}, {12, 1, -1},
                          {32, 1, -1}, {8, 2, -1}, {8, 4, -1}};
    for (const auto& c : cases) EXPECT_EQ(CImageLoader::TypeFromBits(c.bits, c.samples), c.type) << c.bits << "/" << c.samples;
}

// Damaged copies of small valid files: every one is either refused or read into a buffer
// that matches its size, and none crashes or overruns (run under KORVO_SANITIZE=ON to see).
// A file cut inside its ImageDescription still has its directory and pixels, but libtiff
// cannot read the description: the picture is read, with default acquisition settings, and
// the loader says that the settings (the pixel scale a save would otherwise keep) are missing.
TEST_F(ImageFiles, ACutImageDescriptionIsReadWithDefaultSettingsAndSaid) {
    CImageLoader loader;
    const int w = 8, h = 4;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const std::string text = Settings().FormatText();
    // With as many rows to a strip as the picture has, there is a single strip, and the text comes
    // last in the file. A cut at the end therefore reaches the text and leaves the pixels whole.
    const std::vector<char> whole = DirectoryFirstTiff(w, h, 8, h, data, text);
    WriteBytes(Path("whole.tif"), whole);
    std::unique_ptr<Image> img;
    ASSERT_EQ(loader.LoadImage(img, Path("whole.tif")), 0) << loader.GetLastError();
    EXPECT_EQ(img->GetAcquisition(), Settings()) << "the description is read when it is all there";
    EXPECT_EQ(loader.GetLastWarning(), "");

    // The stored text has a zero byte at its end, so these cuts remove just that zero, about half
    // of the text, and everything but its first character.
    for (std::size_t missing : {std::size_t{1}, text.size() / 2, text.size()}) {
        WriteBytes(Path("cut.tif"), std::vector<char>(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(missing)));
        std::unique_ptr<Image> cut;
        ASSERT_EQ(loader.LoadImage(cut, Path("cut.tif")), 0) << missing << ": " << loader.GetLastError();
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(cut->GetAcquisition(), AcquisitionInfo()) << missing;
        for (int i = 0; i < w * h; ++i) EXPECT_EQ(cut->GetAt(static_cast<std::size_t>(i)), data[static_cast<std::size_t>(i)]);
        EXPECT_NE(loader.GetLastWarning().find(Path("cut.tif")), std::string::npos) << loader.GetLastWarning();
        EXPECT_NE(loader.GetLastWarning().find("ImageDescription"), std::string::npos) << loader.GetLastWarning();
        std::unique_ptr<Image> header;
        EXPECT_EQ(loader.LoadImageHeader(header, Path("cut.tif")), 0) << missing;
        // A whole file read next says nothing.
        ASSERT_EQ(loader.LoadImage(img, Path("whole.tif")), 0);
        EXPECT_EQ(loader.GetLastWarning(), "");
    }
}

TEST_F(ImageFiles, TruncatedAndBitFlippedFilesAreRefusedOrRead) {
    CImageLoader loader;
    struct Seed { std::string name; std::vector<char> bytes; };
    std::vector<Seed> seeds;
    auto saved = [&](int type, int format, bool compress, const std::string& name) {
        // The extension in name must fit the format: SaveImage puts its own extension on the file,
        // and the bytes are read back under name as it was given.
        auto img = format == kFormatJpeg ? Smooth(type, 16, 12) : Pattern(type, format, 16, 12);
        ASSERT_EQ(loader.SaveImage(img.get(), Path(name), 90, compress), 0);
        seeds.push_back({name, Bytes(Path(name))});
        fs::remove(Path(name));
    };
    saved(kImageMono8, kFormatTiff, false, "m8.tif");
    saved(kImageMono16, kFormatTiff, true, "m16.tif");
    saved(kImageRGB8, kFormatTiff, true, "rgb.tif");
    saved(kImageMono8, kFormatJpeg, false, "m8.jpg");
    saved(kImageRGB8, kFormatJpeg, false, "rgb.jpg");
    std::vector<std::uint8_t> data(16 * 12 * 2);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 29);
    // Twelve rows at 5 to a strip give strips of 5, 5 and 2 rows. The directory stands in front
    // here, so cuts towards the end leave it readable and only shorten the pixel data.
    seeds.push_back({"front.tif", DirectoryFirstTiff(16, 12, 16, 5, data)});

    std::uint32_t state = 12345;   // a fixed sequence: the same damage on every run
    // The comma first advances the state and then returns it without its low 8 bits, which repeat
    // after very few steps in a generator modulo 2^32. The unsigned product wraps by definition.
    auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
    int loaded = 0, refused = 0;
    // Holds each damaged file to one contract: success comes with a picture of positive size and a
    // buffer large enough for its rows, and refusal comes with code 1 or 4, an untouched null
    // pointer and a message naming the file.
    auto tryLoad = [&](const Seed& seed, const std::vector<char>& bytes, const std::string& what) {
        WriteBytes(Path(seed.name), bytes);
        std::unique_ptr<Image> img;
        const int code = loader.LoadImage(img, Path(seed.name));
        if (code == 0) {
            ++loaded;
            ASSERT_NE(img, nullptr) << what;
            ASSERT_GT(img->GetWidth(), 0) << what;
            ASSERT_GT(img->GetHeight(), 0) << what;
            ASSERT_GE(img->GetBufferSize(), img->GetRowBytes() * img->GetHeight()) << what;
        } else {
            ++refused;
            ASSERT_TRUE(code == 1 || code == 4) << what << " gave " << code;
            ASSERT_EQ(img, nullptr) << what;
            ASSERT_NE(loader.GetLastError().find(seed.name), std::string::npos) << what << ": " << loader.GetLastError();
        }
    };
    for (const Seed& seed : seeds) {
        ASSERT_GT(seed.bytes.size(), 100u) << seed.name;
        // Tries each shorter length, starting with the empty file at n = 0.
        for (std::size_t n = 0; n < seed.bytes.size(); ++n)
            tryLoad(seed, std::vector<char>(seed.bytes.begin(), seed.bytes.begin() + static_cast<std::ptrdiff_t>(n)),
                    seed.name + " cut to " + std::to_string(n));
        // Damages each byte once by a single flipped bit, always starting again from the intact
        // seed so that the changes do not pile up.
        for (std::size_t i = 0; i < seed.bytes.size(); ++i) {
            std::vector<char> bytes = seed.bytes;
            const int bit = static_cast<int>(next() % 8);
            bytes[i] = static_cast<char>(bytes[i] ^ (1 << bit));
            tryLoad(seed, bytes, seed.name + " bit " + std::to_string(bit) + " of byte " + std::to_string(i));
        }
        for (int k = 0; k < 200; ++k) {
            std::vector<char> bytes = seed.bytes;
            const int changes = 1 + static_cast<int>(next() % 4);
            // Since C++17 the right side of an assignment is evaluated first, so the new value is
            // drawn before its position. Swapping the two would change the damage sequence.
            for (int j = 0; j < changes; ++j) bytes[next() % bytes.size()] = static_cast<char>(next());
            tryLoad(seed, bytes, seed.name + " random damage " + std::to_string(k));
        }
        // A failed assertion inside a lambda leaves only that lambda. This check stops the test
        // after the seed that failed, before the next one adds its own failures.
        ASSERT_FALSE(HasFatalFailure()) << seed.name;
    }
    // Both outcomes must have occurred; otherwise the damage was too mild or too harsh to test one
    // of the two branches.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
