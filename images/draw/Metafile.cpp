/*
 * Records painting as SVG, loads and saves such pictures, and turns them into raster images.
 * Record and FromSvg each produce the SVG bytes together with a frame in hundredths of a
 * millimetre; Read goes through FromSvg, and Write stores the bytes unchanged. ImageFromMetafile
 * takes its pixel size from the frame alone and scales the SVG to fill it, so frame and bytes have
 * to describe the same picture.
 */
#include "images/draw/Metafile.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/InputFile.h"
#include "platform/ReplaceFile.h"

namespace {

// A length of an SVG root attribute in hundredths of a millimetre; negative when unusable.
double LengthInHundredthsMm(QStringView text) {
    static const struct { const char* unit; double mm; } units[] = {
        {"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}, {"pt", 25.4 / 72}, {"pc", 25.4 / 6}, {"px", 25.4 / 96}};
    QString value = text.trimmed().toString();
    double mmPerUnit = 25.4 / 96;
    for (const auto& u : units)
        if (value.endsWith(QLatin1String(u.unit))) {
            mmPerUnit = u.mm;
            value.chop(2);
            break;
        }
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok && std::isfinite(v) && v > 0 ? v * mmPerUnit * 100.0 : -1.0;
}

}  // namespace

Metafile Metafile::Record(double widthMm, double heightMm, double dotsPerInch,
                          const std::function<void(QPainter&)>& draw) {
    // At 96 dots per inch a width of 100 mm is 377.95 pixels, rounded to 378, while the frame
    // below keeps the exact 10000.
    const int widthPx = static_cast<int>(std::lround(widthMm / 25.4 * dotsPerInch));
    const int heightPx = static_cast<int>(std::lround(heightMm / 25.4 * dotsPerInch));
    Metafile m;
    QBuffer buffer(&m.m_svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setResolution(static_cast<int>(std::lround(dotsPerInch)));
    generator.setSize(QSize(widthPx, heightPx));
    generator.setViewBox(QRectF(0, 0, widthPx, heightPx));
    {
        // The inner block ends the painter before the metafile is returned; the generator finishes
        // the SVG in the buffer only when painting ends.
        QPainter painter(&generator);
        if (draw) draw(painter);
    }
    // The frame as asked, not as rounded to whole pixels.
    m.m_frame = {0, 0, static_cast<int>(std::lround(widthMm * 100)), static_cast<int>(std::lround(heightMm * 100))};
    return m;
}

std::optional<Metafile> Metafile::FromSvg(const QByteArray& svg, std::string& error) {
    // Parsing stops at the first element, so damage further on goes unnoticed here and shows up
    // only when the picture is rendered.
    QXmlStreamReader xml(svg);
    while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
    if (!xml.isStartElement() || xml.name() != QLatin1String("svg")) {
        error = "not an SVG picture (no <svg> root element)";
        return std::nullopt;
    }
    const double w = LengthInHundredthsMm(xml.attributes().value(QLatin1String("width")));
    const double h = LengthInHundredthsMm(xml.attributes().value(QLatin1String("height")));
    if (w <= 0 || h <= 0) {
        error = "the SVG picture has no positive width and height";
        return std::nullopt;
    }
    Metafile m;
    m.m_svg = svg;
    m.m_frame = {0, 0, static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))};
    return m;
}

std::optional<Metafile> Metafile::Read(const std::string& path, std::string& error) {
    std::string bytes, why;
    if (!korvo::ReadInputFile(path, bytes, &why)) {
        error = "Cannot open the picture " + why;
        return std::nullopt;
    }
    auto m = FromSvg(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), why);
    if (!m) error = path + ": " + why;
    return m;
}

bool Metafile::Write(const std::string& path, std::string& error) const {
    const korvo::WriteFileResult written =
        korvo::WriteFileReplacing(path, std::string_view(m_svg.constData(), static_cast<std::size_t>(m_svg.size())));
    if (!written) {
        error = "Cannot write the picture " + path + ": " + written.message;
        return false;
    }
    return true;
}

bool ImageFromMetafile(const Metafile& metafile, std::unique_ptr<Image>& result, const ScreenMetrics& screen) {
    int width = 0, height = 0;
    MetafilePixelSize(metafile.Frame(), screen, width, height);
    if (width < 1 || height < 1) return false;
    QSvgRenderer renderer(metafile.Svg());
    if (!renderer.isValid()) return false;
    QImage bitmap(width, height, QImage::Format_RGB32);   // blue, green, red, unused per pixel
    if (bitmap.isNull()) return false;
    // A new QImage holds undefined pixels, and the SVG need not cover them all.
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    // Format_RGB32 is a 32-bit word, so its bytes run blue, green, red only on little-endian
    // machines. Others convert to three swapped bytes, which is why the depth is read afterwards:
    // 32 or 24.
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) bitmap = bitmap.convertToFormat(QImage::Format_RGB888).rgbSwapped();
    const int bitsPerPixel = bitmap.depth();
    return ImageFromBitmapBits(bitmap.constBits(), width, height, static_cast<std::size_t>(bitmap.bytesPerLine()),
                               bitsPerPixel, false, result);
}
