#pragma once

#include "measure/Capture.h"

#include <QByteArray>

#include <span>

// A complete capture as CSV, for the bench's Save… and the headless --capture: a header row
// "offset_us,level_dbm", then one row per reading, oldest first: its time from the trigger
// reading's in whole microseconds (negative before it) and its level in dBm with offset and
// losses applied, three decimals, "." as decimal point whatever the locale.
QByteArray CaptureCsv(std::span<const CapturePoint> points);
