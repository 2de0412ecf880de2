#pragma once

#include "remote/ClientMeasurement.h"
#include "remote/ScpiDataFormat.h"
#include "remote/StatusRegisters.h"

#include <QByteArray>

// The units a client may have its levels answered in. dBm and dBuV are the window's dBm, the
// others its W; UNIT:POW sets both.
enum class AnswerUnit { Dbm, Dbuv, Watts, Milliwatts, Microwatts };

// What belongs to one client rather than to the meter: its status registers, its trigger system
// and measurement, and how its answers are written.
struct ScpiClientState {
    StatusRegisters status;
    ClientMeasurement measurement;
    ScpiDataFormat format;
    AnswerUnit unit = AnswerUnit::Dbm;
    // CONF's expected level and resolution as CONF? gives them back.
    QByteArray configuration = "DEF,DEF";
};
