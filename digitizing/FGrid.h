#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/AreaCoord2D.h"

// A line of the feature grid: feature point ids joined in order.
struct FGridLine {
    std::vector<int> m_points;
    std::string m_strName = "Grid";
    std::uint32_t m_crColour = 0x0000FF;   // (255, 0, 0), red in the low byte
    int m_nWidth = 10;
};

// A set of feature points drawn as buttons.
struct FGridButton {
    std::vector<int> m_points;
    std::string m_strName = "Points";
    std::uint32_t m_crColour = 0x00FFFF;   // (255, 255, 0)
    int m_nSize = 10;
    int m_nInnerSize = 5;
};

// The application's one feature grid: feature points held by their area coordinates, the
// lines through them and the button sets, with the current line and button set.
//
// Its file (".fgd") is not read or written yet: ReadFile and WriteFile refuse, touching no
// file, and say so in LastError().
class FGrid {
public:
    FGrid() = default;
    virtual ~FGrid() = default;

    std::vector<AreaCoord2D> m_points;
    std::vector<FGridLine> m_lines;
    int m_nCurrentLine = -1;
    std::vector<FGridButton> m_buttons;
    int m_nCurrentButton = -1;

    // Empties points, lines and button sets.
    void Clear();
    // 1 when read or written; 0 (nothing touched) while the file format is not supported.
    int ReadFile(const std::string& path);
    int WriteFile(const std::string& path);
    const std::string& LastError() const { return m_lastError; }

private:
    std::string m_lastError;
};
