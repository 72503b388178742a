/* The product version, in the two forms the version block needs. */
#define BRACKMOOR_VERSION_BINARY 2,4,0,1
#define BRACKMOOR_VERSION_TEXT "2.4.0.1"
