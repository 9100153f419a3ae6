#include "ui/Wizard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcutEvent>
#include <QStyleHints>
#include <algorithm>
#include <utility>

#include "ui/FailureDisplay.h"
#include "ui/LayoutScale.h"

namespace {

// Pixels at the default font; see LayoutScale.
constexpr int kBarHeight = 42;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = 10;
constexpr int kBarMargin = 8;
// Around a caption that would not fit the width above.
constexpr int kButtonPadding = 16;

struct ButtonInfo {
    const char* objectName;
    const char* caption;
};

// In kind order.
constexpr std::array<ButtonInfo, kWizardButtonKinds> kButtons{{
    {"ButtonBack", "< &Back"},
    {"ButtonNext", "&Next >"},
    {"ButtonFinish", "&Finish"},
    {"ButtonCancel", "Cancel"},
}};

// Laid out leftwards from the right edge, each followed by its gap when shown.
struct BarSlot {
    WizardButtonKind kind;
    int gapAfter;
};
constexpr std::array<BarSlot, kWizardButtonKinds> kBarOrder{{
    {WizardButtonKind::Cancel, 10},
    {WizardButtonKind::Finish, 1},
    {WizardButtonKind::Next, 2},
    {WizardButtonKind::Back, 0},
}};

WizardButtonKind KindAt(std::size_t index) {
    return static_cast<WizardButtonKind>(index);
}

}  // namespace

// Presses at once on its access key, where a plain button would wait for its
// click animation; a held-down access key presses it once, not again with
// every repeat.
class WizardButton final : public QPushButton {
public:
    WizardButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
        // The button's own shortcut would repeat with the key.
        setShortcut({});
        setShortcutAutoRepeat(grabShortcut(QKeySequence::mnemonic(caption)), false);
    }

    // Presses within the double-click interval from now are ignored: a click
    // finishes a double click begun on the button that stood here before, and
    // a key was pressed before the page could be read.
    void HoldOffForAMoment() { shown_.start(); }
    bool HeldOff() const {
        return shown_.isValid() &&
               shown_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Shortcut &&
            !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
            click();
            return true;
        }
        return QPushButton::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->isAutoRepeat()) {
            event->accept();  // Enter held down on the button presses it once
            return;
        }
        QPushButton::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (HeldOff()) {
            event->ignore();
            return;
        }
        QPushButton::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (HeldOff()) {
            event->ignore();
            return;
        }
        QPushButton::mouseDoubleClickEvent(event);
    }

private:
    QElapsedTimer shown_;
};

namespace {

class WaitCursor final {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The letter after "&" in caption, upper case, or 0.
int AccessKey(const QString& caption) {
    const qsizetype amp = caption.indexOf(u'&');
    if (amp < 0 || amp + 1 >= caption.size()) {
        return 0;
    }
    return caption[amp + 1].toUpper().unicode();
}

// The first control of page that the Tab key stops at.
QWidget* FirstTabControl(QWidget* page) {
    for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            w->isEnabled() && w->isVisibleTo(page)) {
            return w;
        }
    }
    return nullptr;
}

}  // namespace

Wizard::Wizard(QWidget* parent) : QWidget(parent) {
    // Every key press and release of the program is looked at, whichever
    // control it goes to, to tell a key held down from one pressed again.
    QCoreApplication::instance()->installEventFilter(this);
    for (std::size_t i = 0; i < kWizardButtonKinds; ++i) {
        auto* button = new WizardButton(QString::fromLatin1(kButtons[i].caption), this);
        button->setObjectName(QString::fromLatin1(kButtons[i].objectName));
        const WizardButtonKind kind = KindAt(i);
        connect(button, &QPushButton::clicked, this, [this, kind] { Press(kind); });
        buttons_[i] = button;
    }
}

void Wizard::AddPage(WizardPage* page) {
    page->setParent(this);
    page->installEventFilter(this);
    page->hide();
    page->setGeometry(0, 0, width(), height() - BarHeight());
    pages_.push_back(page);
}

void Wizard::ActivateFirstPage() {
    for (WizardPage* page : pages_) {
        if (page->isEnabled()) {
            SetActivePage(page);
            return;
        }
    }
}

void Wizard::SetOnButtonClick(WizardButtonKind kind, ClickEvent event) {
    events_[static_cast<std::size_t>(kind)] = std::move(event);
}

void Wizard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (WizardPage* page : pages_) {
        page->setGeometry(0, 0, width(), height() - BarHeight());
    }
    PlaceButtons();
}

void Wizard::paintEvent(QPaintEvent* /*event*/) {
    // The divider between the page and the button bar.
    QPainter painter(this);
    const int top = height() - BarHeight();
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, top, width() - 1, top);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, top + 1, width() - 1, top + 1);
}

void Wizard::keyPressEvent(QKeyEvent* event) {
    // Only keys that the focused control left unhandled arrive here. A key
    // held down presses a button once, not with every repeat.
    if (event->isAutoRepeat() || keyRepeats_) {
        event->accept();
        return;
    }
    const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == 0;
    const int focused = FocusedButton();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (plain) {
                if (focused >= 0) {
                    PressIfAvailable(KindAt(static_cast<std::size_t>(focused)));
                } else {
                    PressDefault();
                }
                return;
            }
            break;
        case Qt::Key_Escape:
            if (plain) {
                PressIfAvailable(WizardButtonKind::Cancel);
                return;
            }
            break;
        default:
            // A letter alone on a focused button works as its access key.
            if (focused >= 0 && event->modifiers() == Qt::NoModifier) {
                for (std::size_t i = 0; i < kWizardButtonKinds; ++i) {
                    if (AccessKey(buttons_[i]->text()) == event->key()) {
                        PressIfAvailable(KindAt(i));
                        return;
                    }
                }
            }
            break;
    }
    QWidget::keyPressEvent(event);
}

bool Wizard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint:
            if (watched == active_ && finishHeldUntilPainted_) {
                finishHeldUntilPainted_ = false;
                buttons_[static_cast<std::size_t>(WizardButtonKind::Finish)]->HoldOffForAMoment();
            }
            break;
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            lastRelease_ = {key->key(), key->timestamp()};
            break;
        }
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            // A key held down repeats as a release and a press at the same
            // moment, which Qt does not always flag as a repeat.
            const auto* key = static_cast<const QKeyEvent*>(event);
            keyRepeats_ =
                key->isAutoRepeat() || (key->timestamp() != 0 && key->key() == lastRelease_.key &&
                                        key->timestamp() == lastRelease_.timestamp);
            break;
        }
        case QEvent::MouseButtonPress:
            keyRepeats_ = false;
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void Wizard::Press(WizardButtonKind kind) {
    // A key held down presses a button once, not with every repeat.
    if (keyRepeats_) {
        return;
    }
    // Finish saves over the file: not before step 3 has been seen a moment.
    if (kind == WizardButtonKind::Finish && buttons_[static_cast<std::size_t>(kind)]->HeldOff()) {
        return;
    }
    RunGuarded([this, kind] {
        const WaitCursor wait;
        bool stop = false;
        if (active_ != nullptr) {
            if (const WizardPage::ClickEvent& pageEvent = active_->OnButtonClick(kind)) {
                pageEvent(active_, stop);
            }
        }
        if (stop) {
            return;
        }
        if (const ClickEvent& wizardEvent = events_[static_cast<std::size_t>(kind)]) {
            wizardEvent(Button(kind));
        }
        if (kind == WizardButtonKind::Back) {
            SetActivePage(EnabledPageBeside(active_, -1));
        } else if (kind == WizardButtonKind::Next) {
            SetActivePage(EnabledPageBeside(active_, 1));
        }
    });
}

void Wizard::PressIfAvailable(WizardButtonKind kind) {
    const QPushButton* button = Button(kind);
    if (!button->isHidden() && button->isEnabled()) {
        Press(kind);
    }
}

void Wizard::PressDefault() {
    for (std::size_t i = 0; i < kWizardButtonKinds; ++i) {
        const QPushButton* button = buttons_[i];
        if (button->isDefault() && !button->isHidden() && button->isEnabled()) {
            Press(KindAt(i));
            return;
        }
    }
}

WizardPage* Wizard::EnabledPageBeside(WizardPage* page, int step) const {
    auto at = std::find(pages_.begin(), pages_.end(), page);
    if (at == pages_.end()) {
        return nullptr;
    }
    auto index = at - pages_.begin();
    for (index += step; index >= 0 && index < static_cast<std::ptrdiff_t>(pages_.size());
         index += step) {
        WizardPage* candidate = pages_[static_cast<std::size_t>(index)];
        if (candidate->isEnabled()) {
            return candidate;
        }
    }
    return nullptr;
}

void Wizard::SetActivePage(WizardPage* page) {
    if (page == nullptr || page == active_) {
        return;
    }
    if (active_ != nullptr) {
        // The focused control loses the focus while its page is still shown.
        const QWidget* focus = window()->focusWidget();
        if (focus != nullptr && active_->isAncestorOf(focus)) {
            active_->setFocus(Qt::OtherFocusReason);
        }
        active_->hide();
    }
    page->raise();
    page->show();
    page->setFocus(Qt::OtherFocusReason);
    active_ = page;
    UpdateButtons();
    // Held off from now, and again from when the page is first drawn.
    finishHeldUntilPainted_ = !Button(WizardButtonKind::Finish)->isHidden();
    if (finishHeldUntilPainted_) {
        buttons_[static_cast<std::size_t>(WizardButtonKind::Finish)]->HoldOffForAMoment();
    }
    if (QWidget* first = FirstTabControl(page)) {
        first->setFocus(Qt::TabFocusReason);
    }
}

void Wizard::UpdateButtons() {
    if (EnabledPageBeside(active_, -1) == nullptr) {
        active_->DisableButton(WizardButtonKind::Back);
    }
    for (std::size_t i = 0; i < kWizardButtonKinds; ++i) {
        buttons_[i]->setVisible(active_->VisibleButtons().Has(KindAt(i)));
        buttons_[i]->setEnabled(active_->EnabledButtons().Has(KindAt(i)));
    }
    // A button once made default stays so; hidden or disabled it reacts to nothing.
    for (const WizardButtonKind kind : {WizardButtonKind::Next, WizardButtonKind::Finish}) {
        QPushButton* button = Button(kind);
        if (!button->isHidden() && button->isEnabled()) {
            button->setDefault(true);
            break;
        }
    }
    PlaceButtons();
}

void Wizard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        for (WizardPage* page : pages_) {
            page->setGeometry(0, 0, width(), height() - BarHeight());
        }
        PlaceButtons();
        update();
    }
}

QSize Wizard::ButtonSize() const {
    // As drawn at the default font, and never too small for a caption.
    const LayoutScale scale(font());
    const QFontMetrics metrics(font());
    int width = scale(kButtonWidth);
    for (const WizardButton* button : buttons_) {
        width = std::max(width, metrics.horizontalAdvance(QString(button->text()).remove(u'&')) +
                                    scale(kButtonPadding));
    }
    return {width, std::max(scale(kButtonHeight), metrics.height() + kButtonPadding / 2)};
}

int Wizard::BarHeight() const {
    const LayoutScale scale(font());
    return std::max(scale(kBarHeight), scale(kButtonTop) + ButtonSize().height() +
                                           scale(kBarHeight - kButtonTop - kButtonHeight));
}

void Wizard::PlaceButtons() {
    const LayoutScale scale(font());
    const QSize size = ButtonSize();
    const int top = height() - BarHeight() + scale(kButtonTop);
    int right = width() - scale(kBarMargin);
    for (const BarSlot& slot : kBarOrder) {
        QPushButton* button = Button(slot.kind);
        if (button->isHidden()) {
            continue;
        }
        button->setGeometry(right - size.width(), top, size.width(), size.height());
        right -= size.width() + scale(slot.gapAfter);
    }
}

QPushButton* Wizard::Button(WizardButtonKind kind) const {
    return buttons_[static_cast<std::size_t>(kind)];
}

int Wizard::FocusedButton() const {
    const QWidget* focus = QApplication::focusWidget();
    for (std::size_t i = 0; i < kWizardButtonKinds; ++i) {
        if (buttons_[i] == focus) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
