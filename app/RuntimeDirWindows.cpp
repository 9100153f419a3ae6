#include "app/RuntimeDir.h"

// Qt on Windows keeps no runtime folder and never reads XDG_RUNTIME_DIR, so
// there is nothing to prepare; the variable stays as the user left it.
void EnsureRuntimeDir() {}
