#include "calibration/RangePress.h"

#include "calibration/CalFile.h"
#include "calibration/CalLoadFailure.h"
#include "measure/RangeSelection.h"

void PressRange(int range, SharedState& state, SettingsStore& store, MainView& view,
                Prompts& prompts) {
    ApplyQuickRange(range, state, view);
    const CalLoadResult result = LoadCalColumn(range, state, store, view);
    if (result.outcome == CalReadOutcome::Loaded) {
        return;
    }
    prompts.Inform(CalLoadFailureText(state.CalFileName, result) + QStringLiteral("\r\n") +
                   QStringLiteral("The range names and the full calibration table stay as they "
                                  "were; the quick calibration of range %1 is in use.")
                       .arg(range));
}
