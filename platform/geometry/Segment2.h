#pragma once

#include "platform/Vector2.h"
#include "platform/geometry/Segment.h"

using Segment2 = Segment<Vector2, 2>;
