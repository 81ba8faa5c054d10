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
    // A fixed threshold keeps whole-file buffers out of the heap. Left to itself, glibc raises
    // it after the first profile's buffer is freed, and every later large free in the heap then
    // merges all the small blocks a freed document left: a third of a large conversion.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    RunningProgram();
}
