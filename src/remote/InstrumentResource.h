#pragma once

#include <QString>

#include <optional>

// Where an outside instrument (a signal generator, a reference power meter) answers SCPI: a raw
// TCP socket, one command line per LF, as VISA's TCPIP::host::port::SOCKET resources reach it.
struct InstrumentResource {
    // The port raw-socket SCPI instruments listen on unless told otherwise.
    static constexpr quint16 DefaultPort = 5025;

    // A name, an IPv4 address, or an IPv6 address without its brackets.
    QString host;
    quint16 port = DefaultPort;

    // As messages name it: "TCPIP::192.168.1.20::5025::SOCKET", "TCPIP::[fe80::1]::5025::SOCKET".
    QString Name() const;
};

struct ResourceRead {
    std::optional<InstrumentResource> resource;
    // For the user when there is no resource: the text as given and what is wrong with it.
    QString error;
};

// Reads a resource as the user gives it: TCPIP::host::port::SOCKET with any board number after
// TCPIP and the keywords in any case, TCPIP::host::SOCKET, or a bare host or host:port (the
// latter two on DefaultPort). IPv6 addresses go in brackets. Other VISA resources (INSTR, GPIB,
// USB, ASRL), a port outside 1 to 65535 and an empty or malformed host are refused.
ResourceRead ParseInstrumentResource(const QString& text);
