#pragma once

// Small edits of a fixture's text for one case of a test.

#include <gtest/gtest.h>

#include <string>

namespace korvo_test {

// `text` with the first `from` replaced by `to`; a failure of the test when `from` is not there,
// so a case whose fixture changed under it does not pass on the unedited text.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no \"" << from << "\"";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace korvo_test
