#include "app/ModelDisplayDialogs.h"

#include "app/CDrawMekon2DOptions.h"

CMekonDispVectorsDlg::CMekonDispVectorsDlg(CDrawMekon2DOptions* options) : m_options(options)
{
    if (!options) return;
    m_ShowDisplacement = options->m_drawDisplacementVectors ? 1 : 0;
    m_ShowSpecial1 = options->m_drawSpecial1Vectors ? 1 : 0;
    m_ShowSpecial2 = options->m_drawSpecial2Vectors ? 1 : 0;
    m_ShowSpecial3 = options->m_drawSpecial3Vectors ? 1 : 0;
    m_ShowComponents = options->m_VectorComponents ? 1 : 0;
    m_ScaleFactor = static_cast<float>(options->m_VectorScale);
    m_Cutoff = options->m_VectorMinMagnitude;
    m_ShiftX = static_cast<float>(options->m_VectorOffsetX);
    m_ShiftY = static_cast<float>(options->m_VectorOffsetY);
    m_LineWidth = options->m_vectorLineThickness < 0 ? 0u : static_cast<unsigned>(options->m_vectorLineThickness);
    m_LineColour = options->m_ArrowLineColour;
    m_HeadRadius = options->m_ArrowHeadSize < 0 ? 0u : static_cast<unsigned>(options->m_ArrowHeadSize);
    m_HeadColour = options->m_ArrowHeadColour;
}

void CMekonDispVectorsDlg::ApplySettings() const
{
    if (!m_options) return;
    m_options->m_drawDisplacementVectors = m_ShowDisplacement != 0;
    m_options->m_drawSpecial1Vectors = m_ShowSpecial1 != 0;
    m_options->m_drawSpecial2Vectors = m_ShowSpecial2 != 0;
    m_options->m_drawSpecial3Vectors = m_ShowSpecial3 != 0;
    m_options->m_VectorComponents = m_ShowComponents != 0;
    m_options->m_VectorScale = static_cast<double>(m_ScaleFactor);
    m_options->m_VectorMinMagnitude = m_Cutoff;
    m_options->m_VectorOffsetX = static_cast<double>(m_ShiftX);
    m_options->m_VectorOffsetY = static_cast<double>(m_ShiftY);
    m_options->m_vectorLineThickness = static_cast<int>(m_LineWidth);
    m_options->m_ArrowLineColour = m_LineColour;
    m_options->m_ArrowHeadSize = static_cast<int>(m_HeadRadius);
    m_options->m_ArrowHeadColour = m_HeadColour;
}

void CMekonDispVectorsDlg::Update() const
{
    ApplySettings();
    if (m_refresh) m_refresh();
}
