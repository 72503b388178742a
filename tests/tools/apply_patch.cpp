// apply-patch OLD NEW PATCH: setup's BSDIFF40 applier as a command, for the
// tests and the benchmark. The exit code is the applier's result (0 or 1).
#include "binary_patch.h"

int main(int argc, char** argv)
{
    return apply_binary_patch(argc, argv);
}
