#pragma once

#include "sim/RfSource.h"

#include <QObject>

#include <cstdint>
#include <random>

// A signal generator whose output is the simulated meter's input (RfSource): its frequency, its
// level and its output switch, plus what a test needs to know the generator is not perfect: a
// fixed level error (the level at the output is the set level plus it) and a random level error,
// drawn anew from a seeded normal distribution at every level setting and held within
// NoiseBound standard deviations. Output off leaves no signal at the meter: the RF source's
// minimum level.
//
// The settings a client changes are checked against the generator's range; the simulation's own
// (error, noise, seed) are test fixtures that *RST (Reset) leaves as they are.
class SimulatedGenerator : public QObject {
    Q_OBJECT
public:
    // What the generator can be set to, as a bench generator's data sheet gives it.
    struct Span {
        double minimumHz = 9e3;
        double maximumHz = 6e9;
        double minimumDbm = -130.0;
        double maximumDbm = 20.0;
    };

    // The state after *RST, as Rohde & Schwarz's generators preset: 1 GHz, -30 dBm, RF off.
    static constexpr double ResetFrequencyHz = 1e9;
    static constexpr double ResetLevelDbm = -30.0;
    // How far the simulation's errors may be set.
    static constexpr double MaxLevelErrorDb = 20.0;
    static constexpr double MaxNoiseDb = 10.0;
    // A draw of the random level error is held within this many standard deviations.
    static constexpr double NoiseBound = 3.0;
    static constexpr std::uint32_t DefaultSeed = 1;

    // Starts in the reset state and applies it to `input` at once.
    explicit SimulatedGenerator(RfSource& input, QObject* parent = nullptr);

    const Span& Range() const { return span_; }
    // A span whose limits are not in order is refused. The settings are held within the new one.
    bool SetRange(const Span& span);

    // Each setter refuses (false, nothing changed) a value outside the range or not a number.
    bool SetFrequencyHz(double hz);
    double FrequencyHz() const { return frequencyHz_; }
    // Draws the random level error anew.
    bool SetLevelDbm(double levelDbm);
    double LevelDbm() const { return levelDbm_; }
    void SetOutput(bool on);
    bool Output() const { return output_; }

    // The fixed level error, -MaxLevelErrorDb to MaxLevelErrorDb.
    bool SetLevelErrorDb(double db);
    double LevelErrorDb() const { return levelErrorDb_; }
    // The random level error's standard deviation, 0 (none) to MaxNoiseDb; applies from the
    // next level setting.
    bool SetNoiseDb(double sigmaDb);
    double NoiseDb() const { return noiseDb_; }
    // Starts the random level errors' sequence afresh; the next level setting draws its first.
    void Seed(std::uint32_t seed);
    // The random level error of the level set last.
    double DrawnErrorDb() const { return drawnErrorDb_; }

    // What the generator puts out: the set level with both errors, without the meter's limits.
    double OutputLevelDbm() const { return levelDbm_ + levelErrorDb_ + drawnErrorDb_; }
    // The level actually applied at the meter's input: the output within the RF source's
    // limits, or its minimum level with the output off.
    double AppliedLevelDbm() const { return input_.LevelDbm(); }

    // *RST: frequency, level and output as ResetFrequencyHz, ResetLevelDbm and off.
    void Reset();

signals:
    // Any setting, or what reaches the meter, has changed.
    void changed();

private:
    void DrawError();
    void Apply();

    RfSource& input_;
    Span span_;
    double frequencyHz_ = ResetFrequencyHz;
    double levelDbm_ = ResetLevelDbm;
    bool output_ = false;
    double levelErrorDb_ = 0.0;
    double noiseDb_ = 0.0;
    double drawnErrorDb_ = 0.0;
    std::mt19937 noise_{DefaultSeed};
    std::normal_distribution<double> gauss_;
};
