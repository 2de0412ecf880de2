#pragma once

#include <QString>

#include <optional>

// Two meters on a directional coupler: one on the port coupled to the forward wave, one on the
// port coupled to the reflected wave. What the line carries follows from their levels and the
// ports' coupling factors.
//
// A load reflects at most what reaches it, so the reflected power stays below the forward power
// and |Γ| below 1. Readings can say otherwise (a coupler's limited directivity, an uncalibrated
// meter, an open or shorted line measured within the meters' errors): |Γ| and the return loss are
// then given as measured (|Γ| 1 or more, return loss 0 dB or less), the state says the reflection
// is total, and the SWR and the mismatch loss, which have no finite value there, are +infinity.
// SwrText shows that as "∞". No quantity is ever clamped to a finite stand-in.

// The dB difference of two levels, `levelDbm` over `referenceDbm`; empty when either is missing.
std::optional<double> RatioDb(std::optional<double> levelDbm, std::optional<double> referenceDbm);

// The level on the main line from a coupled port's level and the port's coupling factor: how
// many dB the port lies below the line (20 for a 20 dB coupler).
double LineLevelDbm(double portLevelDbm, double couplingDb);

// |Γ| from the reflected and forward powers on the line, in dBm.
double ReflectionFromLevels(double forwardDbm, double reflectedDbm);
// From |Γ| (0 or more): the return loss in dB, +infinity for no reflection.
double ReturnLossDb(double reflection);
// From |Γ|: (1 + |Γ|) / (1 - |Γ|); +infinity for |Γ| of 1 or more.
double Swr(double reflection);
// From |Γ|: the share of the forward power the load does not take, -10 log10(1 - |Γ|²) dB;
// +infinity for |Γ| of 1 or more.
double MismatchLossDb(double reflection);

enum class ReflectionState {
    Unknown, // a level is missing
    Partial, // |Γ| below 1
    Total,   // the reflected power reads at or above the forward power
};

struct CouplerPorts {
    double forwardCouplingDb = 0.0;
    double reflectedCouplingDb = 0.0;
};

// What the line carries. Each value is empty when a level it needs is missing.
struct LineReadout {
    std::optional<double> forwardDbm;
    std::optional<double> reflectedDbm;
    std::optional<double> returnLossDb;
    std::optional<double> reflection;
    std::optional<double> swr;
    std::optional<double> mismatchLossDb;
    // Forward less reflected power, in W: negative when the reflected power reads higher.
    std::optional<double> netWatts;
    ReflectionState state = ReflectionState::Unknown;
};

// The line's powers from the forward and reflected ports' levels, in dBm.
LineReadout ReadLine(std::optional<double> forwardPortDbm, std::optional<double> reflectedPortDbm,
                     const CouplerPorts& ports);

// "1.50"; "∞" for an infinite SWR; the no-value dash when there is none.
QString SwrText(std::optional<double> swr);
