#include "remote/GeneratorSession.h"

GeneratorSession::GeneratorSession(const ScpiParser& parser, SimulatedGenerator& generator,
                                   Send send)
    : parser_(parser), generator_(generator), send_(std::move(send)) {}

void GeneratorSession::Receive(QByteArrayView bytes) {
    while (!abusive_) {
        const std::optional<ScpiLineReader::Piece> piece = lines_.Next(bytes);
        if (!piece) {
            break;
        }
        if (piece->overrun) {
            client_.errors.Push({ScpiCode::InputBufferOverrun,
                                 "line longer than " +
                                     QByteArray::number(ScpiLineReader::MaxLineBytes) + " bytes"});
            Strike();
            continue;
        }
        if (const std::optional<QByteArray> response = RunLine(piece->line)) {
            send_(*response + '\n');
        }
    }
    abusive_ = abusive_ || lines_.Endless();
}

std::optional<QByteArray> GeneratorSession::RunLine(QByteArrayView line) {
    const QList<ScpiParsed> parsed = parser_.ParseLine(line);
    std::optional<QByteArray> response;
    bool understood = false;
    for (const ScpiParsed& unit : parsed) {
        if (const auto* error = std::get_if<ScpiError>(&unit)) {
            client_.errors.Push(*error);
            continue;
        }
        understood = true;
        if (const std::optional<QByteArray> answer =
                RunGeneratorCommand(std::get<ScpiCommand>(unit), generator_, client_)) {
            response = response ? *response + ';' + *answer : *answer;
        }
    }
    if (understood) {
        strikes_ = 0;
    } else if (!parsed.isEmpty()) {
        Strike();
    }
    return response;
}

void GeneratorSession::Strike() {
    abusive_ = abusive_ || ++strikes_ >= StrikeLimit;
}
