#include <QApplication>

#include "app/ApplicationTitle.h"
#include "app/FileSizeSignal.h"
#include "app/RuntimeDir.h"
#include "ui/TForm1.h"

int main(int argc, char* argv[]) {
    IgnoreFileSizeSignal();
    // Qt reads it while the application is built.
    EnsureRuntimeDir();
    QApplication app(argc, argv);
    // The name, not the display name: Qt would append a display name to every
    // window caption. Error boxes take their caption from it.
    QApplication::setApplicationName(ApplicationTitle(QApplication::applicationFilePath()));
    QApplication::setApplicationVersion(QStringLiteral(KWGEN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("keyword-generator"));

    TForm1 Form1;
    Form1.StartWith(QCoreApplication::arguments());
    Form1.show();
    return QApplication::exec();
}
