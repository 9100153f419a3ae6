/*
 * Presses Next on a form whose start text names no existing file, and checks the modal message box
 * this brings up. The box keeps the click from returning, so a timer firing in the box's event
 * loop copies what it shows into a local record and then closes it with a key; the checks follow
 * once the click is over. A style that asks for button pictures is installed first, so their
 * absence is the box's own doing and not the theme's.
 */
#include <QMessageBox>
#include <QProxyStyle>
#include <QTimer>
#include <QtTest>

#include "ShellTestSupport.h"

namespace {

// Puts pictures on dialog buttons, as some desktop themes do.
class IconButtonsStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// What the box showed.
struct SeenBox {
    bool shown = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool anyButtonPicture = false;
};

}  // namespace

// The real error box, opened by Next on a missing file.
class FailureBoxTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationName(QStringLiteral("Keywordgenerator"));
        // The application takes ownership of the style, so nothing here deletes it.
        QApplication::setStyle(new IconButtonsStyle);
    }

    void errorBoxHasOnePlainOkButton() {
        ScratchFolder scratch;
        const auto form = OpenForm();
        SeenBox seen;
        // Polls: the pass runs before the box comes up, and timers fire meanwhile.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&seen, &poll] {
            // The cast gives null both when no modal window is up and when it is another kind, and
            // the timer then tries again.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            poll.stop();
            seen.shown = true;
            seen.caption = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            for (const QAbstractButton* button : box->buttons()) {
                seen.buttons << button->text();
                seen.anyButtonPicture = seen.anyButtonPicture || !button->icon().isNull();
            }
            // Return presses the box's default button. Without it the box would stay open and the
            // click on Next would never return.
            QTest::keyClick(box, Qt::Key_Return);
        });
        poll.start();
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));

        QVERIFY(seen.shown);
        QCOMPARE(seen.caption, QStringLiteral("Keywordgenerator"));
        QCOMPARE(seen.text, MissingFileMessage(scratch.Path(QStringLiteral("GedComFile"))));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(!seen.anyButtonPicture);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(ShownStep(*form), 1);
    }
};

QTEST_MAIN(FailureBoxTest)
#include "FailureBoxTest.moc"
