#pragma once

#include "ports/MainView.h"
#include "ports/Prompts.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

// A press of range button `range` (1..4): its quick pair becomes current, then its column of the
// file named under "LastOpened" is loaded. When that file cannot be opened or read, one message
// says which file and why; the captions and CalTable keep what they held, so the table rule goes
// on with the column loaded before.
void PressRange(int range, SharedState& state, SettingsStore& store, MainView& view,
                Prompts& prompts);
