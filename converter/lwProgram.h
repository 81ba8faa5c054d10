// The running program as it was started. It is read once, so replacing the executable while
// the window is open (an upgrade) changes nothing of what this run writes or shows.
#pragma once

#include <string>

#include "avVerInfo.h"

struct TlwRunningProgram {
    TlwRunningProgram();  // reads the running executable

    std::string Path;  // the executable's path at start-up
    // Its file name as UTF-8 text: other bytes read as ISO-8859-1, control characters that no
    // XML text may hold as U+FFFD.
    std::string Name;
    TavVerInfo VersionInfo{nullptr};
};

// The first call reads the executable; every later call gives the same.
const TlwRunningProgram& RunningProgram();

// Start-up before any window: a write past the file-size limit becomes an error instead of
// the end of the program, large buffers stay out of the heap, and the program reads itself.
void StartProgram();
