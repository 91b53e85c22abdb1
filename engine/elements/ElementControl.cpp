/*
 * Converts the words, numbers and tables of element control records to values and back, and finds
 * controls by name in the model that owns them. Odd input is handled in two ways: a word that can
 * be replaced by a fallback gives a log warning and reading goes on, while a table that cannot fit
 * fails the input. Symmetric tables are held as a packed upper triangle, so the index arithmetic,
 * the size check and the row writer must all keep to the same row order. No state is kept here
 * between calls.
 */
#include "engine/elements/ElementControl.h"
#include "engine/elements/PlaneStateWord.h"

#include <cstdint>
#include <iterator>

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

// The match is exact and case-sensitive, so "planestress" gives -1.
int ElementControl::PlaneStateFromName(std::string_view word)
{
    if (word == "PlaneStress") return 0;
    if (word == "PlaneStrain") return 1;
    return -1;
}

int ReadPlaneStateWord(ModelFileInput& in, std::string_view word, const std::string& control)
{
    const int state = ElementControl::PlaneStateFromName(word);
    // "UnknownState" also yields -1 but passes without a warning, because PlaneStateName writes
    // that word for such a state and a saved model must read back quietly.
    if (state < 0 && word != "UnknownState")
        MessageLog::Instance()->Write(korvo::Format(
            "WARNING %s: line %d: the plane state '%s' of the element control '%s' is neither PlaneStress nor "
            "PlaneStrain; it is read as none (saved as UnknownState), and the plane elements under it (Tri, Quad, "
            "the triangles of a Cell) get no stiffness\n",
            in.FileName().c_str(), in.LineNumber(), std::string(word).c_str(), control.c_str()));
    return state;
}

const char* ElementControl::PlaneStateName(int state)
{
    if (state == 0) return "PlaneStress";
    if (state == 1) return "PlaneStrain";
    return "UnknownState";
}

namespace controlrecord {

// One pass finds both names and stops once both are known. The i < 0 and j < 0 tests keep the
// first place of a repeated name, and typeA equal to typeB gives a diagonal entry.
int PackedIndexOf(const std::vector<std::string>& names, const std::string& typeA, const std::string& typeB)
{
    const int n = static_cast<int>(names.size());
    int i = -1, j = -1;
    for (int k = 0; k < n && (i < 0 || j < 0); ++k) {
        if (i < 0 && names[static_cast<std::size_t>(k)] == typeA) i = k;
        if (j < 0 && names[static_cast<std::size_t>(k)] == typeB) j = k;
    }
    // A name that was not found is still -1 here, which PackedIndex turns into -1 for the pair.
    return PackedIndex(i, j, n);
}

const ElementControl* ControlNamed(const ElementControl& from, const std::string& name)
{
    if (!from.m_pOwner) return nullptr;
    const auto& controls = from.m_pOwner->m_ElementControls;
    // find is used so that looking up an unknown name adds no entry to the model's map. The
    // pointer returned stays owned by that map.
    auto it = controls.find(name);
    return it == controls.end() ? nullptr : it->second.get();
}

std::size_t ControlCount(const ElementControl& from)
{
    return from.m_pOwner ? from.m_pOwner->m_ElementControls.size() : 0;
}

int PackedIndex(int i, int j, int n)
{
    if (i < 0 || j < 0 || i >= n || j >= n) return -1;
    // Ordering the pair makes (i, j) and (j, i) share one entry.
    const int a = i < j ? i : j;
    const int b = i < j ? j : i;
    // Rows 0 .. a-1 hold n, n-1, ..., n-a+1 entries. The products pass the int range for a
    // table of more than 46,340 names, the index itself stays in it (TableFits).
    const std::int64_t a64 = a, n64 = n;
    // With n = 4 and the pair (2, 1), a = 1 and b = 2: row 0 takes 4 entries, the offset within
    // row 1 is 1, so the index is 1 + 4 - 0 = 5.
    return static_cast<int>((b - a) + a64 * n64 - a64 * (a64 - 1) / 2);
}

bool TableFits(ModelFileInput& in, const std::string& control, std::size_t names, const char* noun,
               std::uint64_t bytesPerEntry)
{
    const std::int64_t entries = PackedSize(static_cast<std::int64_t>(names));
    // The last entry needs no separator, hence one byte less: 3 names give 6 entries, and at 2
    // bytes each 11 bytes are enough. With no names nothing is subtracted, which would wrap the
    // unsigned value.
    const std::uint64_t needed = static_cast<std::uint64_t>(entries) * bytesPerEntry - (entries > 0 ? 1 : 0);
    const std::uint64_t left = in.BytesLeft();
    std::string why;
    if (entries > INT32_MAX)
        why = "more than a model can hold";
    else if (needed > left)
        why = korvo::Format("more than the rest of the file (%llu bytes) can hold", static_cast<unsigned long long>(left));
    else
        return true;
    in.Fail(korvo::Format("the element control %s lists %zu %s, whose table of %lld entries is ", control.c_str(),
                          names, noun, static_cast<long long>(entries)) +
            why);
    return false;
}

double LeadingNumber(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' ||
                                   text[start] == '\r' || text[start] == '\v' || text[start] == '\f'))
        ++start;
    double value = 0.0;
    if (ParseDoublePrefix(text.substr(start), value) == 0) return 0.0;
    return value;
}

double WordNumber(ModelFileInput& in, std::string_view word, const char* what)
{
    return WordNumber(in, in.LineNumber(), word, what);
}

double WordNumber(ModelFileInput& in, int line, std::string_view word, const char* what)
{
    double value = 0.0;
    const std::size_t used = ParseDoublePrefix(word, value);
    // An empty word ends here too, since 0 characters used equals its size, and gives 0 without a
    // warning.
    if (used == word.size()) return value;
    const std::string text(word);
    MessageLog::Instance()->Write(
        used == 0 ? korvo::Format("WARNING %s: line %d: %s '%s' begins with no number: it is read as 0\n",
                                  in.FileName().c_str(), line, what, text.c_str())
                  : korvo::Format("WARNING %s: line %d: %s '%s' has '%s' after its number %g, which is passed over\n",
                                  in.FileName().c_str(), line, what, text.c_str(), text.c_str() + used,
                                  value));
    return used == 0 ? 0.0 : value;
}

void ParsePairs(std::string_view text, std::map<double, double>& pairs)
{
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = text.find('(', pos);
        if (open == std::string_view::npos) return;
        const std::size_t comma = text.find(',', open + 1);
        const std::size_t keyEnd = comma == std::string_view::npos ? text.size() : comma;
        const double key = LeadingNumber(text.substr(open + 1, keyEnd - open - 1));
        double value = 0.0;
        // Without a comma the pair is the last one: its value stays 0 and the search resumes at
        // the end of the text. So "(1,2),(3" gives 1 -> 2 and 3 -> 0.
        std::size_t next = text.size();
        if (comma != std::string_view::npos) {
            const std::size_t close = text.find(')', comma + 1);
            const std::size_t valueEnd = close == std::string_view::npos ? text.size() : close;
            value = LeadingNumber(text.substr(comma + 1, valueEnd - comma - 1));
            next = close == std::string_view::npos ? text.size() : close + 1;
        }
        pairs.emplace(key, value);
        pos = next;
    }
}

void WritePairs(std::ostream& out, const std::map<double, double>& pairs)
{
    bool first = true;
    for (const auto& [key, value] : pairs) {
        if (!first) out << ',';
        first = false;
        out << '(';
        PutDouble(out, key);
        out << ',';
        PutDouble(out, value);
        out << ')';
    }
}

double InterpolatePairs(const std::map<double, double>& pairs, double x)
{
    if (pairs.empty()) return 0.0;
    auto lo = pairs.lower_bound(x);   // first key >= x
    // No key lies below x, so stepping back would leave the map; the first value is the clamp.
    if (lo == pairs.begin()) return lo->second;
    --lo;                              // last key < x
    auto hi = std::next(lo);
    // Past the last key both ends are the same pair, and the x >= hi->first test returns its value
    // before the division by a zero key difference.
    if (hi == pairs.end()) hi = lo;
    if (x <= lo->first) return lo->second;
    if (x >= hi->first) return hi->second;
    // For the pairs (0,10) and (10,30), x = 5 gives 10 + 5 / 10 * 20 = 20.
    return lo->second + (x - lo->first) / (hi->first - lo->first) * (hi->second - lo->second);
}

void WritePackedRows(std::ostream& out, const std::vector<double>& values, int n, const std::vector<double>* rates)
{
    // Rates of another length are ignored as a whole rather than matched to part of the values.
    const bool withRates = rates && rates->size() == values.size();
    std::size_t k = 0;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            if (c < r) {
                out << '\t';
                continue;
            }
            PutDouble(out, k < values.size() ? values[k] : 0.0);
            if (withRates && k < rates->size() && (*rates)[k] != 0.0) {
                out << 'P';
                PutDouble(out, (*rates)[k]);
            }
            out << '\t';
            // k advances only on or right of the diagonal, so it steps through the entries in
            // PackedIndex order.
            ++k;
        }
        out << (r + 1 < n ? "\n\t" : "\n");
    }
}

std::vector<std::string> SplitWords(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t pos = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (pos < line.size()) {
        while (pos < line.size() && space(line[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !space(line[pos])) ++pos;
        // Trailing white space leaves pos equal to start, and no empty word is added.
        if (pos > start) words.emplace_back(line.substr(start, pos - start));
    }
    return words;
}

// The caller must already have read the first word into token. A repeated keyword overwrites the
// earlier value.
bool ReadSolidOptions(ModelFileInput& in, ElementControl& control, int& dlGauss, std::string& token)
{
    for (;;) {
        if (token == "DLGauss") {
            if (!in.ReadInt(dlGauss, "the DLGauss count")) return false;
        } else if (token == "VolumeConstraint") {
            control.m_VolumeConstraint = true;
            if (!in.ReadDouble(control.m_VolumeConstraintValue, "the VolumeConstraint value")) return false;
        } else {
            return !in.Failed();
        }
        in.NextWord(token);
    }
}

bool IsInteger(const std::string& word, int& value)
{
    std::int64_t v = 0;
    // Parsing into 64 bits lets the range test reject 2147483648 instead of wrapping it. "12x"
    // fails because only 2 of its 3 characters are used. On failure value is left unchanged.
    if (word.empty() || ParseIntPrefix(word, v) != word.size() || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

void WriteSolidOptions(std::ostream& out, const ElementControl& control, int dlGauss)
{
    if (dlGauss != 0) out << "\tDLGauss\t" << dlGauss << '\n';
    if (control.m_VolumeConstraint) {
        out << "\tVolumeConstraint\t";
        PutDouble(out, control.m_VolumeConstraintValue);
    }
    // This ends the VolumeConstraint line, which has no line break of its own; without that option
    // it writes an empty line.
    out << '\n';
}

}  // namespace controlrecord
