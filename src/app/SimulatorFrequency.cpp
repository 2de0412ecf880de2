#include "app/SimulatorFrequency.h"

void AttachSimulator(FrequencyChoice& choice, SimulatedD2xx& simulator, SimulatedInput input) {
    if (input == SimulatedInput::FollowsFrequency) {
        simulator.Rf().SetFrequencyHz(choice.FrequencyHz());
        QObject::connect(&choice, &FrequencyChoice::frequencyChanged, &choice,
                         [&simulator](double hz) { simulator.Rf().SetFrequencyHz(hz); });
    }
    choice.SetDefaultGrid(QString::fromLatin1(DetectorLaw::GridPath));
}
