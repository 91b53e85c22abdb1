#include <cmath>

#include "engine/elements/Cell2D.h"

// The edges a lamellipod of the cell can take: radial edges at the cell's corners, chosen by
// direction or at random.

int Cell2D::GetEdgeInDirection(const Vector2& direction) const
{
    return ChooseRadialEdgeAlongDirection(direction, true, false, false);
}

bool Cell2D::GetRadialDirection(Vector2& direction)
{
    Vector2 offset;
    if (!GetNearestBoundaryCellOffset(offset)) return false;
    const double length = std::hypot(offset.x, offset.y);
    if (!(length > 0.0)) return false;
    direction = Vector2(offset.x / length, offset.y / length);
    return true;
}

int Cell2D::GetRandomEdge() const { return ChooseRandomRadialEdge(); }
