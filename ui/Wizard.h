#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "ui/WizardPage.h"

class QPushButton;
class WizardButton;

// A wizard of interior pages over a bar of Back, Next, Finish and Cancel
// buttons. A press runs the active page's event, then the wizard's, then
// moves; a failure in either is shown and ends the press where it is.
// Our own widget rather than QWizard: QWizard is a dialog that places its
// buttons by its own style and closes on Finish, while here every button has
// a fixed place and each press runs the page's event, then the wizard's,
// before anything moves or closes.
class Wizard final : public QWidget {
    Q_OBJECT

public:
    // Runs on a button press after the page's event; sender is the button.
    using ClickEvent = std::function<void(QObject* sender)>;

    explicit Wizard(QWidget* parent = nullptr);

    // Appends page to the page order; the wizard becomes its parent.
    void AddPage(WizardPage* page);
    // Shows the first enabled page and focuses its first control.
    void ActivateFirstPage();

    void SetOnButtonClick(WizardButtonKind kind, ClickEvent event);

    // The button bar under the pages: 42 pixels at the default font, grown
    // with a larger one.
    int BarHeight() const;
    QSize ButtonSize() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Press(WizardButtonKind kind);
    void PressIfAvailable(WizardButtonKind kind);
    void PressDefault();
    WizardPage* EnabledPageBeside(WizardPage* page, int step) const;
    void SetActivePage(WizardPage* page);
    void UpdateButtons();
    void PlaceButtons();
    QPushButton* Button(WizardButtonKind kind) const;
    // The kind of the wizard button that has the focus, or -1.
    int FocusedButton() const;

    std::vector<WizardPage*> pages_;
    WizardPage* active_ = nullptr;
    std::array<WizardButton*, kWizardButtonKinds> buttons_{};
    std::array<ClickEvent, kWizardButtonKinds> events_;
    // Finish is held off until the page that shows it has been drawn.
    bool finishHeldUntilPainted_ = false;
    // The last key let go of, and when.
    struct KeyAt {
        int key = 0;
        quint64 timestamp = 0;
    };
    KeyAt lastRelease_;
    // The key press being handled repeats a key held down.
    bool keyRepeats_ = false;
};
