#pragma once

// Creates the application object and runs the main window (and the SCPI server when asked).
int RunDesktop(int& argc, char** argv);
