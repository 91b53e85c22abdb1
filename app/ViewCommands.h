#pragma once

#include <string>

class CKorvoDoc;
class CommandRegistry;

// The document's mode and view commands: what a click selects (the selection kind), what it
// does (the edit operation, the layer point operations among them), the zoom steps and the
// zoom box, the slide show and cropping settings, the camera settings and the home view.
void BindViewModeCommands(CommandRegistry& registry);

namespace ZoomCommands {

// An image of this many pixels along a side is not zoomed further.
inline constexpr double kLargestDrawnSide = 32768.0;
// A model document (no image) is drawn this large at zoom 1.
inline constexpr int kModelDrawWidth = 1000;
inline constexpr int kModelDrawHeight = 800;

// "Zoom In": both factors doubled, unless the current image, zoomed, would reach 32768 pixels
// along a side (false then, nothing changed). Without an image there is no limit.
bool ZoomIn(CKorvoDoc& doc);
// "Zoom Out": both factors halved.
void ZoomOut(CKorvoDoc& doc);
// "Original Size": both factors 1.
void OriginalSize(CKorvoDoc& doc);
// "Zoom Previous": the current and the previous factors swap.
void ZoomPrevious(CKorvoDoc& doc);
// "Zoom": the zoom dialog on both factors; true when its factors went into use.
bool ZoomDialog(CKorvoDoc& doc);

// The zoom as the zoom box shows it: the horizontal factor in per cent, "%.0f%%" ("150%").
std::string ZoomText(double zoomX);
// A text typed into (or chosen in) the zoom box: its leading number in per cent becomes both
// factors (CKorvoDoc::SetZoom). A text that reads as 0, as a negative number or as no number
// is refused: the zoom stays. Either way `shown` is what the box shows afterwards (the new
// zoom, or the old one after a refusal). True when the zoom was set.
bool ApplyZoomText(CKorvoDoc& doc, const std::string& typed, std::string& shown);

}  // namespace ZoomCommands
