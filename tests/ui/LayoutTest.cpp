#include <QAbstractItemView>
#include <QCheckBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

#include "ShellTestSupport.h"
#include "ui/LayoutScale.h"
#include "ui/WindowPlacement.h"
#include "ui/WizardPage.h"

namespace {

// Answers the usable screen area with area while it lives.
class ScreenArea final {
public:
    explicit ScreenArea(QRect area) {
        SetScreenAreaHook([area](QPoint) { return area; });
    }
    ~ScreenArea() { SetScreenAreaHook({}); }
    ScreenArea(const ScreenArea&) = delete;
    ScreenArea& operator=(const ScreenArea&) = delete;
};

// The application font, bigger by points while it lives.
class LargerFont final {
public:
    explicit LargerFont(int points) : old_(QApplication::font()) {
        QFont font = old_;
        // From the size in use: a font set in pixels has no point size.
        font.setPointSizeF(QFontInfo(old_).pointSizeF() + points);
        QApplication::setFont(font);
    }
    ~LargerFont() { QApplication::setFont(old_); }
    LargerFont(const LargerFont&) = delete;
    LargerFont& operator=(const LargerFont&) = delete;

private:
    QFont old_;
};

QRect OnForm(const QWidget& form, const QWidget* widget) {
    return {widget->mapTo(&form, QPoint()), widget->size()};
}

// What of the shown window cuts text off or lies outside it: the controls
// that show text, one per line with what is wrong.
QStringList Clipped(const TForm1& form) {
    QStringList wrong;
    const auto check = [&wrong](bool ok, const QWidget* widget, const char* what) {
        if (!ok) {
            wrong << widget->metaObject()->className() + QStringLiteral(" ") +
                         widget->objectName() + QStringLiteral(": ") + QLatin1String(what);
        }
    };
    QList<const QWidget*> shown;
    for (const QWidget* widget : form.findChildren<QWidget*>()) {
        if (!widget->isVisible()) {
            continue;
        }
        const QFontMetrics metrics(widget->font());
        const QRect place = OnForm(form, widget);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            check(form.rect().contains(place), widget, "outside the window");
            check(label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                    : label->width() >= label->sizeHint().width(),
                  widget, "text cut");
            shown << widget;
        } else if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
            check(form.rect().contains(place), widget, "outside the window");
            check(box->width() >= box->sizeHint().width(), widget, "text cut");
            shown << widget;
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            check(form.rect().contains(place), widget, "outside the window");
            check(button->width() >= metrics.horizontalAdvance(button->text().remove(u'&')) + 8 &&
                      button->height() >= metrics.height() + 4,
                  widget, "caption cut");
            shown << widget;
        } else if (qobject_cast<const QLineEdit*>(widget) != nullptr) {
            check(form.rect().contains(place), widget, "outside the window");
            check(widget->height() >= metrics.height() + 4, widget, "text cut");
            shown << widget;
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget);
                   view != nullptr && (view->objectName() == QStringLiteral("DirList") ||
                                       view->objectName() == QStringLiteral("resultlist"))) {
            check(view->viewport()->height() >= metrics.height() * 3, widget,
                  "fewer than three lines shown");
        } else if (const auto* page = qobject_cast<const WizardPage*>(widget)) {
            // The page's controls lie below its header band.
            for (const QWidget* child : page->findChildren<QWidget*>()) {
                if (child->isVisible() && child->parentWidget() == page) {
                    check(child->y() >= page->HeaderHeight(), child, "over the header band");
                }
            }
        }
    }
    // Controls that show text never cover each other.
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j) {
            const bool nested =
                shown[i]->isAncestorOf(shown[j]) || shown[j]->isAncestorOf(shown[i]);
            check(nested || !OnForm(form, shown[i]).intersects(OnForm(form, shown[j])), shown[i],
                  "covers another control");
        }
    }
    return wrong;
}

// Where the shown controls of the active step lie and, for a grid, the sizes
// of its first row and of the columns it sizes itself.
QStringList Placement(const TForm1& form) {
    QStringList placement;
    for (const char* name : {"GedComFile", "MediaBaseLine", "UseRemembered", "DirList",
                             "resultlist", "ShowPrevious", "KeepBackup"}) {
        const QWidget* widget = Child(form, name);
        if (widget == nullptr || !widget->isVisible()) {
            continue;
        }
        const QRect place = OnForm(form, widget);
        QString line = QStringLiteral("%1 at %2,%3 size %4x%5")
                           .arg(QLatin1String(name))
                           .arg(place.x())
                           .arg(place.y())
                           .arg(place.width())
                           .arg(place.height());
        if (const auto* grid = qobject_cast<const QTableView*>(widget)) {
            line += QStringLiteral(", row %1 high").arg(grid->rowHeight(0));
            QStringList widths;
            for (int col = 0; col < grid->horizontalHeader()->count(); ++col) {
                if (!grid->isColumnHidden(col)) {
                    widths << QStringLiteral(", column %1 wide").arg(grid->columnWidth(col));
                }
            }
            // A stretched last column is Qt's to size, from what it was before.
            if (grid->horizontalHeader()->stretchLastSection() && !widths.isEmpty()) {
                widths.removeLast();
            }
            line += widths.join(QString());
        }
        placement << line;
    }
    return placement;
}

// The height the grid's text needs to show all of text in column col: its
// lines, each wrapped at words within the column.
int NeededHeight(const QTableView& grid, int col, QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QRect column(0, 0, grid.columnWidth(col) - 2, 1 << 20);
    return QFontMetrics(grid.font()).boundingRect(column, Qt::TextWordWrap, text).height();
}

}  // namespace

// The window at the default font and at one two sizes larger, on screens of
// 800 by 600 pixels and at the scale this test runs at (QT_SCALE_FACTOR):
// the sizes of the first design, grown with the font, and no text cut off.
class LayoutTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void everyStepFits_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<QSize>("screen");  // in pixels of the screen
        QTest::newRow("default font, 800 by 600") << 0 << QSize(800, 600);
        QTest::newRow("two sizes larger, 800 by 600") << 2 << QSize(800, 600);
        QTest::newRow("default font, 1280 by 800") << 0 << QSize(1280, 800);
        QTest::newRow("two sizes larger, 1280 by 800") << 2 << QSize(1280, 800);
    }

    void everyStepFits() {
        QFETCH(int, points);
        QFETCH(QSize, screen);
        const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
        QCOMPARE(scale, qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                            ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                            : 1.0);
        const QSize available = screen / scale;
        if (points > 0 && scale > 1 && screen.width() < 1000) {
            QSKIP("a font two sizes larger at scale 2 needs more than 400 by 300");
        }
        const LargerFont font(points);
        const ScreenArea area({{0, 0}, available});
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("GedComFile"), kTwoFolders));
        const auto form = OpenForm();

        // The first design's sizes, grown with the font where they fit.
        const LayoutScale grow(form->font());
        QVERIFY(points == 0 ? grow.Factor() == 1.0 : grow.Factor() > 1.1);
        const QSize wanted(grow(630), grow(401));
        const QSize room = available - QSize(16, 36);
        if (wanted.width() <= room.width() && wanted.height() <= room.height()) {
            QCOMPARE(form->size(), wanted);
            QCOMPARE(Child(*form, "GedComFile")->geometry(),
                     QRect(grow(16), grow(200), grow(601), grow(21)));
        }
        QVERIFY(form->width() <= room.width() && form->height() <= room.height());

        for (int step = 1; step <= 3; ++step) {
            if (step > 1) {
                QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
            }
            QCOMPARE(ShownStep(*form), step);
            QVERIFY2(Clipped(*form).isEmpty(), qPrintable(Clipped(*form).join(u'\n')));
        }
        // At the smallest size the window can be given too.
        form->resize(1, 1);
        QTRY_COMPARE(form->size(), form->minimumSize());
        QVERIFY2(Clipped(*form).isEmpty(), qPrintable(Clipped(*form).join(u'\n')));
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        QVERIFY2(Clipped(*form).isEmpty(), qPrintable(Clipped(*form).join(u'\n')));
    }

    void rowsShowEveryLine_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("way");
        for (const int points : {0, 2}) {
            for (const char* way : {"while typing", "Tab", "a click on another cell",
                                    "Next and Back", "Back and Next"}) {
                const QByteArray font = points == 0 ? "default font, " : "two sizes larger, ";
                QTest::newRow(font + way) << points << QString::fromLatin1(way);
            }
        }
    }

    // A keyword cell given lines by Enter shows them all, its row grown, while
    // typing and after the editor closes, however it closes, and after a page
    // change; Finish then writes the keywords of every line.
    void rowsShowEveryLine() {
        QFETCH(int, points);
        QFETCH(QString, way);
        const LargerFont font(points);
        const ScreenArea area({{0, 0}, QSize(1280, 800)});
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("GedComFile"), kTwoFolders));
        FailureLog failures;
        const auto form = OpenForm();
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 2);
        auto* grid = qobject_cast<QTableView*>(Child(*form, "DirList"));
        const int standard = LayoutScale(grid->font())(24);
        QCOMPARE(grid->rowHeight(2), standard);

        // Keys as typed, with no pause for the write-back.
        constexpr int kScans = 2;
        const QRect cell = grid->visualRect(grid->model()->index(kScans, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        auto* editor = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
        QVERIFY(editor != nullptr);
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("Letters"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("1926"));
        const QString lines = QStringLiteral("Scans\r\nLetters\r\n1926");
        if (way == QStringLiteral("while typing")) {
            // The editor covers the grown row and shows every line, none
            // scrolled away.
            QVERIFY(grid->rowHeight(kScans) > NeededHeight(*grid, 1, lines));
            QCOMPARE(editor->height() + 1, grid->rowHeight(kScans));
            QCOMPARE(editor->verticalScrollBar()->maximum(), 0);
            QCOMPARE(editor->verticalScrollBar()->value(), 0);
            return;
        }
        if (way == QStringLiteral("Tab")) {
            QTest::keyClick(editor, Qt::Key_Tab);
        } else if (way == QStringLiteral("a click on another cell")) {
            const QRect other = grid->visualRect(grid->model()->index(1, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, other.center());
        } else if (way == QStringLiteral("Next and Back")) {
            QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
            QCOMPARE(ShownStep(*form), 3);
            QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
        } else {
            // The keywords come back from the memory, which has them at Tab.
            QTest::keyClick(editor, Qt::Key_Tab);
            QVERIFY(Click(ButtonOf(*form, "ButtonBack")));
            QCOMPARE(ShownStep(*form), 1);
            QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        }
        QCOMPARE(ShownStep(*form), 2);
        QCOMPARE(form->Job().FolderTable().Cells(1, kScans), lines.toStdString());
        QVERIFY2(grid->rowHeight(kScans) > NeededHeight(*grid, 1, lines),
                 qPrintable(QString::number(grid->rowHeight(kScans))));
        QCOMPARE(grid->rowHeight(1), standard);

        // The result grid's rows show their one line.
        QVERIFY(Click(ButtonOf(*form, "ButtonNext")));
        QCOMPARE(ShownStep(*form), 3);
        auto* results = qobject_cast<QTableView*>(Child(*form, "resultlist"));
        for (int row = 1; row < results->model()->rowCount(); ++row) {
            QVERIFY(results->rowHeight(row) >= QFontMetrics(results->font()).height() + 2 * 2 + 1);
        }
        WaitPastDoubleClickInterval();
        QVERIFY(Click(ButtonOf(*form, "ButtonFinish")));
        QVERIFY2(failures.Texts().isEmpty(), qPrintable(failures.Texts().join(u'\n')));
        QCOMPARE(
            scratch.Read(QStringLiteral("GedComFile")),
            QByteArray(kMerged).replace("1 _KEYS old,Scans", "1 _KEYS 1926,Letters,old,Scans"));
    }

    void followsAFontChange_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("on step 1") << 1;
        QTest::newRow("on step 2") << 2;
        QTest::newRow("on step 3") << 3;
    }

    // A font changed while a step is shown: the step is laid out as in a
    // window opened at that font and given the same size.
    void followsAFontChange() {
        QFETCH(int, step);
        const ScreenArea area({{0, 0}, QSize(1280, 800)});
        ScratchFolder scratch;
        QVERIFY(scratch.Write(QStringLiteral("GedComFile"), kTwoFolders));
        const auto changed = OpenForm();
        while (ShownStep(*changed) < step) {
            QVERIFY(Click(ButtonOf(*changed, "ButtonNext")));
        }
        const LargerFont font(2);
        const auto opened = OpenForm();
        opened->resize(changed->size());
        QTRY_COMPARE(opened->size(), changed->size());
        while (ShownStep(*opened) < step) {
            QVERIFY(Click(ButtonOf(*opened, "ButtonNext")));
        }
        QCOMPARE(ShownStep(*changed), step);
        QVERIFY(!Placement(*opened).isEmpty());
        QCOMPARE(Placement(*changed), Placement(*opened));
    }
};

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
