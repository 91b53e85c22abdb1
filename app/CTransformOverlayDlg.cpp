/*
 * Changes the model drawing transform in place and ends each button action with a redraw through
 * the optional callback. The shift, scale and rotate steps act at once; the typed fields act in
 * OnUpdate, which resets them to neutral values so a second press changes nothing.
 */
#include "app/CTransformOverlayDlg.h"

#include "digitizing/CDrawMekon2DOptions.h"

void CTransformOverlayDlg::Redraw()
{
    if (m_redraw) m_redraw();
}

void CTransformOverlayDlg::OnUpdate()
{
    m_options->m_XScale *= m_XFactor;
    m_options->m_YScale *= m_YFactor;
    m_options->m_XOffset += m_XShift;
    m_options->m_YOffset += m_YShift;
    m_options->m_Rotation += m_Degrees;
    m_XFactor = m_YFactor = 1.0;
    m_XShift = m_YShift = 0.0;
    m_Degrees = 0.0;
    Redraw();
}

void CTransformOverlayDlg::OnRotate(int sign)
{
    m_options->m_Rotation += sign < 0 ? -kRotateStep : kRotateStep;
    Redraw();
}

void CTransformOverlayDlg::OnShiftX(int sign)
{
    // Dividing by the scale makes one press move the offset by 0.25 at scale 4; a zero scale
    // leaves it alone.
    if (m_options->m_XScale != 0.0) m_options->m_XOffset += sign / m_options->m_XScale;
    Redraw();
}

void CTransformOverlayDlg::OnShiftY(int sign)
{
    if (m_options->m_YScale != 0.0) m_options->m_YOffset += sign / m_options->m_YScale;
    Redraw();
}

void CTransformOverlayDlg::ScaleAxis(double& scale, double& shift, int sign)
{
    // Reciprocal factors keep scale times shift unchanged: 2 and 50 become 2.02 and about 49.5.
    if (sign > 0) {
        scale *= kScaleStep;
        shift /= kScaleStep;
    } else {
        scale /= kScaleStep;
        shift *= kScaleStep;
    }
}

void CTransformOverlayDlg::OnScaleX(int sign)
{
    ScaleAxis(m_options->m_XScale, m_options->m_XOffset, sign);
    if (m_FixedAspectRatio) ScaleAxis(m_options->m_YScale, m_options->m_YOffset, sign);
    Redraw();
}

void CTransformOverlayDlg::OnScaleY(int sign)
{
    ScaleAxis(m_options->m_YScale, m_options->m_YOffset, sign);
    if (m_FixedAspectRatio) ScaleAxis(m_options->m_XScale, m_options->m_XOffset, sign);
    Redraw();
}

void CTransformOverlayDlg::OnXFactorLeft()
{
    if (m_FixedAspectRatio) m_YFactor = m_XFactor;
}

void CTransformOverlayDlg::OnYFactorLeft()
{
    if (m_FixedAspectRatio) m_XFactor = m_YFactor;
}
