#pragma once

#include "calibration/Correction.h"
#include "ports/MainView.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include <QString>

#include <array>
#include <optional>

using CalColumn = std::array<float, SharedState::CalTableSize>;

// The level of a count on the calibration table, interpolated between whole dBm. Empty for a
// count of 0, and where two equal neighbours leave the level undefined.
std::optional<float> TableRuleLevel(float count, const CalColumn& table);
// The level on the straight line through the quick calibration points. Empty for a zero slope.
std::optional<float> QuickRuleLevel(float count, float activeZero, float countsPerDb);
// "#0.0dBm": one decimal, rounded half away from zero, "dBm" directly behind.
QString FormatLevel(float level);

// The level of a count by the rule the check box's state chooses (1: the table).
std::optional<float> LevelByRule(const SharedState& state, int fullCalibrationState, float count);
// Converts a count by the calibration in use (the frequency calibration, or the rule the check
// box chooses), shows it on lblDBM and stores it under "Reading". An undefined level leaves both
// as they were. Gives the conversion, the level shown among it.
Correction ShowLevel(const SharedState& state, MainView& view, SettingsStore& store, float count);
