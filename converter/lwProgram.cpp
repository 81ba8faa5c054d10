#include "lwProgram.h"

#include <malloc.h>

#include <csignal>
#include <string_view>

#include "platform/lwPlatform.h"

namespace {

// A file name may hold control characters that no XML text can; each becomes U+FFFD, so every
// document stays well-formed.
std::string XmlSafeName(std::string_view name) {
    std::string safe;
    for (const char c : lwplatform::Utf8OrLatin1(name)) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            safe += "\xEF\xBF\xBD";
        else
            safe += c;
    }
    return safe;
}

}  // namespace

TlwRunningProgram::TlwRunningProgram() : Path(lwplatform::ExecutablePath()) {
    Name = XmlSafeName(lwplatform::BaseName(Path));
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
