#include "images/AcquisitionInfo.h"

#include <algorithm>
#include <locale>
#include <sstream>

#include "platform/Format.h"

namespace {

// Index -> name; indices missing here (4 among the cameras) have no name.
struct NamedIndex {
    int index;
    const char* name;
};
constexpr NamedIndex kCameras[] = {{0, "Dage"}, {1, "Retiga1300C"}, {2, "SonyX700"}, {3, "SonyXS910"}, {5, "DMK"}};
constexpr NamedIndex kLights[] = {{0, "Fostec8375"}, {1, "Volpi"}};

template <std::size_t N>
std::string NameOf(const NamedIndex (&table)[N], int index) {
    for (const auto& e : table)
        if (e.index == index) return e.name;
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
    T value{};
    if (!(in >> value)) return false;
    field = static_cast<F>(value);
    return true;
}

}  // namespace

void AcquisitionInfo::Reset() { *this = AcquisitionInfo{}; }

std::string AcquisitionInfo::FormatText() const {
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
    const std::size_t n = std::min(text.size(), size - 1);
    text.copy(buffer, n);
    buffer[n] = '\0';
}

bool AcquisitionInfo::ParseText(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::string word;
    while (in >> word) {
        bool ok = true;
        if (word == "EXPOSE") ok = ReadInto<std::uint32_t>(in, m_nExpose);
        else if (word == "GAIN") ok = ReadInto<std::uint32_t>(in, m_nGain);
        else if (word == "OFFSET") ok = ReadInto<std::uint32_t>(in, m_nOffset);
        else if (word == "SHUTTER") ok = ReadInto<std::uint32_t>(in, m_nShutter);
        else if (word == "BIN") ok = ReadInto<std::uint16_t>(in, m_nBin);
        else if (word == "COOL") ok = ReadInto<std::uint16_t>(in, m_nCool);
        else if (word == "XSCALE") ok = ReadInto<float>(in, m_fXScale);
        else if (word == "YSCALE") ok = ReadInto<float>(in, m_fYScale);
        else if (word == "XPOS") ok = ReadInto<std::uint32_t>(in, m_nXPos);
        else if (word == "YPOS") ok = ReadInto<std::uint32_t>(in, m_nYPos);
        else if (word == "XFULL") ok = ReadInto<std::uint32_t>(in, m_nXFull);
        else if (word == "YFULL") ok = ReadInto<std::uint32_t>(in, m_nYFull);
        else if (word == "TEMP") ok = ReadInto<float>(in, m_fTemp);
        else if (word == "CAMERA") {
            std::string name;
            ok = static_cast<bool>(in >> name);
            if (ok) m_nCamera = CameraFromName(name);
        } else if (word == "LIGHT") {
            std::string name;
            int first = 0, second = 0;
            ok = static_cast<bool>(in >> name >> first >> second);
            if (ok) {
                m_nLight1 = first;
                m_nLight2 = second;
                m_nLight = LightFromName(name);
            }
        }
        if (!ok) return false;
    }
    return true;
}

std::string AcquisitionInfo::CameraName(int index) { return NameOf(kCameras, index); }
std::string AcquisitionInfo::LightName(int index) { return NameOf(kLights, index); }
int AcquisitionInfo::CameraFromName(const std::string& name) { return IndexOf(kCameras, name); }
int AcquisitionInfo::LightFromName(const std::string& name) { return IndexOf(kLights, name); }
