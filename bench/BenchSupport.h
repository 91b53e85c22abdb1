#pragma once

// Small helpers shared by the benchmark programs.

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace benchsupport {

// The process's peak resident memory so far, in MiB (getrusage ru_maxrss is in KiB on Linux).
inline double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// "<temporary folder>/<prefix><process id>", created; the program removes it when it ends.
inline std::filesystem::path MakeTempFolder(const std::string& prefix)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace benchsupport
