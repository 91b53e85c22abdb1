#pragma once

// What two geometric components have in common.
enum class IntersectionType {
    Empty,     // nothing (also for a line with a zero direction)
    Point,     // one point: Point[0]
    Segment,   // a stretch of both: Point[0] to Point[1]
    Line       // two lines that coincide
};
