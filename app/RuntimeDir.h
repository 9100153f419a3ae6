#pragma once

// When XDG_RUNTIME_DIR is unset (as for root on a plain console), points it at
// a folder of the user's own with mode 0700 under TMPDIR or /tmp, so Qt starts
// without a warning. Leaves a set variable alone.
void EnsureRuntimeDir();
