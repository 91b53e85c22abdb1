// EngineUtil::PrintMatrix lives in the engine library because it writes to the engine
// message log; the rest of EngineUtil is in the foundation library, which must not depend
// on the engine.
#include "engine/model/MessageLog.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"

void EngineUtil::PrintMatrix(const NestedMatrix& M) const {
    MessageLog* log = MessageLog::Instance();
    if (!M.empty()) {
        const std::size_t cols = M[0].size();
        for (const auto& row : M) {
            for (std::size_t j = 0; j < cols; ++j) log->Write(korvo::Format("%0.2f\t", row[j]));
            log->Write("\n");
        }
    }
    log->Write("\n");
}
