#pragma once

#include <string>
#include <vector>

#include "engine/elements/ElementControl.h"

// Control of the contacts (type code 9): its n groups of contacts and, per unordered pair of
// groups (self-pairs included), whether the two groups are tested against each other and two
// friction values: the first is the viscous coefficient, the second the friction factor of the
// friction condition that a point contact of the pair gets in 3D. The three per-pair tables
// hold n (n + 1) / 2 entries in row-major upper-triangle order (0,0), (0,1), ..., (n-1,n-1);
// (i, j) and (j, i) are the same entry.
//
// Record: the name, then each group name after a tab (with a further tab between two names),
// then "\n\t\t" and one line per row j of the table: "\t\t" for each column left of the
// diagonal, "(flag, first, second)\t" for each entry from the diagonal on, "\n" after the row.
class ECContact : public ElementControl {
public:
    ECContact();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;

    // The entry of the two groups. A name that is not among the groups (or a table shorter than
    // the groups need) has no entry: the pair is inactive and both values are 0.
    bool IsPairActive(const std::string& groupA, const std::string& groupB) const;
    double GetPairFriction1(const std::string& groupA, const std::string& groupB) const;
    double GetPairFriction2(const std::string& groupA, const std::string& groupB) const;

    std::vector<bool> m_ActiveFlags;
    std::vector<double> m_Friction1;   // viscous coefficient of the pair's friction condition
    std::vector<double> m_Friction2;   // friction factor of the pair's friction condition
    std::vector<std::string> m_GroupNames;

private:
    int PairIndex(const std::string& groupA, const std::string& groupB) const;
};
