#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/Segment.h"

using Segment3 = Segment<Vector3, 3>;
