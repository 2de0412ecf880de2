#pragma once

#include "calibration/CalFile.h"
#include "ports/MainView.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

// The default calibration: ranges named "Range 1".."Range 4", each the same straight line from
// 200 counts at -80 dBm to 3920 counts at +13 dBm, 40 counts per dB.

CalNames DefaultCalNames();
// Data row k (0..93): the count 200 + 40k at k - 80 dBm.
float DefaultCalCount(int row);
// Every count as written in the default file: one blank, the digits, one blank.
CalRows DefaultCalRows();

// Writes "Default.cal" in the data folder (CalFolder.h), creating the folder when needed, and
// makes it current: CalFileName (its full path) at once, then, once the file is written,
// "LastOpened" and the file label. On failure the store and the label keep what they had and the
// result says why.
CalWriteResult CreateDefaultCal(SharedState& state, SettingsStore& store, MainView& view);
