#pragma once

#include <QSettings>
#include <QString>
#include <memory>

// The few choices the program remembers between runs, in the user's own
// settings (the registry on Windows). In Qt's test mode they go to a file in
// the tests' folder instead, so that no test reads or changes a user's
// choices on any system.
std::unique_ptr<QSettings> OpenProgramSettings();

// For tests: while file is not empty, the settings are that file instead, in
// test mode or not.
void SetProgramSettingsFile(const QString& file);
