#include "lwProgram.h"

#include <malloc.h>

#include <csignal>

#include "platform/lwPlatform.h"

TlwRunningProgram::TlwRunningProgram() : Path(lwplatform::ExecutablePath()) {
    const auto cut = Path.rfind(lwplatform::kPathDelimiter);
    Name = lwplatform::Utf8OrLatin1(cut == std::string::npos ? Path : Path.substr(cut + 1));
    VersionInfo.AssignFilename(Path);
}

const TlwRunningProgram& RunningProgram() {
    static const TlwRunningProgram program;
    return program;
}

void StartProgram() {
    std::signal(SIGXFSZ, SIG_IGN);
    // A document is a great many small blocks. Freed onto the fast lists they are merged all at
    // once by the next large request, a pass over every one of them after each profile; freed
    // straight away they are merged as they go. A fixed threshold keeps whole-file buffers out
    // of the heap: left to itself glibc raises it after the first profile's buffer is freed.
    mallopt(M_MXFAST, 0);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    RunningProgram();
}
