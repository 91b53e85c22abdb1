// A digitizing file that reaches up into the application.
#include "platform/Format.h"
#include "app/CKorvoDoc.h"
