#pragma once

#include <string>
#include <vector>

class CMekonData;
class ControlParameters;

// Writes a whole model as a model file that ModelFileReader reads back: header, then the
// blocks in a fixed order, each record by its own class. Numbers in the classic C format: 15
// significant digits in the records, six in the header's Version, the generator parameters,
// the run controls and the output-variables section. The file is written to a temporary file
// beside the target and renamed over it, so a failed write leaves the old file as it was.
// Returns 1 when the file was written, 0 otherwise (`error`, when given, then says why).
// The "BEGIN_OUTPUT_VARIABLES" section always carries the measures of the output list, and a
// row goes to the model's step history when its m_HistoryRow flag is set (which also moves
// the interval counters the list reports); for a copy written into another folder than the
// model's, to the history table beside the copy (named after it), the model's own table left
// as it was. With `log` set (snapshots of a run), the
// "outputting" and "Total Time (s)" lines go to the message log first.
int WriteModelFile(CMekonData& model, const std::string& fileName, bool log, std::string* error = nullptr);

// WriteModelFile for every writer that hands a made model to the user (converters, generators,
// series edits): the written file is read back by the model reader before it replaces the
// target, so a model reported written always opens. 0 when the reader refuses it, `error`
// then giving the reader's message (file and line) and the target left as it was.
int WriteLoadableModelFile(CMekonData& model, const std::string& fileName, bool log, std::string* error = nullptr);

// The header word of a dimension code ("X", "XY", ... "XYZTPG"; "?" for any other code).
const char* DimensionName(int code);

// Writes the model as the snapshot of time `time`: the file name is the model file's name up
// to its first "." (in the file name, never in a folder name), then "." and the time as
// "%011.4f" (more decimals for very short steps, SnapshotDecimals) and ".txt"; with the
// initial-configuration flag just the name and ".txt". During a run the name is kept among the
// run's output names (RunOutputName): a snapshot never replaces another of the same run.
int WriteModelSnapshot(CMekonData& model, double time);
// WriteModelSnapshot for an edit of a loaded model that hands its snapshot to the user (cell
// renumbering): read back before it replaces the target, as WriteLoadableModelFile. 0 when it
// was not written, `error` then saying why (the target left as it was).
int WriteLoadableModelSnapshot(CMekonData& model, double time, std::string* error);
// What a time step of a run writes, for an edited model handed to the user (a series edit, a
// cell renumbering): WriteLoadableModelSnapshot at the run controls' ActiveTime, then the
// tables the run controls switch on (CMekonData::OutputStepTables: OFF mesh, mitosis, property
// and beta-theta tables). 0 when the snapshot was not written, `error` then saying why, and
// no table is written. The tables that could not be written are named in `tablesLost` (one
// line each, with why), the snapshot being written all the same.
int WriteLoadableTimeStep(CMekonData& model, std::string* error, std::vector<std::string>* tablesLost = nullptr);
// The tables a time step of the model writes after its snapshot (CMekonData::OutputStepTables:
// the OFF mesh, mitosis, property and beta-theta tables the run controls switch on), by name.
std::vector<std::string> StepTableNames(const CMekonData& model);
// Writes those tables at the run controls' ActiveTime; one line per table not written, naming
// it and why (the others are written all the same).
std::vector<std::string> WriteStepTables(CMekonData& model);
// The snapshot file name of WriteModelSnapshot: the model's name before its first dot, the time
// with `decimals` decimals ("%011.4f" for 4) and ".txt"; the model's own name with
// InitialConfiguration.
std::string SnapshotFileName(const std::string& modelFileName, double time, bool initialConfiguration,
                             int decimals = 4);
// The base of the names of a run's step table (base + ".xls") and mitosis files (base +
// "MitosisHistory.txt", "MitosisClone.txt"): the model file's name up to its last "." (in the
// file name, never in a folder name; the whole name when it has none), so "wound.v2.txt" and
// "wound.v3.txt" keep tables of their own. A snapshot of a run (WriteModelSnapshot's name:
// base, ".", the time label, perhaps "_<k>", ".txt") or its restart model (base ".restart.txt")
// gives the base of the run that wrote it, in its own folder, so a run going on from it adds to
// the whole run's tables: the snapshot's base, or `runName` (the run controls' "RunName") when
// that is the name the snapshot's base was cut from at its first ".".
std::string RunFileBase(const std::string& modelFileName, const std::string& runName = "");
// What a run of the model file keeps in its run controls as "RunName": the file name of its
// RunFileBase when that holds a "." its snapshots' names cut off; empty otherwise.
std::string RunNameToKeep(const std::string& modelFileName, const std::string& runName);
// The decimals of the time in the snapshot names of a run of these controls: 4, or as many more
// as keep two of its snapshots apart when its shortest step (RunTimeDecimals) is shorter than the
// last of them.
int SnapshotDecimals(const ControlParameters& controls);
// ".", the time with the run's snapshot decimals and ".txt": what a snapshot's name ends in.
std::string SnapshotTimeSuffix(const ControlParameters& controls, double time);
// The name WriteModelSnapshot gives the snapshot of `model` at `time` (with the decimals its
// run fixed, SnapshotNameDecimals).
std::string SnapshotFileName(const CMekonData& model, double time);
