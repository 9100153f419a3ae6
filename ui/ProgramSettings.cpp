#include "ui/ProgramSettings.h"

#include <QStandardPaths>

std::unique_ptr<QSettings> OpenProgramSettings() {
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
