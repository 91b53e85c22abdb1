#pragma once

#include <string>

// "<path without extension>.saved.O", or where a copy of that name was saved before,
// ".saved2.O", ".saved3.O", ...: the first free name beside `path` for a digitisation kept
// beside the file it would have replaced, so one kept copy is never replaced by the next.
std::string SavedBesidePath(const std::string& path);
