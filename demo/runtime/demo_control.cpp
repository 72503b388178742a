// The demo runtime's control: it is shipped, so it takes no test's
// variables; it logs nothing and the application ends when it returns.
#include "stand_in_runtime.h"

void stand_in_log(const std::string&) {}

void end_application_as_told() {}
