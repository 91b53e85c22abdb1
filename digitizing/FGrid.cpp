#include "digitizing/FGrid.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "digitizing/TextFiles.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

namespace {

std::string G(double v) { return korvo::Format("%g", v); }

std::string Colour(int r, int g, int b) { return korvo::Format("(%d,%d,%d)", r, g, b); }

// Every integer on a line, in order; the list ends at the first word that is not one.
std::vector<int> IdsOf(const std::string& line) {
    std::vector<int> ids;
    std::string text = line;
    korvo::WordReader reader(text);
    long long v = 0;
    while (reader.Int(v)) ids.push_back(static_cast<int>(v));
    return ids;
}

}  // namespace

void FGrid::Clear() {
    m_points.clear();
    m_lines.clear();
    m_buttons.clear();
}

int FGrid::GetNextPointID() const {
    int largest = 0;
    for (const AreaCoord2D& p : m_points) largest = std::max(largest, p.iden);
    return largest + 1;
}

std::string FGrid::FileText() const {
    std::string s = "##Points\r\n";
    for (const AreaCoord2D& p : m_points)
        s += korvo::Format("%d\t", p.iden) + G(p.s) + "\t" + G(p.t) +
             korvo::Format("\t%u\t%u\t%u\r\n", p.m_vertex0, p.m_vertex1, p.m_vertex2);
    s += "\r\n##Lines\r\n";
    for (const FGridLine& l : m_lines) {
        s += l.name + "\t" + G(l.width) + "\t" + Colour(l.red, l.green, l.blue) + "\t";
        for (const int id : l.ids) s += korvo::Format(" %d", id);
        s += "\r\n";
    }
    s += "\r\n##Buttons\r\n";
    for (const FGridButton& b : m_buttons) {
        s += b.name + "\t" + G(b.size) + "\t" + G(b.height) + "\t" + Colour(b.red, b.green, b.blue) + "\t";
        for (const int id : b.ids) s += korvo::Format(" %d", id);
        s += "\r\n";
    }
    return s;
}

int FGrid::WriteFile(const std::string& path) {
    if (!korvo::WriteFileAtomically(path, FileText())) {
        m_lastError = korvo::Format("Cannot open output file: %s", path.c_str());
        korvo::AppPrompts().Message(m_lastError, korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return 0;
    }
    m_lastError.clear();
    return 1;
}

int FGrid::ReadFile(const std::string& path) {
    std::string text;
    if (path.empty() || !korvo::ReadWholeFile(path, text)) {
        m_lastError = korvo::Format("Cannot open input file: %s", path.c_str());
        korvo::AppPrompts().Message(m_lastError, korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return 0;
    }
    return ReadText(text, path);
}

int FGrid::ReadText(const std::string& text, const std::string& source) {
    m_lastError.clear();
    korvo::WordReader in(text);
    enum class Section { None, Points, Lines, Buttons } section = Section::None;
    const auto fail = [&](const std::string& what) {
        m_lastError = korvo::Format("%s, line %d: %s", source.c_str(), in.Line(), what.c_str());
        return 0;
    };
    // A colour "(r,g,b)": a character before each number and one after the last.
    const auto colour = [&](std::int16_t& r, std::int16_t& g, std::int16_t& b) {
        char c;
        long long v[3];
        for (long long& value : v)
            if (!in.Char(c) || !in.Int(value)) return false;
        if (!in.Char(c)) return false;
        r = static_cast<std::int16_t>(v[0]);
        g = static_cast<std::int16_t>(v[1]);
        b = static_cast<std::int16_t>(v[2]);
        return true;
    };
    std::string word;
    bool sections = false;
    while (in.Word(word)) {
        if (word.rfind("##", 0) == 0) {
            sections = true;
            if (word == "##Points") section = Section::Points;
            else if (word == "##Lines") section = Section::Lines;
            else if (word == "##Buttons") section = Section::Buttons;
            else {
                std::printf("Unknown ## in feature grid file\n");
                std::fflush(stdout);
                return fail("Unknown ## in feature grid file: " + word);
            }
            continue;
        }
        switch (section) {
        case Section::None:
            break;   // words before the first section head are passed over
        case Section::Points: {
            AreaCoord2D p;
            p.iden = std::atoi(word.c_str());
            long long v0, v1, v2;
            if (!in.Double(p.s) || !in.Double(p.t) || !in.Int(v0) || !in.Int(v1) || !in.Int(v2))
                return fail("a feature point needs s, t and three vertex ids");
            p.m_vertex0 = static_cast<std::uint32_t>(v0);
            p.m_vertex1 = static_cast<std::uint32_t>(v1);
            p.m_vertex2 = static_cast<std::uint32_t>(v2);
            m_points.push_back(p);
            break;
        }
        case Section::Lines: {
            FGridLine l;
            l.name = word;
            double width;
            if (!in.Double(width) || !colour(l.red, l.green, l.blue))
                return fail("a feature line needs a width and a colour (r,g,b)");
            l.width = static_cast<float>(width);
            l.ids = IdsOf(in.RestOfLine());
            m_lines.push_back(l);
            break;
        }
        case Section::Buttons: {
            FGridButton b;
            b.name = word;
            double size, height;
            if (!in.Double(size) || !in.Double(height) || !colour(b.red, b.green, b.blue))
                return fail("a button set needs a size, a height and a colour (r,g,b)");
            b.size = static_cast<float>(size);
            b.height = static_cast<float>(height);
            b.ids = IdsOf(in.RestOfLine());
            m_buttons.push_back(b);
            break;
        }
        }
    }
    // A feature grid file always has its section heads: a file without any (empty, or not a
    // feature grid at all) is refused rather than read as an empty grid.
    if (!sections) {
        m_lastError = source + ": not a feature grid file (it has no ##Points, ##Lines or ##Buttons section)";
        return 0;
    }
    return 1;
}
