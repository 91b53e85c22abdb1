#include <gtest/gtest.h>

  #  include "app/Doc.h"
