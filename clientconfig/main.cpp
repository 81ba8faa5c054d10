/*
 * Starts the runtime, registers classes, runs Main, finalises, then shuts down.
 */
#include "App.h"

int main(int argc, char** argv) {
    lwfw::Runtime runtime(argc, argv);
    RegisterClasses();
    Main();
    Finalise();
    return runtime.Shutdown();
}
