/*
 * Paints a title and subtitle in a band at the top and keeps one client widget over the rest.
 * HeaderHeight works the height out from the fonts and the current width on each call, and both
 * painting and placement use it, so band and client meet at the same row. A resize, a font change
 * or a new client runs PlaceClient. The button sets and click events are just kept here for the
 * wizard to read.
 */
#include "ui/WizardPage.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "ui/LayoutScale.h"

namespace {

constexpr int kMargin = 4;
constexpr int kTitlePointSize = 12;
// The etched line that closes the band.
constexpr int kDividerHeight = 2;

}  // namespace

WizardPage::WizardPage(const QString& title, const QString& subtitle, int subtitlePointSize,
                       QWidget* parent)
    : QWidget(parent), title_(title), subtitle_(subtitle), subtitlePointSize_(subtitlePointSize) {}

void WizardPage::SetButtons(WizardButtonSet visible, WizardButtonSet enabled) {
    // Both sets are replaced whole: a kind left out is off even if it was on by default, and one
    // disabled earlier comes back if named in enabled.
    visible_ = visible;
    enabled_ = enabled;
}

void WizardPage::SetOnButtonClick(WizardButtonKind kind, ClickEvent event) {
    events_[static_cast<std::size_t>(kind)] = std::move(event);
}

const WizardPage::ClickEvent& WizardPage::OnButtonClick(WizardButtonKind kind) const {
    // Empty for a kind with no event set; calling an empty std::function throws, so callers test
    // it first.
    return events_[static_cast<std::size_t>(kind)];
}

void WizardPage::SetClientWidget(QWidget* widget) {
    // The widget is not reparented here, and its geometry is set in page coordinates, so it should
    // already be a child of this page.
    client_ = widget;
    PlaceClient();
}

int WizardPage::HeaderHeight() const {
    // The band of the first design, taller where its text needs more: a
    // larger font, or a narrow window that wraps the subtitle into more lines.
    const LayoutScale scale(font());
    // At least 1 wide even when the page is narrower than its margins, and tall enough that the
    // wrapped text alone decides the height.
    const QRect text(0, 0, std::max(1, width() - 2 * kMargin), 1 << 20);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const int needed = QFontMetrics(TitleFont()).boundingRect(text, flags, title_).height() +
                       QFontMetrics(SubtitleFont()).boundingRect(text, flags, subtitle_).height() +
                       2 * kMargin + kDividerHeight;
    return std::max(scale(kHeaderHeight), needed);
}

QFont WizardPage::TitleFont() const {
    QFont titleFont = font();
    titleFont.setPointSizeF(kTitlePointSize * LayoutScale(font()).Factor());
    titleFont.setBold(true);
    return titleFont;
}

QFont WizardPage::SubtitleFont() const {
    QFont subtitleFont = font();
    subtitleFont.setPointSizeF(subtitlePointSize_ * LayoutScale(font()).Factor());
    return subtitleFont;
}

void WizardPage::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int header = HeaderHeight();
    const QRect band(0, 0, width(), header);
    painter.fillRect(band, palette().base());
    // An etched line closes the band.
    painter.setPen(palette().color(QPalette::Dark));
    // The line takes the band's last two rows: with a header of 70, rows 68 and 69, and the client
    // starts at 70.
    painter.drawLine(0, header - 2, width() - 1, header - 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, header - 1, width() - 1, header - 1);

    const QRect text = band.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    painter.setClipRect(text);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(TitleFont());
    QRect titleUsed;
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title_, &titleUsed);
    painter.setFont(SubtitleFont());
    // Starts below the height the title really took, so a wrapped title pushes the subtitle down.
    painter.drawText(text.adjusted(0, titleUsed.height(), 0, 0),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle_);
}

void WizardPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceClient();
}

void WizardPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        PlaceClient();
        update();
    }
}

void WizardPage::PlaceClient() {
    const int header = HeaderHeight();
    if (client_ != nullptr) {
        client_->setGeometry(0, header, width(), height() - header);
    }
    // Sent on every placement, even when the height stayed the same or there is no client.
    emit HeaderChanged();
}
