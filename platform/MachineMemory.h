#pragma once

#include <string>

namespace korvo {

// The memory the machine can give a process now without swapping ("MemAvailable" of
// /proc/meminfo), in bytes; an infinity when the system does not say.
double AvailableMemoryBytes();

// A number of bytes as people read it: "512 bytes", "3.2 MB", "19 GB", "1.5 TB".
std::string MemoryText(double bytes);

}  // namespace korvo
