// apply-patch [--old-sha256 HEX] [--new-sha256 HEX] OLD NEW PATCH: the
// BSDIFF40 applier as a command for release engineers, the tests and the
// benchmark. The exit code is the applier's result: 0, or 1 with one line
// on standard error naming the step that failed; wrong arguments give the
// usage text and 1, a digest that is not 64 hexadecimal digits one line
// and 1.
//
// Its texts are fixed English in code, not a string table: it is a console
// tool for release engineers, built natively too (where there are no
// resources), and scripts may match its lines.
#include <stdio.h>
#include <string.h>

#include "binary_patch.h"
#include "sha256.h"

namespace {

const char kUsage[] =
    "usage: apply-patch [--old-sha256 HEX] [--new-sha256 HEX] OLD NEW PATCH\n"
    "Applies the BSDIFF40 patch PATCH to the file OLD and writes the result as\n"
    "NEW (which may be OLD). Exit code 0 on success; 1 on failure, with one line\n"
    "on standard error naming the step that failed. BSDIFF40 carries no\n"
    "checksum: give the SHA-256 digests (64 hexadecimal digits) that OLD must\n"
    "have and that the result must have before it is written as NEW.\n";

struct StepLine {
    PatchStep step;
    const char* text;
    int path;  // the path the line names: 0 OLD, 1 NEW, 2 PATCH
};

const StepLine kStepLines[] = {
    {PatchStep::read_patch, "cannot read the patch", 2},
    {PatchStep::not_bsdiff40, "not a BSDIFF40 patch", 2},
    {PatchStep::header, "a damaged patch: its header is short or holds a length out of range", 2},
    {PatchStep::control_block, "a damaged patch: its control block is broken or ends early", 2},
    {PatchStep::difference_block, "a damaged patch: its difference block is broken or ends early", 2},
    {PatchStep::extra_block, "a damaged patch: its extra block is broken or ends early", 2},
    {PatchStep::does_not_fit, "the patch does not fit together: its lengths run past the new file's size", 2},
    {PatchStep::stalled, "a damaged patch: its control block stops advancing before the new file's size", 2},
    {PatchStep::read_old, "cannot read the old file", 0},
    {PatchStep::old_too_large, "the old file is 2 GiB or more, beyond the applier's range", 0},
    {PatchStep::memory, "not enough memory for the old and the new file", 0},
    {PatchStep::old_digest, "the old file's SHA-256 is not the one given, nothing written", 0},
    {PatchStep::new_digest, "the result's SHA-256 is not the one given, nothing written", 1},
    {PatchStep::write_new, "cannot write the new file", 1},
};

// A digest option's value, read into `digest`; false, with one line on
// standard error, when it is not 64 hexadecimal digits.
bool read_digest(const char* option, const char* text, unsigned char digest[kSha256Size])
{
    if (sha256_from_hex(text, digest))
        return true;
    fprintf(stderr, "apply-patch: %s takes 64 hexadecimal digits: \"%s\"\n", option, text);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "/?") == 0)) {
        fputs(kUsage, stdout);
        return 0;
    }
    // The digest options, each at most once, before the three paths.
    unsigned char old_digest[kSha256Size], new_digest[kSha256Size];
    PatchRequest request = {};
    int first_path = 1;
    for (; first_path + 1 < argc; first_path += 2) {
        const char* option = argv[first_path];
        if (strcmp(option, "--old-sha256") == 0 && request.old_sha256 == nullptr) {
            if (!read_digest(option, argv[first_path + 1], old_digest))
                return 1;
            request.old_sha256 = old_digest;
        } else if (strcmp(option, "--new-sha256") == 0 && request.new_sha256 == nullptr) {
            if (!read_digest(option, argv[first_path + 1], new_digest))
                return 1;
            request.new_sha256 = new_digest;
        } else {
            break;
        }
    }
    if (argc - first_path != 3) {
        fputs(kUsage, stderr);
        return 1;
    }
    const char* paths[3] = {argv[first_path], argv[first_path + 1], argv[first_path + 2]};
    request.old_path = paths[0];
    request.new_path = paths[1];
    request.patch_path = paths[2];
    PatchStep failed_step = PatchStep::none;
    int result = apply_binary_patch(request, &failed_step);
    for (const StepLine& line : kStepLines) {
        if (line.step == failed_step)
            fprintf(stderr, "apply-patch: %s: %s\n", line.text, paths[line.path]);
    }
    return result;
}
