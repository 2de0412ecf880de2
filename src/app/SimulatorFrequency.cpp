#include "app/SimulatorFrequency.h"

void AttachSimulator(FrequencyChoice& choice, SimulatedD2xx& simulator, SimulatedInput input,
                     std::size_t module, QObject* context) {
    if (input == SimulatedInput::FollowsFrequency) {
        simulator.Rf(module).SetFrequencyHz(choice.FrequencyHz());
        QObject::connect(
            &choice, &FrequencyChoice::frequencyChanged, context != nullptr ? context : &choice,
            [&simulator, module](double hz) { simulator.Rf(module).SetFrequencyHz(hz); });
    }
    choice.SetDefaultGrid(QString::fromLatin1(DetectorLaw::GridPath));
}
