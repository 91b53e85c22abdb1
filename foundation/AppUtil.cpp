#include "foundation/AppUtil.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numeric>

namespace {

// Insertion sort of keys[0, n) with the same moves applied to items. A key moves before its
// predecessor only while the predecessor is strictly greater (ascending) or strictly
// smaller (descending), so equal keys keep their order.
template <class T>
void InsertionSort(std::vector<T>& items, std::vector<double>& keys, size_t n, bool ascending) {
    for (size_t i = 1; i < n; ++i) {
        const double key = keys[i];
        T item = items[i];
        size_t j = i;
        while (j > 0 && (ascending ? keys[j - 1] > key : keys[j - 1] < key)) {
            keys[j] = keys[j - 1];
            items[j] = items[j - 1];
            --j;
        }
        keys[j] = key;
        items[j] = item;
    }
}

// The same result in O(n log n). Without NaN keys the comparisons form a strict weak order,
// and a stable sort then gives exactly the insertion sort's order. NaN keys compare false
// both ways and would break that, so they take the insertion sort.
template <class T>
void SortByKeys(std::vector<T>& items, std::vector<double>& keys, bool ascending) {
    assert(keys.size() >= items.size());
    const size_t n = std::min(items.size(), keys.size());
    constexpr size_t kSmall = 32;
    if (n < kSmall || std::any_of(keys.begin(), keys.begin() + n, [](double k) { return std::isnan(k); })) {
        InsertionSort(items, keys, n, ascending);
        return;
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    if (ascending)
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return keys[x] < keys[y]; });
    else
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return keys[x] > keys[y]; });
    std::vector<T> sortedItems(n);
    std::vector<double> sortedKeys(n);
    for (size_t i = 0; i < n; ++i) {
        sortedItems[i] = items[order[i]];
        sortedKeys[i] = keys[order[i]];
    }
    std::copy(sortedItems.begin(), sortedItems.end(), items.begin());
    std::copy(sortedKeys.begin(), sortedKeys.end(), keys.begin());
}

}  // namespace

bool AppUtil::WildcardMatch(const char* pattern, const char* text) const {
    return WildcardMatch(std::string_view(pattern ? pattern : ""), std::string_view(text ? text : ""));
}

// Greedy match with one restart point: the position after the last '*' seen and the text
// position it would next try to swallow.
bool AppUtil::WildcardMatch(std::string_view pattern, std::string_view text) const {
    size_t p = 0, t = 0;
    auto pat = [&](size_t i) { return i < pattern.size() ? pattern[i] : '\0'; };
    while (t < text.size() && pat(p) != '*') {
        if (pat(p) != '?' && (p >= pattern.size() || pattern[p] != text[t])) return false;
        ++p;
        ++t;
    }
    size_t restartP = 0, restartT = 0;
    while (t < text.size()) {
        if (pat(p) == '*') {
            if (++p == pattern.size()) return true;
            restartP = p;
            restartT = t + 1;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else {
            p = restartP;
            t = restartT++;
        }
    }
    while (pat(p) == '*') ++p;
    return p >= pattern.size();
}

bool AppUtil::IsAllDigits(std::string_view text) const {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string AppUtil::ToUpper(std::string_view text) const {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

int AppUtil::IndexOfMaxAbs(const std::vector<double>& values) const {
    int best = 0;
    for (size_t i = 1; i < values.size(); ++i)
        if (std::fabs(values[i]) > std::fabs(values[size_t(best)])) best = int(i);
    return best;
}

void AppUtil::MeanSampleStdDev(const std::vector<double>& values, double& mean, double& sd) const {
    mean = 0.0;
    sd = 0.0;
    const size_t n = values.size();
    if (n < 2) return;
    for (double v : values) mean += v;
    mean /= double(n);
    double sum = 0.0;
    for (double v : values) sum += (v - mean) * (v - mean);
    sd = std::sqrt(sum / double(n - 1));
}

void AppUtil::SortIdsByValue(std::vector<int>& ids, std::vector<double>& keys, bool ascending) const {
    SortByKeys(ids, keys, ascending);
}

void AppUtil::SortTriplesByValue(std::vector<IdTriple>& triples, std::vector<double>& keys,
                                 bool ascending) const {
    SortByKeys(triples, keys, ascending);
}
