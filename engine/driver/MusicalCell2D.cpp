#include "engine/driver/MusicalCell2D.h"

#include "engine/model/MessageLog.h"
#include "platform/Format.h"

int MusicalCell2D::DivideCell2D(int cellId)
{
    (void)m_pModel;
    MessageLog::Instance()->Write(korvo::Format(
        "Cell2D %d was not divided: this version of the engine cannot divide two-dimensional cells yet\n", cellId));
    return -1;
}
