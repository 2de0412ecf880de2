#pragma once

#include "ports/Prompts.h"
#include "state/SettingsStore.h"

// Makes the file under "LastOpened" an absolute path, so that every start finds the same file
// whichever folder it was started from. Earlier versions stored names as given, resolved against
// the folder the program was started from, and kept "Default.cal" there; a relative name is
// resolved against that folder (the current one) once and stored as a full path.
//
// The default file moves to the data folder (CalFolder.h): a "Default.cal" stored by name (or
// nothing stored, which reads as that name) that is in the current folder while the data folder
// has none is copied there, and one message names both paths; the original is never changed or
// deleted. When it cannot be copied, the message names both paths and why, and the original is
// used where it is. Otherwise "LastOpened" names the data folder's Default.cal, which start-up
// creates when it is missing.
void MakeLastOpenedAbsolute(SettingsStore& store, Prompts& prompts);
