/*
 * Turns exceptions into a caption and text, then gives them to the hook or a modal error box.
 * RunGuarded leads failures of an action here.
 */
#include "ui/FailureDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "ui/EngineBytes.h"

namespace {

FailureHook& Hook() {
    static FailureHook hook;
    return hook;
}

}  // namespace

QString FailureText(std::string_view message) {
    QString text = FromEngineBytes(message);
    // Unsigned, so a last byte from 0x80 up counts as above '.' and gets its full stop. "Failed"
    // gains one; "Failed." and "Failed!" stay as they are.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        text += u'.';
    }
    return text;
}

void ShowFailure(const std::exception& failure) {
    const QString caption = QCoreApplication::applicationName();
    const QString text = FailureText(failure.what());
    if (Hook()) {
        Hook()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // A button of our own: some styles put a picture on the standard OK.
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setIcon(QIcon());
    box.setDefaultButton(ok);
    // With a custom button, Esc and the close box are tied to it explicitly.
    box.setEscapeButton(ok);
    box.exec();
}

void RunGuarded(const std::function<void()>& action) {
    // An exception not derived from std::exception passes through to the caller.
    try {
        action();
    } catch (const std::exception& failure) {
        ShowFailure(failure);
    }
}

void SetFailureHook(FailureHook hook) {
    Hook() = std::move(hook);
}
