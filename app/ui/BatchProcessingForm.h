#pragma once

#include "app/MekonBatchProcessing.h"
#include "app/ui/RecordForm.h"

// The form of "Mekon Batch Processing": the Voronoi series group with "Browse" and "Apply",
// the batch group with "Browse and Apply", and the random adjustments. Each button first takes
// the values shown (a value that is not a number is refused, naming its field), then runs its
// work; the dialog stays open. OK and Cancel only close it.
class BatchProcessingForm : public RecordForm<CMekonBatchProcessing> {
    Q_OBJECT
public:
    BatchProcessingForm(CMekonBatchProcessing& record, korvo::Prompts* prompts, QWidget* parent);
    // Runs one of the record's buttons on the values shown; false when they are refused.
    bool Press(std::function<void(CMekonBatchProcessing&)> CMekonBatchProcessing::*work);
};
