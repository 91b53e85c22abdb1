#pragma once

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "images/Image.h"
#include "images/MetafileImage.h"

class QPainter;

// A recorded vector picture: whatever was painted on a frame of a given size in millimetres,
// kept as SVG written by Qt's SVG generator (QSvgGenerator). It plays the part of an enhanced
// metafile: copied, saved as a ".svg" file and rendered into an image at the screen's
// resolution.
class Metafile {
public:
    // Records `draw` on a frame of widthMm x heightMm; the painter's coordinates are pixels at
    // `dotsPerInch` with (0, 0) at the top-left corner of the frame.
    static Metafile Record(double widthMm, double heightMm, double dotsPerInch,
                           const std::function<void(QPainter&)>& draw);
    // A metafile from SVG text: the frame from the root element's width and height (mm, cm,
    // in, pt, pc or px at 96 per inch; plain numbers are px). Nullopt, with `error` naming
    // what is wrong, when the text is no SVG or has no positive size.
    static std::optional<Metafile> FromSvg(const QByteArray& svg, std::string& error);
    // Reads a ".svg" file; nullopt with `error` naming the file when it cannot be read or used.
    static std::optional<Metafile> Read(const std::string& path, std::string& error);
    // Writes the SVG to a temporary file beside `path` and renames it over `path`; false, with
    // `error`, when that fails (an existing file is then kept).
    bool Write(const std::string& path, std::string& error) const;

    const QByteArray& Svg() const { return m_svg; }
    const MetafileFrame& Frame() const { return m_frame; }   // hundredths of a millimetre

private:
    QByteArray m_svg;
    MetafileFrame m_frame;
};

// Renders the metafile at the screen's resolution (its frame converted by MetafilePixelSize)
// onto a white bitmap and stores the result as a new ImageRGB8 (file format TIFF) in
// `result`. False, with `result` untouched, when the SVG cannot be parsed, the frame has no
// pixels or the image cannot be allocated. The metafile stays with the caller.
bool ImageFromMetafile(const Metafile& metafile, std::unique_ptr<Image>& result, const ScreenMetrics& screen = {});
