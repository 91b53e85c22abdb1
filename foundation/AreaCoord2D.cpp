/*
 * Converts a point between its position and its coordinates in a triangle. ComputeCoordinates
 * solves for s and t, which must be solved or read before SetPositionFrom rebuilds x and y from
 * them. Write and Read carry no position.
 */
#include "foundation/AreaCoord2D.h"

#include "platform/matrixT.h"

#include <cstdlib>

std::ostream& AreaCoord2D::Write(std::ostream& out) const {
    out << iden << "\t" << s << "\t" << t << "\t" << m_vertex0 << "\t" << m_vertex1 << "\t" << m_vertex2 << "\n";
    return out;
}

int AreaCoord2D::Read(std::istream& in, std::string& token) {
    if (token.rfind("##", 0) == 0) return 1;
    if (in.eof()) return 1;
    iden = std::atoi(token.c_str());
    in >> s >> t >> m_vertex0 >> m_vertex1 >> m_vertex2;
    std::getline(in, token);
    return 1;
}

bool AreaCoord2D::IsInside() const {
    // The -1 and -10 markers fail the first test, so an unsolved point counts as outside.
    return s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0 && s + t >= 0.0 && s + t <= 1.0;
}

void AreaCoord2D::SetPositionFrom(const ZPoint& p0, const ZPoint& p1, const ZPoint& p2) {
    const double x0 = p0.x, y0 = p0.y;
    x = static_cast<float>(x0 + s * (double(p1.x) - x0) + t * (double(p2.x) - x0));
    y = static_cast<float>(y0 + s * (double(p1.y) - y0) + t * (double(p2.y) - y0));
}

void AreaCoord2D::ComputeCoordinates(ZPoint p0, ZPoint p1, ZPoint p2) {
    const double e1x = double(p1.x) - p0.x, e1y = double(p1.y) - p0.y;
    const double e2x = double(p2.x) - p0.x, e2y = double(p2.y) - p0.y;
    matrixT<double> m(2, 2);
    m(0, 0) = e1x;
    m(0, 1) = e2x;
    m(1, 0) = e1y;
    m(1, 1) = e2y;
    if (m.Det() == 0.0) {
        s = t = -10.0;
        return;
    }
    matrixT<double> rhs(2, 1);
    // With edges (4, 0) and (0, 2), an offset of (1, 1) gives s = 0.25 and t = 0.5.
    rhs(0, 0) = double(x) - p0.x;
    rhs(1, 0) = double(y) - p0.y;
    const matrixT<double> st = m.Solve(rhs);
    s = st(0, 0);
    t = st(1, 0);
}
