#pragma once

#include <string>
#include <unordered_map>

class CMekonData;

// The lines of a model file's element-control and boundary-condition records, by name, kept
// while one reader reads the file (the reader's own header is included by the whole engine:
// these stay beside it).
struct NamedRecordLines {
    std::unordered_map<std::string, int> controls, conditions;
};

// The lines of the reader `owner` in this thread: emptied when it starts a file, dropped with
// ForgetNamedRecordLines when it is done.
NamedRecordLines& NamedRecordLinesOf(const void* owner);
void ForgetNamedRecordLines(const void* owner);

// What a loaded model tolerates but a user would not see otherwise, each warned about with the
// file and the record's line: a control's table taken from a control the model lacks, a model's
// own condition under the name of an element's area condition, a cell group naming a cell that
// is not there, a nucleus that is no cell or shares its nodes with its cell.
void NoteTolerated(const CMekonData& model, const std::string& file, const std::unordered_map<int, int>& elementLines,
                   const NamedRecordLines& lines);
