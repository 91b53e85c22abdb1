#pragma once

#include <functional>
#include <string>
#include <vector>

// The rules of the report list that need no window: the column-header text, the comparison of
// two cell texts used by its sorting, the order of a sort, and the text of a double cell.
namespace ReportListRules {

enum Align { kLeft = 0, kCentre = 1, kRight = 2 };

struct Column {
    std::string title;  // blanks around it kept
    int width = 100;
    int align = kLeft;
};

// "Title[, width[, align]];..." — pieces split at ';', fields at ','; empty pieces and empty
// fields are dropped before they are counted. Width and alignment are read as atoi reads them.
std::vector<Column> ParseColumnHeader(const std::string& text);

// Reads a date in the given text into a day count (any monotone scale); false when it is none.
using DateReader = std::function<bool(const std::string& text, double& value)>;

// Dates as the C library reads them in the process's locale ("%x", "%x %X") or as ISO 8601.
bool ReadDateDefault(const std::string& text, double& value);

// -1, 0 or 1; the first rule both texts pass decides:
// 1. whole unsigned base-16 numbers (no sign accepted, nothing after them), as 32-bit values;
// 2. whole decimal numbers, optionally followed by exactly one '%', as doubles;
// 3. dates, through `readDate`;
// 4. a case-sensitive byte comparison.
int CompareCells(const std::string& a, const std::string& b, const DateReader& readDate = ReadDateDefault);

// The row order after sorting `cells` (one text per row) ascending or descending: element i is
// the source row of position i. A quicksort with the middle pivot and Hoare partitioning; equal
// rows keep no particular order.
std::vector<int> SortOrder(const std::vector<std::string>& cells, bool ascending,
                           const DateReader& readDate = ReadDateDefault);

// Fixed-point with `precision` decimals; a negative precision writes "%f" with trailing zeros
// and then a trailing point trimmed (3.0 -> "3", -0.25 -> "-0.25").
std::string FormatDouble(double value, int precision);

}  // namespace ReportListRules
