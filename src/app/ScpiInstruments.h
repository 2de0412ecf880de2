#pragma once

#include "calibration/InstrumentFactory.h"

// The instruments of an automatic calibration as SCPI instruments on raw TCP sockets.
InstrumentFactory ScpiInstrumentFactory();
