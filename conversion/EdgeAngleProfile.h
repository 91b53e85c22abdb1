#pragma once

#include <map>
#include <vector>

class CMekonData;

// The mean edge value of a two-dimensional cell model as a function of the angle, in whole
// degrees from an axis, at which each edge's midpoint is seen from a centre: one profile for
// the edges on the outside of the tissue (Desc 10000003), one for the edges of the large cell
// (Desc 10000002) and one for every other edge (whose value is Special1 / Special1Divisor).
class EdgeAngleProfile {
public:
    static constexpr int kOutsideDesc = 10000003;
    static constexpr int kLargeCellDesc = 10000002;

    std::map<int, double> m_outside, m_largeCell, m_inner;
    double m_centreX = 0.0, m_centreY = 0.0;

    // Fills the three maps; the angle's sign is that of the turn from the axis. 1.
    int Build(const CMekonData* model, double axisX, double axisY, double centreX, double centreY);

    // The value at the key nearest to the angle (the smaller key on a tie); 0 for an empty map.
    double NearestOutside(int angle) const { return Nearest(m_outside, angle); }
    double NearestLargeCell(int angle) const { return Nearest(m_largeCell, angle); }
    double NearestInner(int angle) const { return Nearest(m_inner, angle); }
    static double Nearest(const std::map<int, double>& map, int angle);
};

// What a comparison found: the ratio of the root mean square difference to the root mean
// square of the reference values, over `compared` values. With nothing compared there is no
// ratio (`compared` is 0 and `ratio` is not a number).
struct EdgeAngleComparison {
    double ratio = 0.0;
    long long compared = 0;
};

// How far each model departs from mirror symmetry about the axis through its node centroid:
// every negative angle's value against the value nearest to its mirror angle.
EdgeAngleComparison CompareLeftRight(const std::vector<const CMekonData*>& models, double axisX, double axisY);

// How far the models of the second series depart from those of the first, model i against
// model i, both seen from the node centroid of the first. The second series must hold at
// least as many models as the first (the caller refuses a shorter one).
EdgeAngleComparison CompareMesh1Mesh2(const std::vector<const CMekonData*>& first,
                                      const std::vector<const CMekonData*>& second, double axisX, double axisY);
