#pragma once

// Ignores SIGXFSZ, so that a write past the file-size limit fails with EFBIG
// (which the save reports) instead of ending the program with the user's
// unsaved work.
void IgnoreFileSizeSignal();
