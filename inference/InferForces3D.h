#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/model/EquilibraOptions.h"
#include "platform/Vector2.h"
#include "platform/Vector3.h"

class CMekonData;
struct EdgeFitRecord;

// A junction of the three-dimensional force inference: where interfaces meet, each pulling
// along its unit direction away from the junction.
struct JunctionRecord {
    int centre = 0;                   // the centre point id (equal to the map key)
    std::vector<int> interfaces;      // interface keys in arm order
    std::vector<Vector3> directions;  // unit direction of each interface away from the junction
    Vector3 residual;                 // output: scaled force residual of the junction
};

// One interface (the boundary between two cells) of the three-dimensional inference.
struct InterfaceRecord {
    int id = 0;
    int node1 = 0, node2 = 0;   // the two point ids the record joins
    int uniqueId = 0;           // the interface's unique key (for the triplet table the cell-pair key)
    Vector3 direction;          // caller's geometry, not read by the inference
    double tension = 0.0;       // output
    double stdError = 0.0;      // output (NaN when not determined)
    bool determined = true;     // output: false when the junctions leave the tension free
    double length = 0.0;        // only the mean over the interfaces is used (residual scale)
};

// Infers one tension per interface from the force balance at the junctions: 3J equations
// in E unknowns, solved by least squares with the tensions summing to E (or, with ragged
// constraints, every boundary interface fixed at 1). Writes the tensions (and standard
// errors, residuals) into the records and the result file options.m_OutputFileName through the
// program's one writer (platform/ReplaceFile.h): a link is written through and kept. A name
// that is no regular file (a folder, a pipe, a device, a link to one) is refused before
// anything is solved; a regular file of an earlier run at the name is removed at the start,
// so that it never survives a failed run to be mistaken for this one's.
//
// Each row of the system names the few tensions of one junction, so it is solved sparse: a
// rank-revealing sparse QR (SuiteSparseQR) of each group, the diagonal of the inverse for the
// standard errors by selected inversion, time and memory growing with the tissue (three slices
// of a 1,000-cell tissue in well under a second). The condition number's extreme singular
// values come from Lanczos iteration (converged to about 1e-10 of the largest) rather than a
// full decomposition; singular values the factorisation finds zero count as 0.
//
// Junctions that share no interface, directly or through others, form groups that balance
// at scales of their own: each group is solved on its own, its tensions summing to their count
// (for a single group the sum to E), or, with ragged constraints, each group holding a
// boundary interface fixed by it. A combination of tensions that balances its junctions
// exactly by itself (arms in line, as along a straight tissue edge) takes no part in the fit
// or the sum unless it touches every tension of its group (a tissue that balances exactly);
// of the solutions, the one of least norm is taken, so a system the junctions do not fully
// determine still gives every tension. A tension is not determined (`determined` false, its
// standard error NaN in the record and "NaN" in the file, named in the log and in *note) when
// other solutions change it, when its group shares no interface with the largest group, or
// (ragged constraints) when its group holds no boundary interface.
//
// Returns 1 when solved. Returns 0 with the cause in *error, changing no tension and writing
// no result file, for a result file name that cannot be written, an empty table, a key missing
// from the interface map, a junction whose direction is not finite, or whose length overflows
// or exceeds 1e4 (a direction is of unit length, or a sum of a few over slices; naming the
// junction and interface), a system too small for a condition number, ragged constraints
// without a boundary interface, a group of junctions whose tensions the arms balance at any
// value in more independent ways than its null space can be held in (a junction with some
// thousands of arms; refused before it is built, naming the group's first junction), a system
// that determines no tension at all, or residuals or a determined tension's standard error that
// are not finite.
//
// `progress`, when given, is told the fraction (0 to 1) of the inference's work done, from the
// calling thread, at least at the start and the end and often enough on a large system that a
// window can show it moving.
using InferenceProgress = std::function<void(double fraction)>;
int InferForces3D(std::map<int, JunctionRecord>& junctions, std::map<int, InterfaceRecord>& interfaces,
                  const EquilibraOptions& options, std::string* error = nullptr, std::string* note = nullptr,
                  const InferenceProgress& progress = {});

// Why the result file at `path` cannot be written, from the writer's refusal `why`:
// "the result file <path> cannot be written: it is a named pipe ...".
std::string ResultFileRefusal(const std::string& path, std::string why);

// Turns every direction of the junction by a Gaussian angle (degrees, deviation sigma) about
// the axis first direction x second direction (taken afresh for each).
void RotateJunctionDirections(JunctionRecord& junction, double sigmaDegrees);

// The unit tangent of a two-dimensional interface at one of its end nodes, along the edge
// away from the node, with y negated (image rows grow downwards). `fit` describes the
// interface the edge belongs to. Method 1 (and 3 inside the tissue): the chord to the edge's
// other node; 0: the whole-interface line, or across the radius of its circle; 2 (and 3 on
// the tissue surface): the end fit at the node when it is a junction end, else as 0. Any
// other method, or a node or edge not in the model, gives the zero vector.
Vector2 EdgeTangentAtNode(const CMekonData& model, int nodeId, int edgeId, const EdgeFitRecord& fit, int method);
