#include "ui/TForm1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/job/KeywordJob.h"
#include "ui/FileStep.h"
#include "ui/FolderGrid.h"
#include "ui/KeywordStep.h"
#include "ui/LayoutScale.h"
#include "ui/PassRunner.h"
#include "ui/SaveStep.h"
#include "ui/WindowPlacement.h"
#include "ui/Wizard.h"
#include "ui/WizardPage.h"

namespace {

// Sizes in pixels at the default font; a larger one grows them (LayoutScale).
const QPoint kFormPlace(416, 141);
const QSize kFormClientSize(630, 401);
// Small enough for an 800 by 600 screen at scale 2, large enough for every
// step's text, the file chooser and the button bar.
const QSize kFormMinimumClientSize(360, 258);
// The window manager's frame is known only once the window is shown; this is
// the frame that makes the client area the outer size 646 by 437.
const QMargins kFrameEstimate(8, 28, 8, 8);

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Keyword Generator for Tarvelin V4"));
    // First: the grids are views over the job's tables.
    FormCreate(this);
    passRunner_ = new PassRunner(this);
    connect(passRunner_, &PassRunner::Ended, this, &TForm1::CloseIfAsked);

    JvWizard1 = new Wizard(this);
    JvWizard1->setObjectName(QStringLiteral("JvWizard1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(JvWizard1);
    fileStep_ = std::make_unique<FileStep>(*JvWizard1);
    keywordStep_ = std::make_unique<KeywordStep>(*JvWizard1, *job_, *passRunner_);
    saveStep_ = std::make_unique<SaveStep>(*JvWizard1, *job_, *passRunner_, *fileStep_);
    JvWizardInteriorPage1 = fileStep_->Page();
    JvWizardInteriorPage2 = keywordStep_->Page();
    JvWizardInteriorPage3 = saveStep_->Page();
    GedComFile = fileStep_->Chooser();
    DirList = keywordStep_->Grid();
    resultlist = saveStep_->Grid();

    keywordStep_->SetUseRemembered(fileStep_->UsesRemembered());
    connect(fileStep_.get(), &FileStep::UseRememberedChanged, keywordStep_.get(),
            &KeywordStep::SetUseRemembered);
    JvWizardInteriorPage1->SetOnButtonClick(WizardButtonKind::Next,
                                            [this](QObject* sender, bool& stop) {
                                                JvWizardInteriorPage1NextButtonClick(sender, stop);
                                            });
    JvWizardInteriorPage2->SetOnButtonClick(WizardButtonKind::Next,
                                            [this](QObject* sender, bool& stop) {
                                                JvWizardInteriorPage2NextButtonClick(sender, stop);
                                            });
    JvWizardInteriorPage3->SetOnButtonClick(WizardButtonKind::Finish,
                                            [this](QObject* sender, bool& stop) {
                                                JvWizardInteriorPage3NextButtonClick(sender, stop);
                                            });
    JvWizard1->SetOnButtonClick(WizardButtonKind::Finish,
                                [this](QObject* sender) { JvWizard1FinishButtonClick(sender); });
    JvWizard1->SetOnButtonClick(WizardButtonKind::Cancel,
                                [this](QObject* sender) { JvWizard1CancelButtonClick(sender); });

    PlaceWindow();
    JvWizard1->ActivateFirstPage();
}

TForm1::~TForm1() {
    // The grids work on the tables up to their end, so they go first.
    delete JvWizard1;
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        setMinimumSize(MinimumClientSize());
    }
}

QSize TForm1::MinimumClientSize() const {
    const LayoutScale scale(font());
    return {scale(kFormMinimumClientSize.width()), scale(kFormMinimumClientSize.height())};
}

void TForm1::PlaceWindow() {
    const LayoutScale scale(font());
    const QSize minimum = MinimumClientSize();
    setMinimumSize(minimum);
    const QSize client(scale(kFormClientSize.width()), scale(kFormClientSize.height()));
    const QRect frame =
        FitOnScreen(QRect(kFormPlace, client.grownBy(kFrameEstimate)),
                    AvailableScreenArea(kFormPlace), minimum.grownBy(kFrameEstimate));
    move(frame.topLeft());
    resize(frame.size().shrunkBy(kFrameEstimate));
}

void TForm1::StartWith(const QStringList& arguments) {
    fileStep_->StartWith(arguments.value(1));
}

void TForm1::FormCreate(QObject* /*Sender*/) {
    job_ = std::make_unique<kwgen::KeywordJob>();
}

void TForm1::JvWizardInteriorPage1NextButtonClick(QObject* /*Sender*/, bool& Stop) {
    const std::optional<kwgen::Encoding> encoding = fileStep_->ChosenEncoding();
    job_->ChooseEncoding(encoding);
    keywordStep_->Scan(fileStep_->FileName(), fileStep_->BaseOptions(), encoding);
    fileStep_->ShowBase(job_->Base());
    // A doubt about the file's characters that no choice settles keeps step 1,
    // where the line names it and the user picks.
    Stop = fileStep_->ShowFoundEncoding(job_->FoundEncoding());
    fileStep_->Loaded();
}

void TForm1::JvWizardInteriorPage2NextButtonClick(QObject* /*Sender*/, bool& /*Stop*/) {
    keywordStep_->Merge();
    saveStep_->Merged();
}

void TForm1::JvWizardInteriorPage3NextButtonClick(QObject* /*Sender*/, bool& /*Stop*/) {
    saveStep_->Save();
    keywordStep_->Saved();
}

void TForm1::JvWizard1FinishButtonClick(QObject* /*Sender*/) {
    close();
}

void TForm1::JvWizard1CancelButtonClick(QObject* /*Sender*/) {
    close();
}

void TForm1::CloseIfAsked() {
    if (!closeAsked_ && isVisible()) {
        return;
    }
    closeAsked_ = false;
    // After the button press has run to its end. An ignored close would have
    // cancelled the program's quit, which is asked for again here.
    QTimer::singleShot(0, this, [this] {
        close();
        QCoreApplication::quit();
    });
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (passRunner_->Busy()) {
        closeAsked_ = true;
        event->ignore();
        return;
    }
    // Text still in the cell editor is remembered too.
    DirList->CommitEdit();
    QWidget::closeEvent(event);
}
