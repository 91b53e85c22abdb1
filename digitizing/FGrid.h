#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/AreaCoord2D.h"

// A feature line: feature point ids joined in drawing order.
struct FGridLine {
    std::vector<int> ids;
    std::int16_t red = 255, green = 0, blue = 0;
    float width = 10.0f;
    std::string name = "Grid";   // read back as one word: no blanks
};

// A set of feature points drawn as dots.
struct FGridButton {
    std::vector<int> ids;
    std::int16_t red = 255, green = 255, blue = 0;
    float size = 10.0f;     // diameter of the dots
    float height = 5.0f;    // kept and stored, not drawn
    std::string name = "Points";
};

// The application's one feature grid: feature points held by area coordinates in a triangle of
// three mesh point ids, the lines through them and the button sets. Its file is ".fgd".
class FGrid {
public:
    FGrid() = default;
    virtual ~FGrid() = default;

    std::vector<AreaCoord2D> m_points;
    std::vector<FGridLine> m_lines;
    std::vector<FGridButton> m_buttons;

    // Empties points, lines and button sets.
    void Clear();
    // The file text: "##Points", "##Lines" and "##Buttons" sections, CR LF line ends.
    std::string FileText() const;
    // 1 written; 0 when the file cannot be written (a message box names it; an older file stays).
    int WriteFile(const std::string& path);
    // Appends what the file holds. 1 when its end was reached; 0 when it cannot be opened (a
    // message box names it; a name that is no regular file, such as a named pipe, is not
    // opened) or reading stopped at an unknown "##" head, a record line before any head, or a
    // value the settings dialog would refuse or that names no mesh point (no number, nan, inf,
    // beyond single precision, a vertex id below 0 or beyond the largest int, a colour not of
    // three numbers 0 to 255), a point whose id an earlier point of the file has, or a line or
    // button set whose ids are not all whole numbers within the int range: what came before
    // stays; LastError() says where. Also 0 when the file has no section head at all (not a
    // feature grid file).
    int ReadFile(const std::string& path);
    // Reads file text as ReadFile does; `source` names it in messages.
    int ReadText(const std::string& text, const std::string& source);
    // Largest feature point id + 1; 1 without feature points.
    int GetNextPointID() const;
    const std::string& LastError() const { return m_lastError; }
    // What the last read took as it stands but tells, one entry per record, naming the file and
    // the line: ids of a line or button set that name no feature point (a point deleted after the
    // line was drawn), and a point a line names again straight after itself (a second click on
    // it). The ids stay as read: the grid's saves write such lines too.
    const std::vector<std::string>& Warnings() const { return m_warnings; }

private:
    std::string m_lastError;
    std::vector<std::string> m_warnings;
};
