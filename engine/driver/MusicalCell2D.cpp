#include "engine/driver/MusicalCell2D.h"

