/*
 * Gives the shared setup options their single storage, all off and without properties at start.
 */
#include "setup_options.h"

SetupOptions setup_options = {false, false, false, false};
wchar_t* installer_properties = nullptr;
