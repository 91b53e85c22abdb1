/*
 * Rules for a list with columns: reading its header text, comparing and sorting its cells, and
 * formatting numbers. Cells are plain text, and each comparison picks the first reading that both
 * cells accept, from hexadecimal through decimal and date to text order. The sort leaves the cells
 * where they are and returns their indices in the new order. The date reader is passed in by the
 * caller, with ReadDateDefault as a ready-made one.
 */
#include "app/ReportListRules.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace ReportListRules {

namespace {

// Empty pieces are dropped, so later fields move up: "A,,80" gives "A" and "80".
std::vector<std::string> SplitNonEmpty(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// A sign would be taken by strtoul and wrap, so "-1" would sort as the largest value; the
// base-16 rule only takes texts that begin with a hexadecimal digit.
bool ReadHex(const std::string& s, uint32_t& value) {
    if (s.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(s[0]);
    if (!std::isxdigit(first)) return false;
    // strtoul sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // value.
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 16);
    if (end == s.c_str() || *end != '\0' || errno == ERANGE || v > 0xFFFFFFFFul) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool ReadDecimal(const std::string& s, double& value) {
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return false;
    // One percent sign may follow the number, so "12.5%" reads as 12.5; anything after it rejects
    // the text.
    if (*end == '%') ++end;
    if (*end != '\0') return false;
    value = v;
    return true;
}

}  // namespace

std::vector<Column> ParseColumnHeader(const std::string& text) {
    std::vector<Column> columns;
    for (const std::string& piece : SplitNonEmpty(text, ';')) {
        const std::vector<std::string> fields = SplitNonEmpty(piece, ',');
        // A piece made only of commas has no title and adds no column.
        if (fields.empty()) continue;
        Column c;
        c.title = fields[0];
        if (fields.size() >= 2) c.width = std::atoi(fields[1].c_str());
        if (fields.size() >= 3) {
            const int a = std::atoi(fields[2].c_str());
            c.align = (a == kCentre || a == kRight) ? a : kLeft;
        }
        columns.push_back(c);
    }
    return columns;
}

bool ReadDateDefault(const std::string& text, double& value) {
    static const char* const formats[] = {"%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M",
                                          "%Y-%m-%d", "%x %X", "%x"};
    for (const char* f : formats) {
        // Starts from a zeroed tm for each format, so fields set by a failed attempt don't leak
        // into the next.
        std::tm tm{};
        const char* end = strptime(text.c_str(), f, &tm);
        // The format must use up the whole text: "1970-01-02 12:00" fails the formats with seconds
        // and matches the third, giving 129600 / 86400 = 1.5 days since 1970 in UTC.
        if (end && *end == '\0') {
            tm.tm_isdst = 0;
            value = static_cast<double>(timegm(&tm)) / 86400.0;
            return true;
        }
    }
    return false;
}

int CompareCells(const std::string& a, const std::string& b, const DateReader& readDate) {
    uint32_t ha = 0, hb = 0;
    // Digits alone also count as hexadecimal, so "10" against "9" compares 16 with 9. "12.5%"
    // against "9%" fails here and goes on to the decimal rule.
    if (ReadHex(a, ha) && ReadHex(b, hb)) return ha < hb ? -1 : (ha > hb ? 1 : 0);
    double da = 0, db = 0;
    if (ReadDecimal(a, da) && ReadDecimal(b, db)) return da < db ? -1 : (da > db ? 1 : 0);
    if (readDate && readDate(a, da) && readDate(b, db)) return da < db ? -1 : (da > db ? 1 : 0);
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<int> SortOrder(const std::vector<std::string>& cells, bool ascending, const DateReader& readDate) {
    std::vector<int> idx(cells.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
    auto cmp = [&](int x, int y) { return CompareCells(cells[x], cells[y], readDate); };
    // Quicksort with the middle element as pivot; recursion on the left part, loop on the right.
    std::function<void(int, int)> sort = [&](int lo, int hi) {
        while (lo < hi) {
            // Holds a cell index, not a place in idx, so the swaps below don't change the pivot.
            // Both scans stop at cells equal to it, which keeps them inside the range but may
            // reorder equal cells.
            const int pivot = idx[(lo + hi) / 2];
            int i = lo, j = hi;
            while (i <= j) {
                if (ascending) {
                    while (cmp(idx[i], pivot) < 0) ++i;
                    while (cmp(idx[j], pivot) > 0) --j;
                } else {
                    while (cmp(idx[i], pivot) > 0) ++i;
                    while (cmp(idx[j], pivot) < 0) --j;
                }
                if (i <= j) {
                    if (i != j) std::swap(idx[i], idx[j]);
                    ++i;
                    --j;
                }
            }
            // Here j is left of i and the two parts can be sorted apart. For "10", "9", "30" the
            // first pass swaps the first two, and the result is 1, 0, 2.
            if (lo < j) sort(lo, j);
            lo = i;
        }
    };
    if (!idx.empty()) sort(0, static_cast<int>(idx.size()) - 1);
    return idx;
}

std::string FormatDouble(double value, int precision) {
    char buf[512];
    if (precision >= 0) {
        std::snprintf(buf, sizeof buf, "%.*f", precision, value);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%f", value);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    while (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace ReportListRules
