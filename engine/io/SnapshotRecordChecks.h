#pragma once

#include <unordered_map>

class CMekonData;
class ModelFileInput;

// The run state a snapshot keeps in its records (the memory of a neighbour exchange, the hold
// of a junction, a cell's division phase and counts, a friction node's last increments) holds
// numbers only a run writes. Numbers that parse but no run can have written changed the run
// without a word: a hold begun at a step never reached was never handed back, a length of
// 1e300 overflowed a stiffness, a phase count of 2147483647 overflowed when it was advanced.
//
// Called once the whole model is read (the ActiveStep, the nodes and the cells are known).
// Refuses (fails `in` naming the record's line, false) a number no run writes and none can
// stand for: a count below 0 or past the largest int less one, a phase outside -1 to 3, a hold
// step below -1, a length not positive and finite or longer than a thousand times the model's
// extent, an increment larger than that, a StepTableRowsAtTime above ActiveStep + 1 (one row a
// step from step 0; a run that writes outputs within a step, OutputOnViolation, may have more). Tolerates, with a warning in the log naming the file
// and the line, what a run of an edited model could leave (the model's ActiveStep or time set
// back by a batch run): a hold step past the ActiveStep or a birth after the model's time is
// taken at the ActiveStep or the time; cell ids of an exchange memory that name no cell are
// dropped. (An exchange line of a node-based cell naming a side it no longer has is kept: runs
// keep such memory, and a run going on from a snapshot must end as the whole run.)
// `edgeLines` and `elementLines` give each record's line by its id.
bool CheckSnapshotRecords(CMekonData& model, ModelFileInput& in, const std::unordered_map<int, int>& edgeLines,
                          const std::unordered_map<int, int>& elementLines);
