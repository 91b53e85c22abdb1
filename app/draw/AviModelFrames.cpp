// The model movie of CAviCreator lives with the drawing layer: its frames are painted by the
// model drawing, which needs QPainter, while the rest of the movie writer does not.

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "app/draw/CDrawMekon2D.h"
#include "engine/model/CMekonData.h"
#include "images/CAviCreator.h"
#include "images/draw/AviFramePainter.h"
#include "platform/Format.h"

// Fits one frame layout to the models' extent, then draws each model into a QImage, copies its
// rows into a packed RGB buffer, paints the title over that buffer and hands it to AddFrame. An
// empty list returns kEmptyList before the movie is opened; later failures return kFailed through
// fail. The drawing options are changed during the run and put back before the method returns.
int CAviCreator::WriteFrames(const std::string& path, const std::vector<CMekonData*>& models,
                             const AviSettings& settings, CDrawMekon2DOptions& drawOptions,
                             const std::vector<std::string>& names) {
    if (models.empty()) return kEmptyList;
    Open(path);
    // Shared exit for failures once the movie is open: the writer is abandoned and the message is
    // kept and logged. It does not touch the drawing options, so a failure after they were changed
    // must call restore first.
    auto fail = [&](const std::string& message) {
        m_writer.Abandon();
        m_bFailed = true;
        m_strError = message;
        Log(message);
        return kFailed;
    };
    for (std::size_t k = 0; k < models.size(); ++k)
        if (!models[k])
            return fail(korvo::Format("Model %d of the AVI movie %s is missing; no movie was written",
                                      static_cast<int>(k), path.c_str()));

    // The extent of the first and the last model: a tissue that grows or moves stays inside.
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    bool first = true;
    // With a single model both entries are the same object, and its box is merged with itself.
    for (CMekonData* model : {models.front(), models.back()}) {
        model->CalculateBoundingBox();
        if (first) {
            xmin = model->m_BoxMinX, xmax = model->m_BoxMaxX, ymin = model->m_BoxMinY, ymax = model->m_BoxMaxY;
            first = false;
        } else {
            xmin = std::min(xmin, model->m_BoxMinX), xmax = std::max(xmax, model->m_BoxMaxX);
            ymin = std::min(ymin, model->m_BoxMinY), ymax = std::max(ymax, model->m_BoxMaxY);
        }
    }
    AviModelLayout layout;
    if (!ModelFrameLayout(xmin, xmax, ymin, ymax, settings.m_nOutputSize, settings.m_bOutputIsHeight != 0, layout))
        return fail(korvo::Format("The models of the AVI movie %s span %g x %g units, which cannot be fitted into "
                                  "%d pixels; no movie was written",
                                  path.c_str(), xmax - xmin, ymax - ymin, settings.m_nOutputSize));

    // The drawing draws in the movie's transform; the caller's view transform comes back after.
    // The frame is fitted to the models' unturned box, so an overlay turn is not drawn into it.
    const double saved[5] = {drawOptions.m_XScale, drawOptions.m_YScale, drawOptions.m_XOffset, drawOptions.m_YOffset,
                             drawOptions.m_Rotation};
    auto restore = [&] {
        drawOptions.m_XScale = saved[0];
        drawOptions.m_YScale = saved[1];
        drawOptions.m_XOffset = saved[2];
        drawOptions.m_YOffset = saved[3];
        drawOptions.m_Rotation = saved[4];
    };
    drawOptions.m_Rotation = 0;
    drawOptions.m_XScale = layout.m_dScale;
    // Model y grows upwards and image rows grow downwards, hence the minus: at scale 2, y = 30
    // lands 20 rows above y = 20.
    drawOptions.m_YScale = -layout.m_dScale;
    drawOptions.m_XOffset = layout.m_dXOffset;
    drawOptions.m_YOffset = layout.m_dYOffset;

    const int w = layout.m_nWidth, h = layout.m_nHeight;
    QImage picture(w, h, QImage::Format_RGB888);
    if (picture.isNull()) {
        restore();
        return fail(korvo::Format("No memory for %d x %d frames of the AVI movie %s; no movie was written", w, h,
                                  path.c_str()));
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * 3 * h);
    AviFrame frame;
    frame.width = w;
    frame.height = h;
    frame.bitCount = 24;
    // Rows are packed here, while QImage pads a row to a multiple of four bytes: a width of 101
    // gives 303 bytes here and 304 there. The picture is therefore copied row by row.
    frame.stride = static_cast<std::size_t>(w) * 3;
    frame.bits = rgb.data();
    const std::string codec = GetCodecName(settings.m_nCodec);
    AviFramePainter titles;
    CDrawMekon2D drawing(&drawOptions);

    for (std::size_t k = 0; k < models.size(); ++k) {
        picture.fill(Qt::white);
        {
            // The painter lives in a block of its own, so that it has finished with the image
            // before the rows are read.
            QPainter painter(&picture);
            drawing.DrawBackground(painter, 0, 0, w, h);
            drawing.Draw(painter, models[k]);
        }
        for (int r = 0; r < h; ++r)
            std::memcpy(rgb.data() + static_cast<std::size_t>(r) * frame.stride, picture.constScanLine(r), frame.stride);
        if (settings.m_bShowTitles) {
            // The fixed title wins when it is switched on; otherwise the model's name is taken by
            // index, and a name list shorter than the model list leaves the remaining frames
            // untitled.
            const std::string title = settings.m_bUseTitleText ? settings.m_strTitle
                                      : k < names.size()       ? names[k]
                                                               : std::string();
            if (!title.empty()) titles.Paint(rgb.data(), w, h, frame.stride, FramePaint(settings, h, 1, &title, nullptr));
        }
        if (!AddFrame(frame, codec, settings.m_nFrameRate, settings.m_nKeyFrameEvery, settings.m_nQuality)) {
            restore();
            return fail(m_strError + "; no movie was written");
        }
    }
    // The options go back before Close, so that a failing Close leaves them restored too.
    restore();
    if (!Close()) return fail(m_strError);
    return kWritten;
}
