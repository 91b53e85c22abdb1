#include "digitizing/Reads.h"
#include "platform/Format.h"
