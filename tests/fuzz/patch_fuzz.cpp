// libFuzzer target: apply_binary_patch on any patch file, against a fixed
// old file (PATCH_FUZZ_OLD, written by the build, which also seeds the
// corpus with real bsdiff patches of it). Every input must give 0 or 1,
// with no out-of-bounds access, no leak and no file left but the result.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "binary_patch.h"

namespace {

std::string directory;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char name[] = "/tmp/patch-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr)
        abort();
    directory = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string patch = directory + "/patch", result = directory + "/new";
    FILE* file = fopen(patch.c_str(), "wb");
    if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0)
        abort();
    PatchRequest request = {PATCH_FUZZ_OLD, result.c_str(), patch.c_str()};
    PatchStep step;
    int outcome = apply_binary_patch(request, &step);
    if (outcome != 0 && outcome != 1)
        abort();
    // Success leaves the new file; failure leaves nothing, not even a partial one.
    bool exists = access(result.c_str(), F_OK) == 0;
    if (exists != (outcome == 0))
        abort();
    unlink(result.c_str());
    // Nothing else beside it: no temporary file stays, on either outcome.
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr)
        abort();
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "patch")
            abort();
    }
    closedir(listing);
    return 0;
}
