#include "station/StationPortStatus.h"

#include "portrun/RunWords.h"

void CountUpdate(StationPortStatus& port, const PortRunStatus& update, FailureReason reason) {
    StationBoardTally& tally = port.boards[update.boardCode];
    // A receiver that got no image leaves the board's image as an earlier one found it.
    if (update.identity) {
        tally.image = ImageName(update);
    } else if (tally.image.empty()) {
        tally.image.assign(1, '-');  // (a literal here trips a false -Wrestrict of GCC 12)
    }
    if (reason == FailureReason::None) {
        ++port.completed;
        ++tally.completed;
    } else if (reason == FailureReason::Interrupted) {
        ++port.interrupted;
        ++tally.interrupted;
    } else {
        ++port.failed;
        ++tally.failed;
    }
}
