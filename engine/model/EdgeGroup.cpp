/*
 * Saves and restores one fitted edge as tab- and space-separated text. Write and Read must keep
 * the same field order, since the numbers carry no names of their own. Read expects the id to have
 * been consumed already and passed in.
 */
#include "engine/model/EdgeGroup.h"

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"

void EdgeGroup::Write(std::ostream& out) const
{
    RecordOut r(out);
    r << m_ID << '\t' << m_U1 << ' ' << m_U2 << '\t' << m_I1 << ' ' << m_I2;
    r << "\tMid " << m_Mid.x << ' ' << m_Mid.y;
    if (m_Circle)
        r << "\tCircle " << m_CircleRadius << ' ' << m_CircleCentre.x << ' ' << m_CircleCentre.y;
    else
        r << "\tLine " << m_LineDirection.x << ' ' << m_LineDirection.y << ' ' << m_LineOrigin.x << ' '
          << m_LineOrigin.y;
    // A zero residual is left out, and reading such a record leaves the member as it was.
    if (m_PressureResid != Vector2()) r << "\tPressureResid " << m_PressureResid.x << ' ' << m_PressureResid.y;
    r << '\n';
}

bool EdgeGroup::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    in.ReadUInt(m_U1, "the first edge-group value");
    in.ReadUInt(m_U2, "the second edge-group value");
    in.ReadInt(m_I1, "the third edge-group value");
    in.ReadInt(m_I2, "the fourth edge-group value");
    std::string word;
    in.ReadWord(word, "the Mid key");
    in.ReadDouble(m_Mid.x, "Mid x");
    in.ReadDouble(m_Mid.y, "Mid y");
    in.ReadWord(word, "Circle or Line");
    // The word decides how many numbers follow, three for a circle or four for a line, with the
    // direction before the origin.
    if (word == "Circle") {
        m_Circle = true;
        in.ReadDouble(m_CircleRadius, "the circle radius");
        in.ReadDouble(m_CircleCentre.x, "the circle centre x");
        in.ReadDouble(m_CircleCentre.y, "the circle centre y");
    } else {
        m_Circle = false;
        in.ReadDouble(m_LineDirection.x, "the line direction x");
        in.ReadDouble(m_LineDirection.y, "the line direction y");
        in.ReadDouble(m_LineOrigin.x, "the line origin x");
        in.ReadDouble(m_LineOrigin.y, "the line origin y");
    }
    // The residual is optional, so one word must be read ahead to detect it. If it is another
    // word, that word stays in token for the caller; otherwise the two values are read and token
    // moves on to the word after them.
    in.NextWord(token);
    if (token == "PressureResid") {
        in.ReadDouble(m_PressureResid.x, "the pressure residual x");
        in.ReadDouble(m_PressureResid.y, "the pressure residual y");
        in.NextWord(token);
    }
    return !in.Failed();
}
