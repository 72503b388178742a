// The supervisor's cycle and the runtime host's search, still to come:
// until then the supervisor starts no runtime host and the runtime host
// finds no runtime.
#include "launcher.h"

void run_supervisor(const char*, const char*) {}

void find_java_runtime(const char*) {}
