#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>

// The wizard's buttons; Start, Last and Help are never shown, so they are not made.
enum class WizardButtonKind { Back, Next, Finish, Cancel };
inline constexpr std::size_t kWizardButtonKinds = 4;

// A set of wizard button kinds.
class WizardButtonSet final {
public:
    constexpr WizardButtonSet(std::initializer_list<WizardButtonKind> kinds) {
        for (const WizardButtonKind kind : kinds) {
            bits_ |= Bit(kind);
        }
    }
    constexpr bool Has(WizardButtonKind kind) const { return (bits_ & Bit(kind)) != 0; }
    constexpr void Remove(WizardButtonKind kind) { bits_ &= ~Bit(kind); }

private:
    static constexpr unsigned Bit(WizardButtonKind kind) {
        return 1U << static_cast<unsigned>(kind);
    }
    unsigned bits_ = 0;
};

// One interior page of the wizard: a header band with title and subtitle over
// the page body, and the events the page runs for the wizard's buttons.
class WizardPage final : public QWidget {
    Q_OBJECT

public:
    // Runs on a button press while the page is active; stop ends the press.
    using ClickEvent = std::function<void(QObject* sender, bool& stop)>;

    static constexpr int kHeaderHeight = 70;

    WizardPage(const QString& title, const QString& subtitle, int subtitlePointSize,
               QWidget* parent = nullptr);

    // Shows Back, Next and Cancel and enables every button unless changed here.
    void SetButtons(WizardButtonSet visible, WizardButtonSet enabled);
    WizardButtonSet VisibleButtons() const { return visible_; }
    WizardButtonSet EnabledButtons() const { return enabled_; }
    // Takes kind out of the enabled buttons for good.
    void DisableButton(WizardButtonKind kind) { enabled_.Remove(kind); }

    void SetOnButtonClick(WizardButtonKind kind, ClickEvent event);
    const ClickEvent& OnButtonClick(WizardButtonKind kind) const;

    // Keeps widget over the whole page body, below the header band.
    void SetClientWidget(QWidget* widget);

    // The header band: kHeaderHeight at the default font, taller where a
    // larger font or a narrow page needs it for its title and subtitle.
    int HeaderHeight() const;

signals:
    // The header band may have changed its height.
    void HeaderChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont TitleFont() const;
    QFont SubtitleFont() const;
    void PlaceClient();

    QString title_;
    QString subtitle_;
    int subtitlePointSize_;
    QWidget* client_ = nullptr;
    WizardButtonSet visible_{WizardButtonKind::Back, WizardButtonKind::Next,
                             WizardButtonKind::Cancel};
    WizardButtonSet enabled_{WizardButtonKind::Back, WizardButtonKind::Next,
                             WizardButtonKind::Finish, WizardButtonKind::Cancel};
    std::array<ClickEvent, kWizardButtonKinds> events_;
};
