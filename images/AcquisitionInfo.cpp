/*
 * Turns the camera settings record into one line of keyword/value text and reads such a line back.
 * FormatText writes the settings in a fixed order, while ParseText splits its input into words and
 * lets each keyword claim the words after it, so order does not matter there. Both directions
 * share two small name tables, which translate between the stored indices and the camera and light
 * names. Reading changes a field only when its keyword is met with a usable value, so parsing into
 * a used record merges the text with what was there; Reset comes first when that is not wanted.
 */
#include "images/AcquisitionInfo.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <vector>

#include "platform/Format.h"

namespace {

// Index -> name; indices missing here (4 among the cameras) have no name.
struct NamedIndex {
    int index;
    const char* name;
};
// The tables are searched by the stored index, not by position, so gaps are allowed. An index
// given here ends up as a name in written text, so renaming an entry makes text written earlier
// read back as -1.
constexpr NamedIndex kCameras[] = {{0, "Dage"}, {1, "Retiga1300C"}, {2, "SonyX700"}, {3, "SonyXS910"}, {5, "DMK"}};
constexpr NamedIndex kLights[] = {{0, "Fostec8375"}, {1, "Volpi"}};

template <std::size_t N>
std::string NameOf(const NamedIndex (&table)[N], int index) {
    for (const auto& e : table)
        if (e.index == index) return e.name;
    // IndexOf finds no entry called "?", so an index without a name comes back from the text as
    // -1: camera 4 is written as "?" and read as -1.
    return "?";
}

template <std::size_t N>
int IndexOf(const NamedIndex (&table)[N], const std::string& name) {
    for (const auto& e : table)
        if (name == e.name) return e.index;
    return -1;
}

// Reads one value of type T from the stream; assigns it only when it parsed.
template <typename T, typename F>
bool ReadInto(std::istream& in, F& field) {
    // The stream may store 0 or a limit in its target when parsing fails, so the value goes to a
    // local first and the field stays untouched.
    T value{};
    if (!(in >> value)) return false;
    // Signed fields are read through an unsigned type and cast back. A written -5 is taken in as
    // 4294967291 and the cast makes it -5 again.
    field = static_cast<F>(value);
    return true;
}

}  // namespace

void AcquisitionInfo::Reset() { *this = AcquisitionInfo{}; }

std::string AcquisitionInfo::FormatText() const {
    // The arguments must stay in the order of the format's keywords. The strings returned by the
    // name functions are temporaries, but they live until the whole call has ended, so their
    // c_str() pointers hold.
    return korvo::Format(
        "EXPOSE %d GAIN %d OFFSET %d SHUTTER %d BIN %d COOL %d XSCALE %f YSCALE %f XPOS %d YPOS %d "
        "XFULL %d YFULL %d CAMERA %s LIGHT %s %d %d TEMP %f",
        m_nExpose, m_nGain, m_nOffset, m_nShutter, static_cast<int>(m_nBin), static_cast<int>(m_nCool),
        static_cast<double>(m_fXScale), static_cast<double>(m_fYScale), m_nXPos, m_nYPos, m_nXFull, m_nYFull,
        CameraName(m_nCamera).c_str(), LightName(m_nLight).c_str(), m_nLight1, m_nLight2,
        static_cast<double>(m_fTemp));
}

void AcquisitionInfo::FormatText(char* buffer, std::size_t size) const {
    if (!buffer || size == 0) return;
    const std::string text = FormatText();
    // One byte is kept for the terminator, which copy() does not write. With a size of 10 at most
    // 9 characters are copied and the zero goes to buffer[9].
    const std::size_t n = std::min(text.size(), size - 1);
    text.copy(buffer, n);
    buffer[n] = '\0';
}

namespace {

bool IsKeyword(const std::string& word) {
    // Must list every keyword that ParseText handles. One left out would be swallowed as the value
    // of a preceding keyword whose own value is missing.
    static const char* const kKeywords[] = {"EXPOSE", "GAIN", "OFFSET", "SHUTTER", "BIN",  "COOL",   "XSCALE", "YSCALE",
                                            "XPOS",   "YPOS", "XFULL",  "YFULL",   "TEMP", "CAMERA", "LIGHT"};
    return std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords);
}

// Reads one value of type T from the start of `word` (as a stream reads it); assigns it only
// when it parsed and fits.
template <typename T, typename F>
bool ReadWordInto(const std::string& word, F& field) {
    // Only the start of the word has to parse: "500.5" read as an integer gives 500. A number too
    // large for T fails, such as 70000 for the 16-bit BIN.
    std::istringstream in(word);
    in.imbue(std::locale::classic());
    return ReadInto<T>(in, field);
}

}  // namespace

bool AcquisitionInfo::ParseText(const std::string& text, std::string* problems) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    bool whole = true;
    // A value that is no number its field can hold is passed over, said, and the reading goes
    // on: ending there lost every later setting (the pixel scale) without a word.
    auto refuse = [&](const std::string& keyword, const std::string& value) {
        whole = false;
        if (!problems) return;
        // The list is appended to, not cleared, so a caller can collect the problems of several
        // texts in one string.
        if (!problems->empty()) *problems += ", ";
        *problems += value.empty() ? keyword + " without a value" : keyword + " \"" + value + "\"";
    };
    std::size_t k = 0;
    // The next word as a value of `keyword`; a keyword there is not taken (the value is missing).
    auto value = [&](const std::string& keyword, auto read) {
        // The keyword found here is left in place for the main loop. In "COOL GAIN 3" COOL is
        // noted as having no value, k still points at GAIN, and GAIN then reads 3.
        if (k >= words.size() || IsKeyword(words[k])) {
            refuse(keyword, {});
            return;
        }
        // The word is consumed before it is tried, so a refused value is not looked at again as a
        // keyword.
        const std::string& word = words[k++];
        if (!read(word)) refuse(keyword, word);
    };
    while (k < words.size()) {
        const std::string word = words[k++];
        if (word == "EXPOSE") value(word, [&](const std::string& w) { return ReadWordInto<std::uint32_t>(w, m_nExpose); });
        else if (word == "GAIN") value(word, [&](const std::string& w) { return ReadWordInto<std::uint32_t>(w, m_nGain); });
        else if (word == "OFFSET") value(word, [&](const std::string& w) { return ReadWordInto<std::uint32_t>(w, m_nOffset); });
        else if (word == "SHUTTER") value(word, [&](const std::string& w) { return ReadWordInto<std::uint32_t>(w, m_nShutter); });
        else if (word == "BIN") value(word, [&](const std::string& w) { return ReadWordInto<std::uint16_t>(w, m_nBin); });
        else if (word == "COOL") value(word, [&](const std::string& w) { return ReadWordInto<std::uint16_t>(w, m_nCool); });
        else if (word == "XSCALE") value(word, [&](const std::string& w) { return ReadWordInto<float>(w, m_fXScale); });
        else if (word == "YSCALE") value(word, [&](const std::string& w) { return ReadWordInto<float>(w, m_fYScale); });
        else if (word == "XPOS") value(word, [&](const std::string& w) { return ReadWordInto<std::uint32_t>(w, m_nXPos); });
        else if (word == "YPOS") value(word, [&](const std::string& w) { return ReadWordInto<std::uint32_t>(w, m_nYPos); });
        else if (word == "XFULL") value(word, [&](const std::string& w) { return ReadWordInto<std::uint32_t>(w, m_nXFull); });
        else if (word == "YFULL") value(word, [&](const std::string& w) { return ReadWordInto<std::uint32_t>(w, m_nYFull); });
        else if (word == "TEMP") value(word, [&](const std::string& w) { return ReadWordInto<float>(w, m_fTemp); });
        else if (word == "CAMERA") value(word, [&](const std::string& w) { return (m_nCamera = CameraFromName(w)), true; });
        else if (word == "LIGHT") {
            // The name, then the two light numbers; each number that does not parse keeps its field.
            if (k >= words.size() || IsKeyword(words[k])) {
                refuse(word, {});
                // Without a name the two numbers are not tried, so a bare LIGHT gives one problem
                // and not three.
                continue;
            }
            // The first word is taken as the name even if it is a number. "LIGHT 50 60" sets the
            // index to -1, reads 60 as the first number and reports the second as missing.
            m_nLight = LightFromName(words[k++]);
            value("LIGHT's first number", [&](const std::string& w) { return ReadWordInto<int>(w, m_nLight1); });
            value("LIGHT's second number", [&](const std::string& w) { return ReadWordInto<int>(w, m_nLight2); });
        }
    }
    return whole;
}

std::string AcquisitionInfo::CameraName(int index) { return NameOf(kCameras, index); }
std::string AcquisitionInfo::LightName(int index) { return NameOf(kLights, index); }
int AcquisitionInfo::CameraFromName(const std::string& name) { return IndexOf(kCameras, name); }
int AcquisitionInfo::LightFromName(const std::string& name) { return IndexOf(kLights, name); }
