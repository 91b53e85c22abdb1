/*
 * Reads and writes the record of a cell that carries data only. Read takes the common head through
 * ReadCellRecordHead, then the optional keywords in a fixed order, with token holding the next
 * word not yet used. Write puts the fields out in that same order, so that Read can take them
 * back.
 */
#include "engine/elements/CellPE2D.h"

#include <cmath>

#include "engine/elements/CellRecordHead.h"
#include "engine/elements/IdLines.h"
#include "engine/elements/SMaterial.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "platform/Format.h"

CellPE2D::CellPE2D()
{
    m_ElementType = kTypeCode;
    m_ControlType = 3;
}

bool CellPE2D::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    if (!ReadCellRecordHead(in, "CellPE2D", m_MaterialName, m_ControlName, m_Color, m_CellType, m_Thickness,
                            m_GrowthRate))
        return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);

    in.NextWord(token);
    if (token == "InitialArea") {
        // Whole numbers here; a fraction from another writer is dropped rather than read as
        // the next keyword.
        double initialArea = 0.0;
        if (!in.ReadDouble(initialArea, "the InitialArea value")) return false;
        // The field holds a whole number of the int range: beyond it the value was stored with
        // its sign turned (3e9 was saved as -2147483648).
        if (!(std::abs(initialArea) < 2147483648.0)) {
            in.Fail("the InitialArea " + korvo::Format("%g", initialArea) + " of CellPE2D " + std::to_string(m_ID) +
                    " is beyond the whole numbers it holds (up to 2147483647)");
            return false;
        }
        // The negated comparison above also turns away a NaN, so the value fits an int here; 12.7
        // becomes 12.
        m_InitialArea = static_cast<int>(std::trunc(initialArea));
        in.NextWord(token);
    }
    // A keyword that is absent leaves its field as it was and token unchanged for the next test.
    // One out of order, such as Area after Age, is not taken here and stays in token.
    ReadKeyedDouble(in, token, "Area", m_Area);
    ReadKeyedDouble(in, token, "Age", m_Age);
    if (token == "Edges") {
        if (!ReadContinuedIds(in, m_Edges, "an edge id of CellPE2D " + std::to_string(m_ID))) return false;
        in.NextWord(token);
    }
    // On success token holds the first word after the record, for the caller to go on with.
    return !in.Failed();
}

void CellPE2D::Write(std::ostream& out)
{
    out << m_ID << '\t' << ElementTypeName(m_ElementType) << '\t';
    out << m_MaterialName << '\t' << m_ControlName << "\t(" << m_Color[0] << ','
        << m_Color[1] << ',' << m_Color[2] << ")\t" << m_CellType << '\t';
    PutExactDouble(out, m_Thickness);
    out << '\t';
    PutExactDouble(out, m_GrowthRate);
    out << "\tInitialArea\t";
    PutExactDouble(out, m_InitialArea);
    out << "\tArea\t";
    PutDouble(out, m_Area);
    out << "\tAge\t";
    PutExactDouble(out, m_Age);
    out << "\n\tEdges";
    WriteContinuedIds(out, m_Edges);
    out << '\n';
}
