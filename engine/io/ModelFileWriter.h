#pragma once

#include <string>

class CMekonData;

// Writes a whole model as a model file that ModelFileReader reads back: header, then the
// blocks in a fixed order, each record by its own class. Numbers at 15 significant digits in
// the classic C format. The file is written to a temporary file beside the target and renamed
// over it, so a failed write leaves the old file as it was.
// Returns 1 when the file was written, 0 otherwise (`error`, when given, then says why).
// With `log` set (snapshots of a run), the "outputting" lines go to the message log first and
// the "BEGIN_OUTPUT_VARIABLES" section is filled with the measures of the output list (a row
// also goes to the step history when the model's m_HistoryRow flag is set); without it the
// section stays empty.
int WriteModelFile(CMekonData& model, const std::string& fileName, bool log, std::string* error = nullptr);

// The header word of a dimension code ("X", "XY", ... "XYZTPG"; "?" for any other code).
const char* DimensionName(int code);

// Writes the model as the snapshot of time `time`: the file name is the model file's name up
// to its first "." (in the file name, never in a folder name), then "." and the time as
// "%011.4f" and ".txt"; with the initial-configuration flag just the name and ".txt".
int WriteModelSnapshot(CMekonData& model, double time);
// The snapshot file name of WriteModelSnapshot.
std::string SnapshotFileName(const std::string& modelFileName, double time, bool initialConfiguration);
