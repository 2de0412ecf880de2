#pragma once

#include <QString>

#include <vector>

// What stands between the point of interest and the sensor (attenuators, cables, couplers), in
// order from the source. Each component's loss in dB is added to the measured level, as an offset
// is: a 30 dB pad in front of the sensor makes -10 dBm read at the sensor +20 dBm at the source.
// A negative loss is a gain (an amplifier).

enum class LossKind {
    // One loss at every frequency.
    Fixed,
    // Losses at given frequencies, entered by hand.
    Table,
    // A two-port's Touchstone file: the loss is -20 log10 |S21|.
    Touchstone,
};

struct LossPoint {
    double frequencyHz = 0.0;
    double lossDb = 0.0;
};

struct LossComponent {
    QString name;
    LossKind kind = LossKind::Fixed;
    // Fixed: the loss.
    double fixedDb = 0.0;
    // Table and Touchstone: the loss at each frequency, frequencies rising strictly; for a
    // Touchstone file as read from it.
    std::vector<LossPoint> points;
    // Touchstone: the file, as an absolute path.
    QString path;
};

struct LossStack {
    std::vector<LossComponent> components;
};

// Bounds on a stack, so a file or an entry cannot grow it without end.
constexpr int LossStackMaxComponents = 64;
constexpr int LossTableMaxPoints = 100000;
constexpr int LossNameMaxLength = 200;

// A component built from what the user entered or a file holds, or why it cannot be one.
struct LossComponentMade {
    LossComponent component;
    QString error;

    bool Ok() const { return error.isEmpty(); }
};

// Why a name, its blanks dropped, cannot be a component's; empty when it can.
QString LossNameFault(const QString& name);

// A name is one line of 1 to LossNameMaxLength characters, blanks around it dropped; losses and
// frequencies are finite, frequencies 0 Hz or more and rising strictly, 1 to LossTableMaxPoints
// of them.
LossComponentMade MakeFixedLoss(const QString& name, double lossDb);
LossComponentMade MakeTableLoss(const QString& name, std::vector<LossPoint> points);
// Reads the file now (Touchstone.h); the component keeps its absolute path and its losses. When
// the file is gone the error says so in those words.
LossComponentMade MakeTouchstoneLoss(const QString& name, const QString& path);

// A loss at one frequency. Between a table's frequencies the loss is interpolated linearly in
// frequency (not in its logarithm: a cable's loss grows about as the square root of frequency,
// which a straight line between neighbours follows more closely, and 0 Hz stays usable). Outside
// the table's frequencies the nearest end's loss holds, and outsideTable says so. A frequency that
// is not a number gives a loss that is not one.
struct LossAtFrequency {
    double lossDb = 0.0;
    bool outsideTable = false;
};

LossAtFrequency ComponentLoss(const LossComponent& component, double frequencyHz);
// The sum of the components' losses; outside when any of them is.
LossAtFrequency TotalLoss(const LossStack& stack, double frequencyHz);

// The total and each component in order, one decimal each, the total's sign always shown:
// "+30.4 dB: 30.0 dB pad, 0.4 dB cable"; a component held outside its frequencies is marked
// "(outside its frequencies)". An empty stack is "+0.0 dB".
QString DescribeLosses(const LossStack& stack, double frequencyHz);
