#pragma once

#include "remote/RemoteInstrument.h"
#include "remote/RemoteMeasuring.h"
#include "remote/ScpiSession.h"
#include "support/WindowBench.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <optional>

// The main window on the simulated meter with the instrument over it and one client's session,
// as the SCPI server builds them (with the token it asks for, if any), without a socket. Each pass
// of the measuring loop runs pending Qt events as the program's pump does, and counts how deep
// loops are nested.
struct RemoteBench {
    explicit RemoteBench(const std::function<void(SimulatedD2xx&)>& beforeStart = {},
                         std::optional<AccessToken> token = std::nullopt)
        : window(beforeStart),
          session(
              instrument, [this](const QByteArray& line) { sent.append(line); }, std::move(token)) {
        window.pump.onPass = [this](int) {
            ++loopDepth;
            deepest = std::max(deepest, loopDepth);
            if (onPass) {
                onPass(window.pump.passes);
            }
            QCoreApplication::processEvents();
            --loopDepth;
        };
    }

    // Sends `line` and runs events until `answers` more answers are in, then a few rounds more:
    // commands run from queued events, and a measurement's loop from one queued behind them.
    QList<QByteArray> Exchange(const QByteArray& line, int answers) {
        const qsizetype before = sent.size();
        session.Receive(line + "\r\n");
        for (int round = 0; round < 1000 && sent.size() < before + answers; ++round) {
            QCoreApplication::processEvents();
        }
        for (int round = 0; round < QueuedHops; ++round) {
            QCoreApplication::processEvents();
        }
        return sent.mid(before);
    }
    static constexpr int QueuedHops = 3;
    QByteArray Ask(const QByteArray& query) { return Exchange(query, 1).value(0).trimmed(); }
    void Tell(const QByteArray& setting) { QVERIFY(Exchange(setting, 0).isEmpty()); }

    WindowBench window;
    RemoteMeasuring measuring{window.state, window.form.Measuring()};
    RemoteInstrument instrument{{window.state, window.store, window.form, window.prompts,
                                 window.form.Presentation(), measuring, window.form.Link()}};
    QList<QByteArray> sent;
    ScpiSession session;
    std::function<void(int pass)> onPass;
    int loopDepth = 0;
    int deepest = 0;
};
