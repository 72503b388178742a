// apply-patch OLD NEW PATCH: the BSDIFF40 applier as a command for
// release engineers, the tests and the benchmark. The exit code is the
// applier's result: 0, or 1 with one line on standard error naming the
// step that failed; wrong arguments give the usage text and 1.
//
// Its texts are fixed English in code, not a string table: it is a console
// tool for release engineers, built natively too (where there are no
// resources), and scripts may match its lines.
#include <stdio.h>
#include <string.h>

#include "binary_patch.h"

namespace {

const char kUsage[] =
    "usage: apply-patch OLD NEW PATCH\n"
    "Applies the BSDIFF40 patch PATCH to the file OLD and writes the result as\n"
    "NEW (which may be OLD). Exit code 0 on success; 1 on failure, with one line\n"
    "on standard error naming the step that failed. BSDIFF40 carries no\n"
    "checksum: verify OLD before and NEW after.\n";

struct StepLine {
    PatchStep step;
    const char* text;
    int path;  // the argument the line names
};

const StepLine kStepLines[] = {
    {PatchStep::read_patch, "cannot read the patch", 3},
    {PatchStep::not_bsdiff40, "not a BSDIFF40 patch", 3},
    {PatchStep::header, "a damaged patch: its header is short or holds a length out of range", 3},
    {PatchStep::control_block, "a damaged patch: its control block is broken or ends early", 3},
    {PatchStep::difference_block, "a damaged patch: its difference block is broken or ends early", 3},
    {PatchStep::extra_block, "a damaged patch: its extra block is broken or ends early", 3},
    {PatchStep::does_not_fit, "the patch does not fit together: its lengths run past the new file's size", 3},
    {PatchStep::stalled, "a damaged patch: its control block stops advancing before the new file's size", 3},
    {PatchStep::read_old, "cannot read the old file", 1},
    {PatchStep::old_too_large, "the old file is 2 GiB or more, beyond the applier's range", 1},
    {PatchStep::memory, "not enough memory for the old and the new file", 1},
    {PatchStep::write_new, "cannot write the new file", 2},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "/?") == 0)) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 4) {
        fputs(kUsage, stderr);
        return 1;
    }
    PatchRequest request = {argv[1], argv[2], argv[3]};
    PatchStep failed_step = PatchStep::none;
    int result = apply_binary_patch(request, &failed_step);
    for (const StepLine& line : kStepLines) {
        if (line.step == failed_step)
            fprintf(stderr, "apply-patch: %s: %s\n", line.text, argv[line.path]);
    }
    return result;
}
