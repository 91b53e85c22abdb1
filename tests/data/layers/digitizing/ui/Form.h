// Windows sit above every folder.
#include "app/CKorvoDoc.h"
