/*
 * Picks the store anew at each call: a file set by SetProgramSettingsFile comes first, then an ini
 * file of its own in Qt's test mode, else the user's settings.
 */
#include "ui/ProgramSettings.h"

#include <QStandardPaths>

namespace {

QString& SettingsFile() {
    static QString file;
    return file;
}

}  // namespace

std::unique_ptr<QSettings> OpenProgramSettings() {
    if (!SettingsFile().isEmpty()) {
        return std::make_unique<QSettings>(SettingsFile(), QSettings::IniFormat);
    }
    const QString name = QStringLiteral("keyword-generator");
    if (QStandardPaths::isTestModeEnabled()) {
        // Where Qt puts them in test mode on Linux, on every system.
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return std::make_unique<QSettings>(
            folder + u'/' + name + u'/' + name + QStringLiteral(".conf"), QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(name, name);
}

void SetProgramSettingsFile(const QString& file) {
    // Settings objects opened before this call keep the store they were opened on.
    SettingsFile() = file;
}
