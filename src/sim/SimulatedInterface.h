#pragma once

#include "sim/LinkModel.h"
#include "sim/MpsseEngine.h"
#include "sim/ReceiveQueue.h"
#include "sim/UsbTransmitter.h"

#include <cstdint>

// The state of one FT2232 interface while it is on the bus: its engine and pins live in the chip
// and outlast a handle; its receive queue belongs to the open handle.
struct SimulatedInterface {
    explicit SimulatedInterface(PinPeripheral* lowByte, uint64_t powerCycle)
        : engine(lowByte), powerCycle(powerCycle) {}

    MpsseEngine engine;
    ReceiveQueue queue;
    UsbTransmitter transmitter;
    uint8_t latencyTimerMs = LinkModel::DefaultLatencyTimerMs;
    uint8_t bitMode = 0;
    uint64_t powerCycle = 0;
    // When the bus has carried the last write to the chip.
    SimTime outFreeAt{};
};
