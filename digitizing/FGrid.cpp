#include "digitizing/FGrid.h"

void FGrid::Clear() {
    m_points.clear();
    m_lines.clear();
    m_buttons.clear();
    m_nCurrentLine = -1;
    m_nCurrentButton = -1;
}

int FGrid::ReadFile(const std::string& path) {
    m_lastError = "Feature grid files cannot be read yet: " + path;
    return 0;
}

int FGrid::WriteFile(const std::string& path) {
    m_lastError = "Feature grid files cannot be written yet: " + path;
    return 0;
}
