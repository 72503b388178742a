/* The product version, in the two forms the version block needs. A build
   of another version (BRACKMOOR_VERSION in CMake, make-setup --version)
   defines both before this is included. */
#ifndef BRACKMOOR_VERSION_BINARY
#define BRACKMOOR_VERSION_BINARY 2,4,0,1
#define BRACKMOOR_VERSION_TEXT "2.4.0.1"
#endif
