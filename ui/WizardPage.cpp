#include "ui/WizardPage.h"

#include <QPainter>
#include <utility>

namespace {

constexpr int kMargin = 4;
constexpr int kTitlePointSize = 12;

}  // namespace

WizardPage::WizardPage(const QString& title, const QString& subtitle, int subtitlePointSize,
                       QWidget* parent)
    : QWidget(parent), title_(title), subtitle_(subtitle), subtitlePointSize_(subtitlePointSize) {}

void WizardPage::SetButtons(WizardButtonSet visible, WizardButtonSet enabled) {
    visible_ = visible;
    enabled_ = enabled;
}

void WizardPage::SetOnButtonClick(WizardButtonKind kind, ClickEvent event) {
    events_[static_cast<std::size_t>(kind)] = std::move(event);
}

const WizardPage::ClickEvent& WizardPage::OnButtonClick(WizardButtonKind kind) const {
    return events_[static_cast<std::size_t>(kind)];
}

void WizardPage::SetClientWidget(QWidget* widget) {
    client_ = widget;
    client_->setGeometry(0, kHeaderHeight, width(), height() - kHeaderHeight);
}

void WizardPage::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect band(0, 0, width(), kHeaderHeight);
    painter.fillRect(band, palette().base());
    // An etched line closes the band.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, kHeaderHeight - 2, width() - 1, kHeaderHeight - 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, kHeaderHeight - 1, width() - 1, kHeaderHeight - 1);

    const QRect text = band.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    painter.setClipRect(text);
    painter.setPen(palette().color(QPalette::WindowText));
    QFont titleFont = font();
    titleFont.setPointSize(kTitlePointSize);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    QRect titleUsed;
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title_, &titleUsed);

    QFont subtitleFont = font();
    subtitleFont.setPointSize(subtitlePointSize_);
    painter.setFont(subtitleFont);
    painter.drawText(text.adjusted(0, titleUsed.height(), 0, 0),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle_);
}

void WizardPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (client_ != nullptr) {
        client_->setGeometry(0, kHeaderHeight, width(), height() - kHeaderHeight);
    }
}
