// Stands in for the program in tests that replace its executable while it runs: it starts up,
// says so, waits for a line on its input, then converts argv[1] into the folder argv[2].
#include <iostream>
#include <string>

#include "lwFileConversionMacOSX.h"
#include "lwProgram.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " profile output-folder\n";
        return 2;
    }
    StartProgram();
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    std::string written;
    std::string error;
    if (!ConvertSPXFile(argv[1], argv[2], written, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    return 0;
}
