/*
 * Reads, writes and looks up the contact settings of pairs of groups. The names on the first line
 * fix how many pairs follow, and each pair adds one entry to three parallel tables. Read and Write
 * walk the upper triangle in the same row order, and the three getters share PairIndex, so one
 * index is valid for all of the tables.
 */
#include "engine/elements/ECContact.h"

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"

ECContact::ECContact() { m_Type = 9; }

bool ECContact::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Type = 9;
    m_Name = name;
    // Names and pair entries are appended, so reading relies on the control starting with empty
    // lists; otherwise the packed indices would not match the names.
    for (std::string& group : controlrecord::SplitWords(in.RestOfLine())) m_GroupNames.push_back(std::move(group));
    // Each pair is at least "(0,0,0)".
    if (!controlrecord::TableFits(in, m_Name, m_GroupNames.size(), "groups", 7)) return false;
    const std::int64_t cells = controlrecord::PackedSize(static_cast<std::int64_t>(m_GroupNames.size()));
    for (std::int64_t k = 0; k < cells; ++k) {
        char c = 0;
        int flag = 0;
        double first = 0.0, second = 0.0;
        in.ReadChar(c, "'(' of a group pair of an ECContact control");
        in.ReadInt(flag, "the contact flag of a group pair of an ECContact control");
        in.ReadChar(c, "',' of a group pair of an ECContact control");
        in.ReadDouble(first, "the first friction value of a group pair of an ECContact control");
        in.ReadChar(c, "',' of a group pair of an ECContact control");
        in.ReadDouble(second, "the second friction value of a group pair of an ECContact control");
        if (!in.ReadChar(c, "')' of a group pair of an ECContact control")) return false;
        // The three tables grow together, and only after the closing character has been read, so
        // they stay equally long when a pair breaks off. A flag other than 0 counts as active and
        // is written back as 1.
        m_ActiveFlags.push_back(flag != 0);
        m_Friction1.push_back(first);
        m_Friction2.push_back(second);
    }
    in.NextWord(token);
    return !in.Failed();
}

void ECContact::Write(std::ostream& out)
{
    out << m_Name;
    const std::size_t n = m_GroupNames.size();
    for (std::size_t g = 0; g < n; ++g) {
        out << '\t' << m_GroupNames[g];
        if (g + 1 < n) out << '\t';
    }
    out << "\n\t\t";
    // Runs through the packed tables while j and k run through the full square. With 3 groups, row
    // 0 writes entries 0 to 2, row 1 entries 3 and 4, and row 2 entry 5.
    std::size_t entry = 0;
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = 0; k < n; ++k) {
            // Cells left of the diagonal only get tabs and do not advance entry, since their pair
            // was written in an earlier row.
            if (k < j) {
                out << "\t\t";
                continue;
            }
            // An entry missing from a table is written as 0, so the record still has the n (n + 1)
            // / 2 pairs that Read counts on.
            const bool flag = entry < m_ActiveFlags.size() && m_ActiveFlags[entry];
            out << '(' << (flag ? 1 : 0) << ", ";
            PutDouble(out, entry < m_Friction1.size() ? m_Friction1[entry] : 0.0);
            out << ", ";
            PutDouble(out, entry < m_Friction2.size() ? m_Friction2[entry] : 0.0);
            out << ")\t";
            ++entry;
        }
        out << '\n';
    }
}

// Gives the place of the pair in all three tables, negative for a name that is not listed. Each
// getter also checks the upper bound against its own table.
int ECContact::PairIndex(const std::string& groupA, const std::string& groupB) const
{
    return controlrecord::PackedIndexOf(m_GroupNames, groupA, groupB);
}

bool ECContact::IsPairActive(const std::string& groupA, const std::string& groupB) const
{
    const int k = PairIndex(groupA, groupB);
    return k >= 0 && static_cast<std::size_t>(k) < m_ActiveFlags.size() && m_ActiveFlags[static_cast<std::size_t>(k)];
}

double ECContact::GetPairFriction1(const std::string& groupA, const std::string& groupB) const
{
    const int k = PairIndex(groupA, groupB);
    return k >= 0 && static_cast<std::size_t>(k) < m_Friction1.size() ? m_Friction1[static_cast<std::size_t>(k)] : 0.0;
}

double ECContact::GetPairFriction2(const std::string& groupA, const std::string& groupB) const
{
    const int k = PairIndex(groupA, groupB);
    return k >= 0 && static_cast<std::size_t>(k) < m_Friction2.size() ? m_Friction2[static_cast<std::size_t>(k)] : 0.0;
}
