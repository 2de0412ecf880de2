#pragma once

#include "ports/Clock.h"
#include "ports/EventPump.h"

#include <cstdint>

// Waits, letting pending events run, until the counter shows `milliseconds` have passed.
// The wait is a fixed-point number of milliseconds times 10 000. Without a usable counter it
// sleeps instead and runs no events.
void Delay(Clock& clock, EventPump& pump, int64_t millisecondsTimes10000);
