#include "app/CommandLine.h"
#include "app/DesktopRun.h"
#include "app/HeadlessRun.h"

// The window, or with --headless a run that needs no display at all (as do --help and
// --version): which application object is made depends on it, so that is settled before any
// other argument is read.
int main(int argc, char** argv) {
    return NeedsNoDisplay(argc, argv) ? RunHeadless(argc, argv) : RunDesktop(argc, argv);
}
