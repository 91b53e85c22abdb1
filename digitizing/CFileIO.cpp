#include "digitizing/CFileIO.h"

#include <fstream>
#include <sstream>

int CFileIO::ReadTissueFile(const std::string& path, std::vector<CTissueAVIData>& list) {
    std::ifstream in(path);
    if (!in) return 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "BEGIN_FILE") break;
    }
    // Whitespace-separated records of a name and two integers; reading stops at the first
    // record that does not have that shape.
    CTissueAVIData record;
    while (in >> record.m_strName >> record.m_nFirst >> record.m_nSecond) {
        if (!record.m_strName.empty()) list.push_back(record);
    }
    return 1;
}

int CFileIO::WriteLayerData(const std::string&, const LayerMap&, const std::string&) {
    return 0;
}

int CFileIO::ReadLayerData(const std::string&, LayerMap&) { return 0; }
