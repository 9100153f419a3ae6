#include "app/FileSizeSignal.h"

// Windows has no file-size limit signal: a write the system refuses fails with
// an error the save reports, and the program carries on.
void IgnoreFileSizeSignal() {}
