#pragma once

#include "ports/MainView.h"
#include "ports/Prompts.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

// How the calibration file came up at start.
struct StartupLoad {
    // Calls of LoadCalColumn made: 1 to 3.
    int attempts = 0;
    // True when no file could be loaded, nor "Default.cal" written and read back: CalTable and
    // the captions then hold the default calibration from memory, CalFileName holds the default
    // file's full path, and the file label says that the built-in table is in use.
    bool builtInTable = false;
};

// Brings the calibration state up at start: names, "N" under "Active", the eight quick counts,
// Range 2 selected, the check box restored, and Range 2's column of the file under "LastOpened",
// falling back to "Default.cal" in the data folder (CalFolder.h) and creating it when needed.
// "LastOpened" is made a full path first (LastOpenedPath.h), which moves an earlier version's
// Default.cal out of the folder the program was started from.
//
// A stored configuration text that cannot be used (SettingsCheck.h: a quick count that is no
// count, a FullCalibration other than "0" or "1", an offset or bench setting that is not one)
// gives its key's default for this run; one message lists every such key with its text. Nothing
// is written in its place: the file keeps the text until the user corrects it or saves a new
// value. The offsets themselves are read after this (LevelPresentation::LoadOffsets).
//
// The load attempts are bounded: a non-default file that fails points "LastOpened" at
// "Default.cal" once; "Default.cal" failing is rewritten once. When a further attempt could not
// succeed (the file cannot be written, or fails again after being written, or the store did not
// keep "LastOpened"), one message names the file, its full path and the reason, and the program
// runs on the built-in default table (see StartupLoad). Every message names the files it is
// about by their full paths.
StartupLoad LoadSettings(SharedState& state, SettingsStore& store, MainView& view,
                         Prompts& prompts);

// The file label while the built-in table is in use.
QString BuiltInCalLabel();
