#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// Every writer that replaces a file writes it first to "<name>.tmpL<pid>.<n>" beside it: a
// write, failed or not, must leave no such file behind.
inline void ExpectNoTemporaryFileIn(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        EXPECT_EQ(it->path().filename().string().find(".tmp"), std::string::npos) << it->path();
}
