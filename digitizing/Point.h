#pragma once

// A tracked point, passed to and returned by the tracker by value: where the digitised point
// `m_id` lies in the physical coordinates of the image it refers to, and how well it matched.
class Point {
public:
    double m_x = 0.0;
    double m_y = 0.0;
    int m_id = 0;            // id of the digitised point it stands for
    double m_value = -1.0;   // correlation score of the last tracking, -1.0 until tracked

    Point() = default;
    Point(int id, double x, double y, double value) : m_x(x), m_y(y), m_id(id), m_value(value) {}
    Point(const Point&) = default;
    Point& operator=(const Point&) = default;
    virtual ~Point() = default;
};
