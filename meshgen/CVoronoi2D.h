#pragma once

#include <cmath>
#include <fstream>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/io/Voronoi2DParameters.h"

class CMekonData;
namespace korvo {
class Progress;
}

// Generates a two-dimensional tissue of polygonal cells as the Voronoi tessellation of
// scattered forming points and writes it, ready to run, into an engine model: Cell2D
// elements with shared nodes, the element control "ECCell1", the material "VI1", run
// controls, output variables and the conditions of a straight or a periodic patch.
//
// Built for one run: construct, call Generate once, destroy. Draws come from a generator of
// its own (the classic 15-bit linear congruential one), so a seed always gives the same tissue
// whatever else in the process draws random numbers.
class CVoronoi2D {
public:
    struct FormingPoint {
        double x = 0.0, y = 0.0;
        int kind = -1;    // 0 interior, 1 exterior
        int index = 0;
    };
    struct PeriodicImage {
        int index = 0, tile = 4, baseIndex = 0;
        double i = 0.0, j = 0.0;
    };
    struct VoronoiVertex {
        double x = 0.0, y = 0.0;
        int index = 0;
    };
    struct VoronoiCell {
        std::vector<VoronoiVertex> vertices;
        std::vector<int> neighbourIds;
        std::vector<int> interiorMarks;
        double x = 0.0, y = 0.0;
        double id = -1.0;
        bool abandoned = false;   // the walk did not close within 14 sides, or had no next neighbour
        std::string why;          // what stopped an abandoned walk
    };
    struct Candidate {
        double x = 0.0, y = 0.0, angle = 0.0;
        int index = 0;
    };
    struct Point {
        double x = 0.0, y = 0.0;
    };

    static constexpr int kInterior = 0;
    static constexpr int kExterior = 1;
    static constexpr int kOutside = 100001;
    static constexpr int kMaxVertices = 15;   // a walk reaching this many vertices is abandoned
    static constexpr int kNone = 999999;

    CVoronoi2D(Voronoi2DParameters parameters, CMekonData* model, bool log);
    ~CVoronoi2D();
    CVoronoi2D(const CVoronoi2D&) = delete;
    CVoronoi2D& operator=(const CVoronoi2D&) = delete;

    // 1 on success, -1 on failure (the reason in LastError() and, with the log flag, in the
    // per-seed log "Voronoi<seed>.vor"). The model should be new and empty. Settings that
    // cannot give a tissue (CheckParameters) fail before anything is drawn.
    int Generate();
    // "" when the record can give a tissue; otherwise what is wrong, naming the field by the
    // dialog's label ("Length must be ..."). Every draw loop of Generate ends for a record
    // that passes.
    static std::string CheckParameters(const Voronoi2DParameters& p);
    // The largest patch side and offset: the forming points sit at whole-number coordinates
    // that must stay well inside an int.
    static constexpr double kMaxCoordinate = 1e8;
    const std::string& LastError() const { return m_LastError; }
    // After a Generate that returned 1: "" when the tissue has the cells asked for; otherwise
    // what it has instead (a periodic patch that holds fewer points than asked for at the
    // spacing gives the tissue of the points placed), for the caller to tell the user.
    const std::string& Shortfall() const { return m_Shortfall; }
    // Folder of the per-seed log; the current folder when empty.
    void SetLogFolder(const std::string& folder) { m_LogFolder = folder; }

    // The seed that follows `seed` when seeds are drawn: the first draw after seeding with it,
    // scaled to 0..10000.
    static int NextSeed(int seed);

    // Progress of the steps of Generate (points, cells, check, transcription) and the user's
    // Cancel, looked at between the steps and while the cells are walked; a cancelled
    // generation fails with "Generation cancelled" and leaves the model half made.
    void SetProgress(korvo::Progress* progress) { m_Progress = progress; }
    bool WasCancelled() const { return m_Cancelled; }

    double m_DefaultPairValue = 10.0;

    // The scans over all forming points (spacing, nearest neighbour, candidates) look only
    // at the points of the grid squares around the place; the points, the candidates and
    // their order, and so the tissue, are the same as with whole scans (false).
    bool m_UseGrid = true;
    korvo::Progress* m_Progress = nullptr;
    bool m_Cancelled = false;

    // Seconds of each step of the last Generate, in order: "points", "cells", "check",
    // "transcribe", "setup" (for the benchmarks).
    std::vector<std::pair<std::string, double>> m_StepSeconds;

    // --- Steps, public for the tests ---
    bool GenerateFormingPoints();
    bool SortFormingPoints();
    bool ReflectFormingPoints();
    bool GenerateRandomPeriodicPoints(std::vector<Point>& out);
    bool GenerateHexPeriodicPoints(std::vector<Point>& out);
    void TilePeriodicPoints(const std::vector<Point>& base, std::vector<Point>& out);
    void SetPeriodicFormingPoints(const std::vector<Point>& tiled);
    bool GenerateCells();
    bool CheckCellIntegrity();
    bool TranscribeCells();
    bool LengthenShortSides();
    void AddStraightBoundaryConditions();
    void AddPeriodicBoundaryConditions();

    int SearchRadius() const;
    int FindNearestFormingPoint(int exclude, int x, int y, double radius) const;
    // The same over the listed indices only (ascending).
    int FindNearestFormingPoint(int exclude, int x, int y, double radius, const std::vector<int>& among) const;
    static Point Circumcentre(Point p, Point q, Point r);

    bool IsOnLeftSide(double x) const;
    bool IsOnRightSide(double x) const;
    bool IsOnTopSide(double y) const;
    bool IsOnBottomSide(double y) const;

    const std::vector<FormingPoint>& FormingPoints() const { return m_FormingPoints; }
    const std::vector<VoronoiCell>& Cells() const { return m_Cells; }
    const Voronoi2DParameters& Parameters() const { return m_Parameters; }
    int InteriorCount() const { return m_InteriorCount; }
    void SeedRandom(unsigned seed) { m_RandomState = seed; }
    int NextRandom();   // 0 to 32767

private:
    void CollectCandidates(const FormingPoint& neighbour, const FormingPoint& centre, int radius,
                           std::vector<Candidate>& out, const std::vector<int>* among = nullptr) const;
    bool FindNextVertex(const FormingPoint& centre, int& next, int& current, double& x, double& y,
                        const std::vector<Candidate>& candidates) const;
    int GetCellNode(int elementId, int index) const;
    int GetCellNeighbour(int elementId, int index) const;
    int FindNodeInCell(int elementId, int nodeId) const;
    double DistanceToNode(int a, int b) const;
    double DistanceFromLine(int a, int b, int c) const;
    void LengthenSide(int cell, int node1, int node2, int index, double length);
    void MoveNode(int id, double dx, double dy);
    void OpenLog();
    void Log(const std::string& text);
    bool Fail(const std::string& text);
    bool DrawCancelled(long long draws);

    // Squares of side `size` over the plane, each with the indices of its points in order.
    struct Grid {
        double size = 0.0;
        std::unordered_map<std::int64_t, std::vector<int>> squares;
        static std::int64_t Key(std::int64_t gx, std::int64_t gy) { return gx * 4294967296LL + gy; }
        std::int64_t Cell(double v) const { return static_cast<std::int64_t>(std::floor(v / size)); }
        void Add(double x, double y, int index) { squares[Key(Cell(x), Cell(y))].push_back(index); }
        // The indices in the 3 x 3 squares around (x, y), ascending.
        void Around(double x, double y, std::vector<int>& out) const;
    };

    std::map<int, PeriodicImage> m_PointMap;
    std::map<int, int> m_TileMap;
    std::vector<FormingPoint> m_FormingPoints;
    std::vector<VoronoiCell> m_Cells;
    CMekonData* m_pModel = nullptr;
    Voronoi2DParameters m_Parameters;
    std::ofstream m_Log;
    double m_XMin = 0.0, m_XMax = 0.0, m_YMin = 0.0, m_YMax = 0.0, m_Band = 0.0;
    int m_InteriorCount = 0;
    bool m_LogOn = false;
    std::string m_LogFolder;
    std::string m_LastError;
    std::string m_Shortfall;
    unsigned m_RandomState = 1;
};

// Angles in degrees between coordinate pairs (see CVoronoi2D's cell walk).
double DirectionAngle(double px, double py, double ax, double ay);
double CounterClockwiseAngle(double px, double py, double ax, double ay, double bx, double by);
double SignedAngle(double px, double py, double ax, double ay, double bx, double by);
