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

// Readers and writers of the digitizing data files; one is made per use.
class CFileIO {
public:
    virtual ~CFileIO() = default;

    // Skips lines up to "BEGIN_FILE", then reads records of a name and two integers until the
    // end; appends each record with a name. 0 when the file cannot be opened, else 1.
    int ReadTissueFile(const std::string& path, std::vector<CTissueAVIData>& list);

    // The layer file (".lay") of an image: a "BEGIN_FILE" head with the image's name, then each
    // layer in ascending id with its points, auxiliary lines and circles. 1 written; 0 when it
    // cannot be written (a message box names the file; an older file stays). A missing last
    // folder level is created.
    int WriteLayerData(const std::string& path, const LayerMap& layers, const std::string& imageName);
    // Adds the file's layers to the map (a layer whose id the map holds already is dropped).
    // 1 when the file opens, whatever it holds; 0 (no message) when it does not. Reading ends
    // at an unexpected word or a value that is not a number, keeping the layers read so far;
    // LastError() then names the file and line.
    int ReadLayerData(const std::string& path, LayerMap& layers);
    // The file text WriteLayerData writes.
    static std::string LayerFileText(const LayerMap& layers, const std::string& imageName);

    const std::string& LastError() const { return m_lastError; }

private:
    std::string m_lastError;
};
