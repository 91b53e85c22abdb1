#pragma once

#include <fstream>
#include <functional>
#include <ostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Vector2.h"

class CMekonData;

// The small files a run writes at its output steps beside the model file, and the file
// services the model and the driver share for their tables.
//
// Per-step file names: the model file's path cut at the first "." of its file name (never in
// a folder name), ".", the time as "%010.6f", then the table's suffix ("cells.old.dat" at
// time 12.25 with "XY.log" gives "cells.012.250000XY.log"). A run of steps shorter than a
// millionth gives the time as many more decimals as keep its steps apart (TableNameDecimals).
//
// Every writer logs "outputting <name>\n", writes the whole file to a temporary file beside it
// and renames it over the old one, so a failed write (full disk, unwritable folder) keeps the
// previous file. Result 1 when written, 0 when not (the reason is in the message log).
// Numbers use the C locale and six significant digits.

// Output files the engine could not write, counted over the process (each failed write or
// appended row once), with the message of the latest. A caller that must report lost outputs
// (mekon-run) compares the count before and after a run.
void NoteOutputFailure(const std::string& message);
long OutputFailureCount();
std::string LatestOutputFailure();

// Writes a whole file as the writers above do: "outputting <name>\n" to the log, the body into
// a temporary file beside it, then renamed over the old file. 1 when written; 0 when not
// (logged, counted as an output failure, the old file untouched, no temporary file left).
int WriteWholeOutputFile(const std::string& fileName, const std::function<void(std::ostream&)>& body);

// The per-step file name of `modelFileName` at `time` with `suffix`, six decimals: the name of
// the tables that are one file replaced at every output step (time 0).
std::string StepOutputFileName(const std::string& modelFileName, double time, const char* suffix);
// The per-step file name of the model's table at `time`, with the decimals of its run.
std::string StepTableFileName(const CMekonData& model, double time, const char* suffix);
// The name the model's table at `time` is written under: StepTableFileName, kept among the
// run's output names while a run goes on (RunOutputName), so that no table of the run takes the
// name of another of its tables.
std::string TakeStepTableName(CMekonData& model, double time, const char* suffix);

// OFF polyhedron: every node as a vertex (vertex index = position in id order), the faces of
// Brick (6 quadrilaterals), Penta (3 quadrilaterals, 2 triangles) and Tri (1 triangle)
// elements, then one triangle per edge of every face's edge cycle, closed at the face's centre
// node. ".off".
int WriteOffFile(CMekonData& model, double time);
// The number of face lines WriteOffFile writes.
int CountSurfaceFaces(const CMekonData& model);
// The model's division kernel, one line per row, each entry preceded by a space, then an
// empty line. "DivisionKernel.log".
int WriteDivisionKernelLog(CMekonData& model, double time);
// "x y" per node in id order. "XY.log".
int WriteXYLog(CMekonData& model, double time);
// "i j" per edge in id order: the node indices of its two end nodes. "Connectivity.log".
int WriteConnectivityLog(CMekonData& model, double time);
// "EdgeID\tTonus": every edge with a real cell on both sides, with the tonus of its cell pair
// times its TonusAdjustFactor. "EdgeTonus.log". Callers pass the time 0 so that every
// output step replaces one file.
int WriteEdgeTonusLog(CMekonData& model, double time);
// "CellID\tPressure": every Cell2D with its pressure. "CellPressure.log".
int WriteCellPressureLog(CMekonData& model, double time);
// "CellID\tViscosity": every Cell2D with its effective viscosity. "CellViscosity.log".
// Callers pass the time 0, as for the edge tonus table.
int WriteCellViscosityLog(CMekonData& model, double time);
// "Beta,Theta": one line per (beta, theta) pair in degrees. "BetaTheta.csv".
int WriteBetaThetaFile(CMekonData& model, double time, const std::vector<std::pair<double, double>>& pairs);

// Opens `stream` on `fileName`, appending when `append` is set, else creating the file anew.
// Logs "New Excel Variables File \n" and returns 1; on failure logs
// "Cannot Create or Open file <name>\n" and returns 0.
int OpenVariablesFile(std::ofstream& stream, const std::string& fileName, bool append);

// Appends `line` (and "\n" when `lineBreak`) to the file, flushes and closes it. 1 when the
// line is on disk, 0 when the file cannot be opened or written (logged).
int AppendLineToFile(const std::string& fileName, const std::string& line, bool lineBreak);

// What reading a force-increment table met besides its rows; each place "<table>: line <n>".
struct ForceTableReading {
    std::vector<std::string> unread;        // lines holding no "id,fx,fy" row, left out
    std::vector<std::string> extraFields;   // rows with more than three fields: the first three taken
    std::vector<std::string> repeated;      // rows of a node listed before: the first row kept
    std::size_t rows = 0;                   // rows taken
    std::string refused;                    // why the table was refused (return 0)
};

// Forces larger than this are refused: the least-squares solve squares them, and a square
// beyond the largest double leaves a system that is no longer a number.
constexpr double kLargestTableForce = 1e150;

// Reads the force-increment table "<name up to its last '.'>_dF.csv" of `fileName`: lines
// "id,fx,fy". An id met again keeps its first entry. 1 when read; -1 when there is no such
// file (or it cannot be opened); 0 when the table is refused, with the reason in
// `reading->refused`: a name that is no regular file (a folder, a device, a pipe, which
// would hang the open) or a force beyond kLargestTableForce (named by table and line).
// A line that holds no such row (a damaged line, a field that is not wholly a number, as
// "0.5abc" or "1x") is left out; rows with fields after the third, and repeated ids, are
// taken as said; `reading` names each place.
int ReadForceIncrementFile(const std::string& fileName, std::map<int, Vector2>& forces,
                           ForceTableReading* reading = nullptr);

// Removes the temporary files ("<output>.tmpL<pid>.<n>", or "<output>.tmp<pid>.<n>" and
// "<output>.tmp.<pid>.<n>" of earlier versions) that an earlier run of the same model, or an
// earlier conversion writing the same file, left beside it when it was killed while writing:
// those whose name begins with the model's base name (its file name up to the first ".") and
// whose writer has ended (RemoveTemporaryFileOfEndedWriter).
// Each removal is logged; returns how many were removed.
int RemoveStaleTemporaryOutputs(const std::string& modelFileName);
