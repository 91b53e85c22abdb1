#pragma once

#include <map>
#include <string>
#include <vector>

#include "digitizing/CLayerData.h"

// One record of a tissue file: a name and two numbers.
struct CTissueAVIData {
    std::string m_strName;
    int m_nFirst = 0;
    int m_nSecond = 0;
};

// Readers and writers of the digitizing data files; holds no data, one is made per use.
//
// The layer file (".lay") is not read or written yet: both calls return 0 and touch no file,
// so loading an image with automatic layer loading on loads no layers.
class CFileIO {
public:
    // Skips lines up to "BEGIN_FILE", then reads records of a name and two integers until the
    // end; appends each record with a name. 0 when the file cannot be opened, else 1.
    int ReadTissueFile(const std::string& path, std::vector<CTissueAVIData>& list);

    int WriteLayerData(const std::string& path, const LayerMap& layers,
                       const std::string& imageName);
    int ReadLayerData(const std::string& path, LayerMap& layers);
};
