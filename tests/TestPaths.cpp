#include "tests/TestPaths.h"

namespace korvo_test {
const char* DataDir() { return KORVO_TEST_DATA_DIR; }
const char* ExamplesDir() { return KORVO_EXAMPLES_DIR; }
}  // namespace korvo_test
