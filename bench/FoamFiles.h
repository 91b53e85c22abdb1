#pragma once

// Foam models written to a file and loaded back, and the block-size lists that the foam
// benchmark programs take on their command lines.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"

namespace benchsupport {

// The sizes of "2,3,4" (the text after "--blocks="): each number of at least 2, in order,
// up to the first thing that is not a number.
inline std::vector<int> ParseBlockList(const char* list)
{
    std::vector<int> blocks;
    for (const char* p = list; *p;) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p) break;
        if (v >= 2) blocks.push_back(static_cast<int>(v));
        p = *end == ',' ? end + 1 : end;
    }
    return blocks;
}

// Writes a model text to `file` and loads it. Null when the file cannot be written or the
// model does not load (which is printed with the reason).
inline std::unique_ptr<CMekonData> WriteAndLoadFoam(const std::filesystem::path& file, const std::string& text)
{
    {
        FILE* out = std::fopen(file.string().c_str(), "w");
        if (!out) return nullptr;
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    auto model = std::make_unique<CMekonData>(file.string());
    if (model->LoadModel(false) != 3) {
        std::printf("%s: %s\n", file.string().c_str(), model->LastError().c_str());
        return nullptr;
    }
    return model;
}

}  // namespace benchsupport
