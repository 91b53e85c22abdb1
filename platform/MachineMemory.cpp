/*
 * Reads how much memory the kernel can still give and words byte counts for people, in steps of
 * 1000, not 1024.
 */
#include "platform/MachineMemory.h"

#include <cmath>
#include <fstream>
#include <limits>

#include "platform/Format.h"

namespace korvo {

double AvailableMemoryBytes()
{
    std::ifstream in("/proc/meminfo");
    std::string key, unit;
    double kib = 0.0;
    // Words are taken in threes, so every line ahead of the wanted one must carry a unit.
    while (in >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024.0;
    return std::numeric_limits<double>::infinity();
}

std::string MemoryText(double bytes)
{
    if (!std::isfinite(bytes)) return "unbounded memory";
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB"};
    if (bytes < 1000.0) return Format("%.0f bytes", bytes);
    double value = bytes / 1000.0;
    int unit = 0;
    // 3200000 bytes pass as 3200 kB and end as "3.2 MB".
    while (value >= 1000.0 && unit + 1 < 5) {
        value /= 1000.0;
        ++unit;
    }
    return Format(value < 10.0 ? "%.1f %s" : "%.0f %s", value, units[unit]);
}

}  // namespace korvo
