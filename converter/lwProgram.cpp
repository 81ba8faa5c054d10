#include "lwProgram.h"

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
    RunningProgram();
}
