#pragma once

#include "measure/Capture.h"

#include <QString>

// A headless burst capture as the command line asks for it.
struct CaptureRequest {
    CaptureSetup setup;
    // The CSV file to write once the capture is complete; "-" is standard output.
    QString outPath;
};
