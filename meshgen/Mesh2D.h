#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Vector2.h"

// One triangle read back from the mesher: its three vertex numbers (1-based positions in the
// vertex list) and its own number.
class NTri {
public:
    virtual ~NTri() = default;
    int m_Node1 = 0, m_Node2 = 0, m_Node3 = 0;
    int m_Number = 0;
};

// The exchange with the outside triangle mesher: an outline (boundary polygon, interior
// points that must become vertices, hole polygons) goes out as "temp.poly" in a folder, the
// mesher runs on it, and the vertices and triangles come back from "temp.1.node" and
// "temp.1.ele" beside it.
class Mesh2D {
public:
    using Points = std::vector<Vector2>;
    using Holes = std::vector<Points>;

    // How the mesher is started: the program's path, and a cancel asked while it runs.
    struct Mesher {
        std::string program;
        std::function<bool()> cancelled;
    };

    virtual ~Mesh2D() = default;

    // The whole exchange. The lists are emptied first. True when the mesher ran, ended well
    // and both files were read in full; otherwise false with LastError saying why (an empty
    // boundary, or a hole that encloses no area, runs nothing). Old "temp.1.node" and
    // "temp.1.ele" are deleted before the run, so a failed run never hands back an earlier mesh.
    bool Triangulate(const std::string& folder, const Points& boundary, const Points& interior, const Holes& holes,
                     double maxArea, double minAngle, Points& vertices, std::vector<NTri>& triangles,
                     const Mesher& mesher);

    // The mesher's switches: "-a%fq%fP".
    static std::string Switches(double maxArea, double minAngle);
    // The poly file's text.
    static std::string PolyText(const Points& boundary, const Points& interior, const Holes& holes);
    bool WritePolyFile(const std::string& path, const Points& boundary, const Points& interior, const Holes& holes);
    // Replace the list's content by the file's records; false (LastError naming the file and
    // line) when the file cannot be opened, holds fewer records than its header announces,
    // or holds a field that is not a number (a count or number beyond int included). The node
    // file must be a plane one (dimension 2) with its vertices numbered 1, 2, 3 ... at finite
    // points; no triangle may name a vertex twice.
    bool ReadNodeFile(const std::string& path, Points& vertices);
    bool ReadEleFile(const std::string& path, std::vector<NTri>& triangles);

    // i + 1 when i < n, else 1: the closing of a polygon.
    static int NextVertex(int i, int n) { return i < n ? i + 1 : 1; }
    // The mean of the x and of the y values (0, 0 for no point).
    static void GetMeanPoint(const Points& points, double& x, double& y);
    // The point that marks a hole for the mesher, checked to lie strictly inside the hole as
    // the poly file writes both (six significant digits): the corners' mean when it does, else
    // a point well inside found along a level line. False for a hole that encloses no area.
    static bool HolePoint(const Points& hole, Vector2& point);

    const std::string& LastError() const { return m_LastError; }

private:
    std::string m_LastError;
};
