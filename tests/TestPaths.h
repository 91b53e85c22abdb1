#pragma once

// Where this checkout's fixtures and examples are. The folders are fixed when the tests are
// built, in one small file, so that the compile line of every test file is the same in every
// checkout and a compiler cache serves them all.
namespace korvo_test {
const char* DataDir();
const char* ExamplesDir();
}  // namespace korvo_test
