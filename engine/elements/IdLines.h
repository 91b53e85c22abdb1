#pragma once

#include <ostream>
#include <string>
#include <vector>

class ModelFileInput;

// Id lists of element records: ids separated by tabs, a line holding the word "CONT" going on in
// the next line. Reads the rest of the current line (and its continuations) into `ids`; `what`
// names the list in the message of a word that is not an id ("an edge id of Cell2D 5").
bool ReadContinuedIds(ModelFileInput& in, std::vector<int>& ids, const std::string& what);
// Writes "\t<id>" for each id, "  CONT\n\t\t\t" before every twentieth one after the first.
void WriteContinuedIds(std::ostream& out, const std::vector<int>& ids);
