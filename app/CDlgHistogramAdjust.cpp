/*
 * Checks the pixel values first, then the chosen area, and returns only the first complaint.
 */
#include "app/CDlgHistogramAdjust.h"

std::string CDlgHistogramAdjust::Validate() const {
    if (m_nLow > 65535 || m_nHigh > 65535 || m_nNew > 65535) return "Pixel values lie between 0 and 65535.";
    if (m_nApplyTo < kSelectedRectangle || m_nApplyTo > kLayerRegion) return "Please choose where to change the pixels.";
    return {};
}
