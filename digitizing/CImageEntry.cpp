/*
 * Defines the constructor and destructor where CMekonData is complete, as the unique_ptr members
 * need to delete the models.
 */
#include "digitizing/CImageEntry.h"

#include "engine/model/CMekonData.h"

CImageEntry::CImageEntry() = default;

CImageEntry::~CImageEntry() = default;
