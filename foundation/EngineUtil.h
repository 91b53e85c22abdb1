#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Vector2.h"

// The engine's small stateless numeric helpers. The class holds no data: callers make a
// local instance where they need one, and any instance gives the same results.
//
// Matrices here are nested vectors: a vector of rows, each a vector of doubles. The row
// count is the outer size and the column count is the size of row 0. No helper checks that
// operands agree in size; the caller sizes every operand (normally with ResizeMatrix).
//
// Random draws all go through the process-wide source korvo::CrtRand() (integers 0..32767).
// Reseeding, where a helper offers it, seeds that source from the clock in whole seconds.
class Node;
template <class T>
class IdMap;

class EngineUtil {
public:
    using NestedMatrix = std::vector<std::vector<double>>;

    // Integers and small algebra.
    int Mod2(int a) const;                          // a % 2, -1 for negative odd a
    bool IsMultipleOf(int a, int b) const;          // a % b == 0; for b == 0 only a == 0
    int MaxInt(int a, int b) const;
    int MinInt(int a, int b) const;
    double Det2(double a, double b, double c, double d) const;   // a*d - b*c

    // Ellipse with the second moments a, b and product moment c of a region of the given
    // area: returns major axis over minor axis. Nothing is checked; a zero area or a
    // negative smaller eigenvalue gives a non-finite result, which callers test for.
    double EllipseAspectRatio(double a, double b, double c, double area) const;
    // As above; also stores the semi-axes, scaled so that pi * minor * major equals area.
    double EllipseAxes(double a, double b, double c, double area, double& minorSemiAxis,
                       double& majorSemiAxis) const;
    // Principal angle of the second moments in degrees, in (-90, 90]; equal moments give
    // 45, -45 or 0 by the sign of c.
    double PrincipalAngle(double a, double b, double c) const;

    // Uniform draw a + k (b - a) / 32767 with k the next draw of the source, so a and b
    // themselves can come out. With reseed the source is first seeded from time() in whole
    // seconds: two reseeding calls within one second repeat the same value.
    double RandomUniform(double a, double b, bool reseed = false) const;
    // Normal deviate of mean 0 and standard deviation sigma (polar method, one deviate of
    // each accepted pair is used).
    double RandomGaussian(double sigma, bool reseed = false) const;
    // Index drawn with probability proportional to its weight (weights >= 0). The last index
    // is also returned when the draw reaches the total. An empty list gives -1 and draws
    // nothing.
    int RandomWeightedIndex(std::vector<double> weights) const;

    // Linear interpolation between (x0, y0) and (x1, y1); without extrapolate the result is
    // clamped to y0 below x0 and to y1 above x1.
    double LinearInterpolate(double x, double x0, double x1, double y0, double y1,
                             bool extrapolate) const;
    // x rounded half up to n decimals (10^n is formed in single precision as the engine
    // always has; exact for 0 <= n <= 10).
    double RoundToDigits(double x, int n) const;

    // Mean, sample standard deviation (n - 1), min, max and root mean square. Fewer than two
    // values give zeros in all five.
    void VectorStatistics(const std::vector<double>& v, double& mean, double& sd, double& min,
                          double& max, double& rms) const;
    // Mean and population standard deviation (n); fewer than two values give zeros.
    void MeanStdDev(const std::vector<double>& v, double& mean, double& sd) const;
    // v[i] with one wrap either way: i in [-n, 2n).
    double CyclicAt(const std::vector<double>& v, int i) const;
    // Smallest value; an empty vector gives 0.
    double MinValue(const std::vector<double>& v) const;
    // Index of the largest absolute value, the first one on ties; 0 for fewer than two values.
    int IndexOfMaxAbs(const std::vector<double>& v) const;
    void ScaleVector(std::vector<double>& v, double f) const;
    // First index holding id, -1 when absent.
    int FindIndex(const std::vector<int>& list, int id) const;
    // Sum of a[i] * b[i] over a's size (b must be at least as long).
    double DotProduct(const std::vector<double>& a, const std::vector<double>& b) const;
    // Components of the cross product of two 3-element vectors.
    double CrossX(const std::vector<double>& a, const std::vector<double>& b) const;
    double CrossY(const std::vector<double>& a, const std::vector<double>& b) const;
    double CrossZ(const std::vector<double>& a, const std::vector<double>& b) const;
    double VectorNorm(const std::vector<double>& v) const;
    // Sorts v ascending (the caller sees it sorted) and stores the element at index n / 2:
    // the upper middle value for even n, no averaging. An empty vector gives 0.
    void Median(std::vector<double>& v, double& median) const;

    // Nested-vector matrices.
    // Leaves M alone (values kept) when it already has that shape; otherwise M becomes
    // rows x cols zeros.
    void ResizeMatrix(NestedMatrix& M, int rows, int cols) const;
    void ZeroMatrix(NestedMatrix& M) const;
    void ClearMatrix(NestedMatrix& M) const;   // removes every row
    void ScaleMatrix(NestedMatrix& M, double f) const;
    // A += B and A -= B over A's rows, each row by its own length.
    void AddMatrix(NestedMatrix& A, const NestedMatrix& B) const;
    void SubtractMatrix(NestedMatrix& A, const NestedMatrix& B) const;
    // C = A B. C must be pre-sized; it is zeroed over its own size first. Allocates nothing.
    void MultiplyMatrices(const NestedMatrix& A, const NestedMatrix& B, NestedMatrix& C) const;
    // y = A x; y pre-sized and zeroed over its own size first.
    void MultiplyMatrixVector(const NestedMatrix& A, const std::vector<double>& x,
                              std::vector<double>& y) const;
    // T = transpose of A; T pre-sized cols x rows.
    void TransposeMatrix(const NestedMatrix& A, NestedMatrix& T) const;
    // Fills all of D from S starting at row r0, column c0.
    void CopySubMatrix(const NestedMatrix& S, NestedMatrix& D, int r0, int c0) const;
    // Inverse of a 2x2 matrix into a pre-sized Inv; a zero determinant gives non-finite values.
    void Invert2x2(const NestedMatrix& M, NestedMatrix& Inv) const;
    // Determinant of a 2x2 or 3x3 matrix; -1 for any other row count.
    double Determinant(const NestedMatrix& M) const;
    // Writes M to the engine message log: each entry as "%0.2f\t", "\n" after each row and
    // one more "\n" at the end. Defined in the engine library (engine/model), which owns the
    // log: only code linking the engine may call it.
    void PrintMatrix(const NestedMatrix& M) const;

    // Stable sorts, ascending when `ascending` is set, else descending; equal keys keep
    // their order. Companion lists move with their keys.
    void SortValues(std::vector<double>& v, bool ascending) const;
    // Compares the ints as unsigned 32-bit values (so -1 sorts after every non-negative int).
    void SortInts(std::vector<int>& v, bool ascending) const;
    // Sorts by keys; a and b move with them. The count is a's size.
    void SortIdPairsByValue(std::vector<int>& a, std::vector<int>& b, std::vector<double>& keys,
                            bool ascending) const;
    // Sorts keys as unsigned; the points move with them. The count is the number of points.
    void SortPointsByKey(std::vector<Vector2>& points, std::vector<int>& keys,
                         bool ascending) const;
    // Sorts node ids by their node's current y (byY) or x coordinate. Ids that are not in
    // the map are logged and kept, in their order, after every id that is; the map never
    // gains an entry. Defined in the engine library (it reads Node): engine code only.
    void SortNodeIdsByCoordinate(std::vector<int>& ids,
                                 const std::map<int, std::unique_ptr<Node>>& nodes,
                                 bool ascending, bool byY) const;
    void SortNodeIdsByCoordinate(std::vector<int>& ids, const IdMap<Node>& nodes, bool ascending,
                                 bool byY) const;

    // Ids and names.
    // Sorted (unsigned) intersection with multiplicity: a value k times in one list and
    // m times in the other occurs min(k, m) times.
    std::vector<int> IntersectIds(std::vector<int> a, std::vector<int> b) const;
    // First index of an exact (case-sensitive) match, -1 when absent.
    int FindName(const std::vector<std::string>& names, const std::string& name) const;
    bool ContainsName(const std::vector<std::string>& names, const std::string& name) const;
};
