#include "ui/FileStep.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <algorithm>

#include "ui/EncodingLine.h"
#include "ui/EngineBytes.h"
#include "ui/FailureDisplay.h"
#include "ui/FilenameEdit.h"
#include "ui/LayoutScale.h"
#include "ui/MediaBaseLine.h"
#include "ui/ProgramSettings.h"
#include "ui/Wizard.h"
#include "ui/WizardPage.h"

namespace {

// Sizes in pixels at the default font; a larger one grows them (LayoutScale).
const QRect kGedComFileGeometry(16, 200, 601, 21);
// The page's width at the window's first size.
constexpr int kPageWidth = 630;
// Between the chooser, the media base line and the memory's check box, and
// around them on a short page.
constexpr int kGap = 8;
constexpr int kWarningPointSize = 10;

const QString kUseRememberedKey = QStringLiteral("keywords/useRemembered");
const QString kLastFileKey = QStringLiteral("file/lastLoaded");

// A full path, so that it names the same file from any current folder.
QString FullPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

}  // namespace

FileStep::FileStep(Wizard& wizard)
    : page_(new WizardPage(
          QStringLiteral("Step 1: Select your file"),
          QStringLiteral("WARNING: This program will overwrite your current file.  Please ensure "
                         "you have made a backup prior to running this and that you check the "
                         "result file carefully."),
          kWarningPointSize)) {
    page_->setObjectName(QStringLiteral("JvWizardInteriorPage1"));
    wizard.AddPage(page_);
    GedComFile = new FilenameEdit(page_);
    GedComFile->setObjectName(QStringLiteral("GedComFile"));
    GedComFile->setText(QStringLiteral("GedComFile"));
    GedComFile->selectAll();
    mediaBaseLine_ = new MediaBaseLine(page_);
    mediaBaseLine_->setObjectName(QStringLiteral("MediaBaseLine"));
    mediaBaseLine_->SetChosenName(FileName());
    encodingLine_ = new EncodingLine(page_);
    encodingLine_->setObjectName(QStringLiteral("EncodingLine"));
    encodingLine_->SetChosenName(FileName());
    connect(encodingLine_, &EncodingLine::EncodingChanged, mediaBaseLine_,
            &MediaBaseLine::SetEncoding);
    connect(GedComFile, &QLineEdit::textChanged, this, [this] {
        mediaBaseLine_->SetChosenName(FileName());
        encodingLine_->SetChosenName(FileName());
    });

    // The choice counts from the next Next, so it stands under what Next reads.
    UseRemembered =
        new QCheckBox(QStringLiteral("&Use the keywords I set before for this file"), page_);
    UseRemembered->setObjectName(QStringLiteral("UseRemembered"));
    UseRemembered->setChecked(OpenProgramSettings()->value(kUseRememberedKey, true).toBool());
    connect(UseRemembered, &QCheckBox::toggled, this, [this](bool use) {
        OpenProgramSettings()->setValue(kUseRememberedKey, use);
        emit UseRememberedChanged(use);
    });
    UseRemembered->adjustSize();

    page_->installEventFilter(this);
    connect(page_, &WizardPage::HeaderChanged, this, &FileStep::LayOut);
}

void FileStep::StartWith(const QString& named) {
    QString path = named;
    if (path.isEmpty()) {
        // A file moved or deleted since would only fail to load.
        const QString last = OpenProgramSettings()->value(kLastFileKey).toString();
        path = QFileInfo(last).isFile() ? last : QString();
    }
    if (!path.isEmpty()) {
        RunGuarded([this, &path] { GedComFile->SetFileName(FullPath(path)); });
        GedComFile->selectAll();
    }
}

void FileStep::Loaded() {
    OpenProgramSettings()->setValue(kLastFileKey, FullPath(GedComFile->FileName()));
}

std::string FileStep::FileName() const {
    return ToEngineBytes(GedComFile->FileName());
}

kwgen::MediaBaseOptions FileStep::BaseOptions() const {
    return mediaBaseLine_->Options();
}

void FileStep::ShowBase(const kwgen::MediaBase& base) {
    mediaBaseLine_->ShowBase(base);
}

bool FileStep::UsesRemembered() const {
    return UseRemembered->isChecked();
}

std::optional<kwgen::Encoding> FileStep::ChosenEncoding() {
    return encodingLine_->Choice();
}

bool FileStep::ShowFoundEncoding(const kwgen::EncodingGuess& found) {
    return encodingLine_->ShowFound(found);
}

bool FileStep::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_) {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::FontChange:
            case QEvent::LayoutRequest:
                LayOut();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FileStep::LayOut() {
    const LayoutScale scale(page_->font());
    // Below its first width the page narrows the chooser with it, so the
    // browse button stays in view; wider, the chooser keeps its width.
    const int left = scale(kGedComFileGeometry.left());
    const int fullWidth = scale(kGedComFileGeometry.width());
    const int rightMargin = scale(kPageWidth) - left - fullWidth;
    const int width = std::max(0, std::min(fullWidth, page_->width() - left - rightMargin));
    const int chooserHeight =
        std::max(scale(kGedComFileGeometry.height()), QFontMetrics(page_->font()).height() + 6);
    const int lineHeight = mediaBaseLine_->heightForWidth(width);
    const int encodingHeight = encodingLine_->heightForWidth(width);
    const int boxHeight = UseRemembered->sizeHint().height();
    const int lines = chooserHeight + lineHeight + encodingHeight + boxHeight;
    // The five gaps: above, between and below the lines; narrower on a page
    // too short for them, down to a fifth.
    const int room = page_->height() - page_->HeaderHeight() - lines;
    const int gap = std::clamp(room / 5, std::max(1, scale(kGap) / 5), scale(kGap));
    // Where it always was, unless the page is too short for it and the lines
    // under it: then higher, but never into the header band.
    const int lowest = page_->height() - lines - 4 * gap;
    const int top =
        std::max(page_->HeaderHeight() + gap, std::min(scale(kGedComFileGeometry.top()), lowest));
    GedComFile->setGeometry(left, top, width, chooserHeight);
    const int lineTop = top + chooserHeight + gap;
    mediaBaseLine_->setGeometry(left, lineTop, width, lineHeight);
    const int encodingTop = lineTop + lineHeight + gap;
    encodingLine_->setGeometry(left, encodingTop, width, encodingHeight);
    UseRemembered->setGeometry(left, encodingTop + encodingHeight + gap, width, boxHeight);
}
