#include "app/SignalStop.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};

void OnSignal(int signalNumber) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a stop request: losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

bool SetHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signalNumber, &action, nullptr) == 0;
}

} // namespace

SignalStop::SignalStop() {
    if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) {
        return;
    }
    if (!SetHandler(SIGINT, OnSignal) || !SetHandler(SIGTERM, OnSignal)) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalStop::Check);
}

SignalStop::~SignalStop() {
    SetHandler(SIGINT, SIG_DFL);
    SetHandler(SIGTERM, SIG_DFL);
    notifier_.reset();
    for (int& end : pipeEnds) {
        if (end >= 0) {
            close(end);
            end = -1;
        }
    }
}

void SignalStop::Check() {
    if (!notifier_) {
        return;
    }
    unsigned char byte = 0;
    int last = 0;
    while (read(pipeEnds[0], &byte, 1) == 1) {
        last = byte;
    }
    if (last != 0) {
        emit stopRequested(last);
    }
}

void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}
