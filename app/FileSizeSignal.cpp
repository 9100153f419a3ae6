/*
 * Turns off the file-size limit signal process-wide, for threads started later too.
 */
#include "app/FileSizeSignal.h"

#include <csignal>

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}
