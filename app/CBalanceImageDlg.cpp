/*
 * Balances the brightness, contrast and gamma of one image while keeping a copy from before the
 * first change. Apply hands that copy to the image's processor with the current values, for a
 * rectangle, the whole image or a layer polygon, and Cancel writes the copy back over the image.
 * Histogram equalisation and the measuring step of AutoBalance work on the live image instead. The
 * document supplies the selection, the polygon and the views to redraw, and may be null.
 */
#include "app/CBalanceImageDlg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/CKorvoDoc.h"
#include "app/LayerRegion.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "images/ImageFunc.h"
#include "platform/Format.h"

CBalanceImageDlg::CBalanceImageDlg(Image* image, CKorvoDoc* doc) : m_pImage(image), m_process(image), m_pDoc(doc) {
    if (m_pImage) CImageLoader::CopyImage(m_pCopy, m_pImage);
}

// The values are unsigned, so only the upper limit needs a test: a negative number converted on
// the way in arrives as a huge one and is refused.
std::string CBalanceImageDlg::CheckTyped(int which, unsigned value) {
    switch (which) {
    case 0: return value > kMaxBrightness ? "Please enter a brightness between 0 and 100." : "";
    case 1: return value > kMaxContrast ? "Please enter a contrast between 0 and 200." : "";
    case 2: return value > kMaxGamma ? "Please enter a gamma between 0 and 100." : "";
    default: return {};
    }
}

std::string CBalanceImageDlg::Validate() const {
    const unsigned values[3] = {m_nBrightness, m_nContrast, m_nGamma};
    // The array order must match the case numbers in CheckTyped. The first complaint wins, so a
    // bad brightness hides a bad contrast.
    for (int k = 0; k < 3; ++k)
        if (std::string complaint = CheckTyped(k, values[k]); !complaint.empty()) return complaint;
    return {};
}

bool CBalanceImageDlg::LayerRegionAvailable() const {
    return m_pDoc && !FirstLayerPolygon(*m_pDoc, m_pDoc->m_currentIndex).empty();
}

void CBalanceImageDlg::UpdateViews() {
    if (m_pDoc) m_pDoc->UpdateAllViews();
}

void CBalanceImageDlg::Apply() {
    if (!m_pImage || !m_pCopy) return;
    const int b = static_cast<int>(m_nBrightness), c = static_cast<int>(m_nContrast), g = static_cast<int>(m_nGamma);
    switch (m_nApplyTo) {
    case kSelectedRectangle: {
        if (!m_pDoc) break;
        const DocRect& r = m_pDoc->m_selectRect;
        m_process.AdjustBalanceRect(m_pCopy.get(), b, c, g, r.left, r.top, r.right, r.bottom);
        break;
    }
    case kEntireImage:
        m_process.AdjustBalance(m_pCopy.get(), b, c, g);
        break;
    case kLayerRegion: {
        if (!m_pDoc) break;
        const std::vector<double> polygon = FirstLayerPolygon(*m_pDoc, m_pDoc->m_currentIndex);
        // The polygon is a flat list of coordinate pairs, so 8 doubles make 4 points.
        m_process.AdjustBalanceInPolygon(m_pCopy.get(), b, c, g, static_cast<int>(polygon.size() / 2), polygon.data());
        break;
    }
    default:
        break;
    }
    UpdateViews();
}

void CBalanceImageDlg::EqualizeHistogram() {
    if (!m_pImage) return;
    ImageFunc f;
    if (m_nApplyTo == kSelectedRectangle && m_pDoc) {
        // The rectangle cut to the image, so a selection reaching past it still equalises.
        DocRect r = m_pDoc->m_selectRect;
        // Sorting the edges first lets a selection dragged backwards work: left 50 and right -10
        // on an image 40 wide become 0 and 40.
        const int left = std::max(std::min(r.left, r.right), 0), top = std::max(std::min(r.top, r.bottom), 0);
        const int right = std::min(std::max(r.left, r.right), m_pImage->GetWidth());
        const int bottom = std::min(std::max(r.top, r.bottom), m_pImage->GetHeight());
        if (left < right && top < bottom) f.HistogramEqualizationRect(m_pImage, 0.0f, 0.0f, 1.0f, 1.0f, left, top, right, bottom);
    } else {
        f.HistogramEqualization(m_pImage, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    UpdateViews();
}

void CBalanceImageDlg::AutoBalance() {
    if (!m_pImage) return;
    ImageFunc f;
    unsigned b = m_nBrightness, c = m_nContrast, g = m_nGamma;
    if (f.AutoBalance(m_pImage, b, c, g) == 1) {
        // Kept as found even past the typing ranges (a dim image asks for a contrast far
        // above 200): capped, they would give another image than the same balance at load.
        m_nBrightness = b;
        m_nContrast = c;
        m_nGamma = g;
    }
    // Runs even when no balance was found, then with the values already set.
    Apply();
}

void CBalanceImageDlg::ApplyToAll() {
    if (!m_pDoc) return;
    for (int k = 0; k < m_pDoc->GetEntryCount(); ++k) {
        CImageEntry* entry = m_pDoc->GetEntry(k);
        // The dialog's own image is left to Apply, which works from the copy; the others have none
        // here and serve as their own source.
        if (!entry || !entry->m_pImage || entry->m_pImage.get() == m_pImage) continue;
        CProcessImage process(entry->m_pImage.get());
        process.AdjustBalance(entry->m_pImage.get(), static_cast<int>(m_nBrightness), static_cast<int>(m_nContrast),
                              static_cast<int>(m_nGamma));
        entry->m_bImageChanged = true;
    }
    m_pDoc->SetModifiedFlag();
    UpdateViews();
}

void CBalanceImageDlg::Cancel() {
    // Equal sizes keep the memcpy inside both buffers. Only this image is restored, not those
    // changed by ApplyToAll.
    if (m_pImage && m_pCopy && m_pCopy->GetBufferSize() == m_pImage->GetBufferSize() && m_pCopy->GetBuffer() &&
        m_pImage->GetBuffer())
        std::memcpy(m_pImage->GetBuffer(), m_pCopy->GetBuffer(), m_pCopy->GetBufferSize());
    UpdateViews();
}
