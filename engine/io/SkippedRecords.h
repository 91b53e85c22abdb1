#pragma once

#include <string>
#include <vector>

// The records the last model read on this thread skipped, each "<what> (<file>: line <n>)": a
// save writes none of them back, so the window lists them when it opens the model.
const std::vector<std::string>& SkippedRecordsOfLastRead();
