#include "engine/model/CSEdge2DA.h"

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"

CSEdge2DA::~CSEdge2DA()
{
    if (m_AssocTrussID != kUnset && m_pOwner) m_pOwner->DeleteElement(static_cast<int>(m_AssocTrussID));
}

double CSEdge2DA::GetLength() const
{
    const Node* a = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
    const Node* b = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
    if (!a || !b) return 0.0;
    return (b->GetXY() - a->GetXY()).Length();
}

void CSEdge2DA::Write(std::ostream& out)
{
    out << m_ID << "\tEdge2D\t";
    if (m_pOwner && m_pOwner->m_Dimension == 1) {
        out << m_Node1 << '\t' << m_Node2 << '\t' << m_Cell1 << '\t' << m_Cell2 << '\t';
        out << "Age ";
        PutDouble(out, m_Age);
        out << "\tColor (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2]
            << ")\tOrientation " << m_Orientation;
        if (m_Periodic >= 0) out << "\tPeriodic\t" << m_Periodic;
        if (m_AssocTrussID != kUnset) out << "\tAssocTrussID\t" << m_AssocTrussID;
        if (m_GroupID == kUnset) m_GroupID = static_cast<unsigned>(m_ID);
        out << " GroupID " << m_GroupID;
        if (m_GCLength != 0.0) out << " GCLength " << m_GCLength;
        if (m_TonusAdjustFactor != 1.0) out << "\tTonusAdjustFactor\t" << m_TonusAdjustFactor;
        if (m_Special1 != 0.0) out << "\tSpecial1\t" << m_Special1;
        if (m_Special2 != 0.0) out << "\tSpecial2\t" << m_Special2;
        if (m_Special3 != 0.0) out << "\tSpecial3\t" << m_Special3;
        if (m_Special1Divisor != 1.0) out << "\tSpecial1Divisor\t" << m_Special1Divisor;
        if (m_Desc != -1) out << "\tDesc\t" << m_Desc;
        if (m_Lamellipod) {
            out << "\n\tLamellipod\t" << m_LamellipodAge << '\t' << m_LamellipodSourceType << '\t'
                << m_LamellipodSourceCell;
            if (m_Strength > 0.0) out << "\tStrength " << m_Strength;
        }
        if (!m_ShapeNodes.empty()) {
            out << "\n\tShapeNodes";
            for (const Vector2& p : m_ShapeNodes) {
                out << ' ';
                PutDouble(out, p.x);
                out << ' ';
                PutDouble(out, p.y);
            }
        }
    }
    out << '\n';
}

bool CSEdge2DA::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    if (m_pOwner && m_pOwner->m_Dimension == 1) {
        line.ReadUInt(m_Node1, "the first node id");
        line.ReadUInt(m_Node2, "the second node id");
        line.ReadInt(m_Cell1, "the first cell id");
        line.ReadInt(m_Cell2, "the second cell id");
    } else {
        MessageLog::Instance()->Write("error CSEdge2DA::ReadCSEdge2DA not defined for current dimension");
    }
    std::string_view key;
    while (line.NextWord(key)) {
        if (key == "Age") {
            line.ReadDouble(m_Age, "the Age value");
        } else if (key == "Color") {
            char c;
            line.ReadChar(c, "'(' after Color");
            line.ReadInt(m_Color[0], "the red value");
            line.ReadChar(c, "','");
            line.ReadInt(m_Color[1], "the green value");
            line.ReadChar(c, "','");
            line.ReadInt(m_Color[2], "the blue value");
            line.ReadChar(c, "')'");
        } else if (key == "Orientation") {
            line.ReadInt(m_Orientation, "the Orientation value");
        } else if (key == "Periodic") {
            line.ReadInt(m_Periodic, "the Periodic edge id");
        } else if (key == "AssocTrussID") {
            line.ReadUInt(m_AssocTrussID, "the AssocTrussID value");
        } else if (key == "GroupID") {
            line.ReadUInt(m_GroupID, "the GroupID value");
        } else if (key == "GCLength") {
            line.ReadDouble(m_GCLength, "the GCLength value");
        } else if (key == "TonusAdjustFactor") {
            line.ReadDouble(m_TonusAdjustFactor, "the TonusAdjustFactor value");
        } else if (key == "Special1") {
            line.ReadDouble(m_Special1, "the Special1 value");
        } else if (key == "Special2") {
            line.ReadDouble(m_Special2, "the Special2 value");
        } else if (key == "Special3") {
            line.ReadDouble(m_Special3, "the Special3 value");
        } else if (key == "Special1Divisor") {
            line.ReadDouble(m_Special1Divisor, "the Special1Divisor value");
        } else if (key == "Desc") {
            line.ReadInt(m_Desc, "the Desc value");
        }
    }
    in.NextWord(token);
    if (token == "Lamellipod") {
        m_Lamellipod = true;
        in.ReadDouble(m_LamellipodAge, "the lamellipod age");
        in.ReadWord(m_LamellipodSourceType, "the lamellipod source type");
        in.ReadUInt(m_LamellipodSourceCell, "the lamellipod source cell");
        in.NextWord(token);
        if (token == "Strength") {
            in.ReadDouble(m_Strength, "the lamellipod Strength");
            in.NextWord(token);
        }
    }
    if (token == "ShapeNodes") {
        LineScanner points(in.RestOfLine(), in, in.LineNumber());
        double x = 0.0, y = 0.0;
        while (points.OptDouble(x, "a shape node x") && points.OptDouble(y, "a shape node y"))
            m_ShapeNodes.emplace_back(x, y);
        in.NextWord(token);
    }
    if (m_GroupID == kUnset) m_GroupID = static_cast<unsigned>(m_ID);
    return !in.Failed();
}
