#pragma once

#include <string>
#include <string_view>
#include <vector>

// Three ids that travel together through SortTriplesByValue (for the trackers: a pixel
// location and its label).
struct IdTriple {
    int a = 0;
    int b = 0;
    int c = 0;
    bool operator==(const IdTriple&) const = default;
};

// Small stateless helpers of the application side: wildcard match, text tests, statistics
// and index sorts. The class holds no data: callers make a local instance.
class AppUtil {
public:
    // True when the whole text matches the pattern: '*' matches any run of characters (also
    // none), '?' exactly one character, every other character itself (case-sensitive).
    bool WildcardMatch(const char* pattern, const char* text) const;
    bool WildcardMatch(std::string_view pattern, std::string_view text) const;

    // True when every character is '0'..'9'; true for the empty text.
    bool IsAllDigits(std::string_view text) const;

    // A copy with 'a'..'z' turned into 'A'..'Z'; every other byte is kept.
    std::string ToUpper(std::string_view text) const;

    // Index of the element of largest absolute value, the first of equal ones; 0 for fewer
    // than two elements.
    int IndexOfMaxAbs(const std::vector<double>& values) const;

    // Mean and sample standard deviation (divisor n - 1); both 0 for fewer than two values.
    void MeanSampleStdDev(const std::vector<double>& values, double& mean, double& sd) const;

    // Stable sorts of keys, ascending or descending, applying every move of a key to the id
    // (or triple) at the same index. The element count is ids.size(); keys must hold at least
    // as many (extra keys stay where they are). Equal keys keep their order. The result is
    // that of an insertion sort, also for NaN keys, which stay where that sort leaves them.
    void SortIdsByValue(std::vector<int>& ids, std::vector<double>& keys, bool ascending) const;
    void SortTriplesByValue(std::vector<IdTriple>& triples, std::vector<double>& keys,
                            bool ascending) const;
};
