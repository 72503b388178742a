// The launcher's Java version bounds applied to a candidate runtime, whose
// version is read without starting it: its home's release file, else the
// version resource of the runtime file itself.
#pragma once

#include <windows.h>

#include "host_context.h"
#include "missing_runtime.h"

// A candidate passed over for its version: "two revision levels are
// incompatible".
constexpr DWORD kErrorJavaVersion = ERROR_REVISION_MISMATCH;

// Whether the runtime file `file` (a jvm.dll, java.exe or javaw.exe that
// exists) of the Java home `home` (null when it has none) may be tried
// under the bounds in `host`. Without bounds it is, and nothing is read. A
// version that cannot be read is taken; the trace says so. A version
// outside the bounds is traced and noted in *outcome.
bool java_version_allowed(const HostContext* host, const char* home, const char* file, CandidateOutcome* outcome);
