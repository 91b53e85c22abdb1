#pragma once

#include <string>

// The integer values of the application profile that the mesh reads and writes (the
// per-stack triplet counters). The application's profile implements it.
class ProfileInts {
public:
    virtual ~ProfileInts() = default;
    virtual int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) const = 0;
    virtual void WriteProfileInt(const std::string& section, const std::string& key, int value) = 0;
};
