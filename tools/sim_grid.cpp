// Writes the simulated meter's frequency calibration (SimulatedGrid.h) to the file named on the
// command line: data/simulated-detector.fcal is made by
//   wattline_sim_grid data/simulated-detector.fcal
// whenever the detector's law changes.

#include "SimulatedGrid.h"
#include "calibration/GridFile.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wattline_sim_grid FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const CalWriteResult written =
        WriteGridFile(path, SimulatedDetectorGrid(), SimulatedDetectorComments());
    if (!written.ok) {
        std::fprintf(stderr, "wattline_sim_grid: %s: %s\n", argv[1],
                     qPrintable(written.description));
        return 1;
    }
    return 0;
}
