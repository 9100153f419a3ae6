#pragma once

#include <QSettings>
#include <memory>

// The few choices the program remembers between runs, in the user's own
// settings (the registry on Windows). In Qt's test mode they go to a file in
// the tests' folder instead, so that no test reads or changes a user's
// choices on any system.
std::unique_ptr<QSettings> OpenProgramSettings();
