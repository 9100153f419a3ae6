#include "ui/TForm1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

#include "engine/lines/GedLines.h"
#include "engine/threads/SplitWalk.h"
#include "ui/Cp1252Codec.h"
#include "ui/EngineBytes.h"
#include "ui/FilenameEdit.h"
#include "ui/FolderGrid.h"
#include "ui/LayoutScale.h"
#include "ui/MediaBaseLine.h"
#include "ui/PassRunner.h"
#include "ui/ProgramSettings.h"
#include "ui/RememberedKeywords.h"
#include "ui/ResultGrid.h"
#include "ui/WindowPlacement.h"
#include "ui/Wizard.h"
#include "ui/WizardPage.h"

namespace {

// Sizes in pixels at the default font; a larger one grows them (LayoutScale).
const QPoint kFormPlace(416, 141);
const QSize kFormClientSize(630, 401);
// Small enough for an 800 by 600 screen at scale 2, large enough for every
// step's text, the file chooser and the button bar.
const QSize kFormMinimumClientSize(360, 250);
// The window manager's frame is known only once the window is shown; this is
// the frame that makes the client area the outer size 646 by 437.
const QMargins kFrameEstimate(8, 28, 8, 8);
const QRect kGedComFileGeometry(16, 200, 601, 21);
// Between the chooser, the media base line and the memory's check box, and
// around them on a short page.
constexpr int kFileStepGap = 8;
constexpr int kWarningPointSize = 10;
constexpr int kNotePointSize = 8;

// The few choices the program remembers between runs.
const QString kKeepBackupKey = QStringLiteral("save/keepPreviousVersion");
const QString kUseRememberedKey = QStringLiteral("keywords/useRemembered");

// A line of text above the folder grid, hidden until it has something to say.
QLabel* NoteLine(const QString& name, QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setObjectName(name);
    line->setContentsMargins(4, 3, 4, 3);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setWordWrap(true);
    line->hide();
    return line;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Keyword Generator for Tarvelin V4"));
    // First: the grids are views over the job's tables.
    FormCreate(this);

    JvWizard1 = new Wizard(this);
    JvWizard1->setObjectName(QStringLiteral("JvWizard1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(JvWizard1);

    JvWizardInteriorPage1 = new WizardPage(
        QStringLiteral("Step 1: Select your file"),
        QStringLiteral("WARNING: This program will overwrite your current file.  Please ensure you "
                       "have made a backup prior to running this and that you check the result "
                       "file carefully."),
        kWarningPointSize);
    JvWizardInteriorPage1->setObjectName(QStringLiteral("JvWizardInteriorPage1"));
    JvWizard1->AddPage(JvWizardInteriorPage1);
    GedComFile = new FilenameEdit(JvWizardInteriorPage1);
    GedComFile->setObjectName(QStringLiteral("GedComFile"));
    GedComFile->setText(QStringLiteral("GedComFile"));
    GedComFile->selectAll();
    mediaBaseLine_ = new MediaBaseLine(JvWizardInteriorPage1);
    mediaBaseLine_->setObjectName(QStringLiteral("MediaBaseLine"));
    mediaBaseLine_->SetChosenName(GedFileName());
    connect(GedComFile, &QLineEdit::textChanged, this,
            [this] { mediaBaseLine_->SetChosenName(GedFileName()); });

    JvWizardInteriorPage2 = new WizardPage(
        QStringLiteral("Step 2: Set Keywords"),
        QStringLiteral("Now simply set the keywords for each folder and or file,  all files in a "
                       "folder with keywords will automatically get those keywords allocated. "
                       "When editing you MUST press Tab to accept the change to the table field."),
        kNotePointSize);
    JvWizardInteriorPage2->setObjectName(QStringLiteral("JvWizardInteriorPage2"));
    JvWizard1->AddPage(JvWizardInteriorPage2);
    // The base in use shows in one line above the grid, for a host path only.
    auto* folderPane = new QWidget(JvWizardInteriorPage2);
    auto* folderLayout = new QVBoxLayout(folderPane);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(0);
    baseInUse_ = NoteLine(QStringLiteral("MediaBaseInUse"), folderPane);
    folderLayout->addWidget(baseInUse_);
    memoryNotice_ = NoteLine(QStringLiteral("MemoryNotice"), folderPane);
    folderLayout->addWidget(memoryNotice_);
    DirList = new FolderGrid(job_->FolderTable(), folderPane);
    folderLayout->addWidget(DirList);
    remembered_ = new RememberedKeywords(job_->FolderTable(), *DirList, this);
    connect(remembered_, &RememberedKeywords::NoticeChanged, this,
            [this](const QString& notice, const QString& detail) {
                memoryNotice_->setText(notice);
                memoryNotice_->setToolTip(detail);
                memoryNotice_->setVisible(!notice.isEmpty());
            });
    UseRemembered = new QCheckBox(QStringLiteral("&Use the keywords I set before for this file"),
                                  JvWizardInteriorPage1);
    UseRemembered->setObjectName(QStringLiteral("UseRemembered"));
    UseRemembered->setChecked(OpenProgramSettings()->value(kUseRememberedKey, true).toBool());
    remembered_->SetUse(UseRemembered->isChecked());
    connect(UseRemembered, &QCheckBox::toggled, this, [this](bool use) {
        OpenProgramSettings()->setValue(kUseRememberedKey, use);
        remembered_->SetUse(use);
    });
    UseRemembered->adjustSize();

    JvWizardInteriorPage2->SetClientWidget(folderPane);

    JvWizardInteriorPage3 =
        new WizardPage(QStringLiteral("Save File"),
                       QStringLiteral("The data has been changed - click Finish to save the file."),
                       kNotePointSize);
    JvWizardInteriorPage3->setObjectName(QStringLiteral("JvWizardInteriorPage3"));
    JvWizardInteriorPage3->SetButtons(
        {WizardButtonKind::Back, WizardButtonKind::Finish, WizardButtonKind::Cancel},
        {WizardButtonKind::Back, WizardButtonKind::Finish, WizardButtonKind::Cancel});
    JvWizard1->AddPage(JvWizardInteriorPage3);
    // The result grid over the controls for reviewing it and for the backup.
    auto* page3Body = new QWidget(JvWizardInteriorPage3);
    auto* page3Layout = new QVBoxLayout(page3Body);
    page3Layout->setContentsMargins(0, 0, 0, 0);
    resultlist = new ResultGrid(job_->ResultTable(), &job_->PreviousValues(), page3Body);
    page3Layout->addWidget(resultlist, 1);
    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(8, 0, 8, 0);
    ShowPrevious =
        new QCheckBox(QStringLiteral("&Show the previous keywords in the third column"), page3Body);
    ShowPrevious->setObjectName(QStringLiteral("ShowPrevious"));
    connect(ShowPrevious, &QCheckBox::toggled, resultlist, &ResultGrid::ShowPreviousValues);
    controls->addWidget(ShowPrevious);
    KeepBackup = new QCheckBox(page3Body);
    KeepBackup->setObjectName(QStringLiteral("KeepBackup"));
    KeepBackup->setChecked(OpenProgramSettings()->value(kKeepBackupKey, true).toBool());
    connect(KeepBackup, &QCheckBox::toggled, this,
            [](bool keep) { OpenProgramSettings()->setValue(kKeepBackupKey, keep); });
    controls->addWidget(KeepBackup);
    page3Layout->addLayout(controls);
    JvWizardInteriorPage3->SetClientWidget(page3Body);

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
                                [this](QObject* sender) { JvWizard1CancelButtonClick(sender); });
    JvWizard1->SetOnButtonClick(WizardButtonKind::Cancel,
                                [this](QObject* sender) { JvWizard1CancelButtonClick(sender); });

    UpdateBackupCaption();
    JvWizardInteriorPage1->installEventFilter(this);
    connect(JvWizardInteriorPage1, &WizardPage::HeaderChanged, this, &TForm1::LayOutFileStep);
    PlaceWindow();
    passRunner_ = new PassRunner(this);
    JvWizard1->ActivateFirstPage();
}

TForm1::~TForm1() {
    // The grids work on the tables up to their end, so they go first.
    delete JvWizard1;
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutFileStep();
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        setMinimumSize(MinimumClientSize());
        LayOutFileStep();
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The media base line grows when it has more to say.
    if (watched == JvWizardInteriorPage1 && event->type() == QEvent::LayoutRequest) {
        LayOutFileStep();
    }
    return QWidget::eventFilter(watched, event);
}

QSize TForm1::MinimumClientSize() const {
    const LayoutScale scale(font());
    return {scale(kFormMinimumClientSize.width()), scale(kFormMinimumClientSize.height())};
}

void TForm1::LayOutFileStep() {
    const LayoutScale scale(font());
    const QWidget* page = JvWizardInteriorPage1;
    // Below its first width the page narrows the chooser with it, so the
    // browse button stays in view; wider, the chooser keeps its width.
    const int left = scale(kGedComFileGeometry.left());
    const int fullWidth = scale(kGedComFileGeometry.width());
    const int rightMargin = scale(kFormClientSize.width()) - left - fullWidth;
    const int width = std::max(0, std::min(fullWidth, page->width() - left - rightMargin));
    const int chooserHeight =
        std::max(scale(kGedComFileGeometry.height()), QFontMetrics(font()).height() + 6);
    const int gap = scale(kFileStepGap);
    const int lineHeight = mediaBaseLine_->hasHeightForWidth()
                               ? mediaBaseLine_->heightForWidth(width)
                               : mediaBaseLine_->sizeHint().height();
    // Where it always was, unless the page is too short for it and the line
    // under it: then higher, but never into the header band.
    // The choice counts from the next Next, so it stands under what Next reads.
    const int boxHeight = UseRemembered->sizeHint().height();
    const int lowest = page->height() - gap - boxHeight - gap - lineHeight - gap - chooserHeight;
    const int top = std::max(JvWizardInteriorPage1->HeaderHeight() + gap,
                             std::min(scale(kGedComFileGeometry.top()), lowest));
    GedComFile->setGeometry(left, top, width, chooserHeight);
    mediaBaseLine_->setGeometry(left, top + chooserHeight + gap, width, lineHeight);
    UseRemembered->setGeometry(left, top + chooserHeight + gap + lineHeight + gap, width,
                               boxHeight);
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

void TForm1::FormCreate(QObject* /*Sender*/) {
    job_ = std::make_unique<kwgen::KeywordJob>();
}

void TForm1::JvWizardInteriorPage1NextButtonClick(QObject* /*Sender*/, bool& /*Stop*/) {
    // A scan that fails half-way can still have changed the table.
    const auto refresh = qScopeGuard([this] { DirList->TableChanged(); });
    // A write-back still due must not land in the table while the scan fills it.
    DirList->CommitEdit();
    const std::string fileName = GedFileName();
    const kwgen::MediaBaseOptions baseOptions = mediaBaseLine_->Options();
    const bool useRemembered = remembered_->InUse();
    RememberedKeywords::Loaded remembered;
    passRunner_->Run(QStringLiteral("Reading the file and finding its folders…"), [&] {
        // The memory is read while the file loads, so a large one costs little.
        kwgen::RunBoth([&] { job_->Scan(fileName, baseOptions); },
                       [&] { remembered = RememberedKeywords::Read(FromEngineBytes(fileName)); });
        if (useRemembered) {
            remembered.memory.ApplyTo(job_->FolderTable());
        }
    });
    remembered_->Take(std::move(remembered));
    mediaBaseLine_->ShowBase(job_->Base());
    ShowBaseInUse();
}

void TForm1::JvWizardInteriorPage2NextButtonClick(QObject* /*Sender*/, bool& /*Stop*/) {
    // Next pressed by Enter or Alt+N leaves an open edit for the merge to see.
    DirList->CommitEdit();
    passRunner_->Run(QStringLiteral("Merging the keywords…"), [&] { job_->Merge(); });
    resultlist->TableChanged();
    UpdateBackupCaption();
}

void TForm1::JvWizardInteriorPage3NextButtonClick(QObject* /*Sender*/, bool& /*Stop*/) {
    const std::string fileName = GedFileName();
    const kwgen::Backup backup =
        KeepBackup->isChecked() ? kwgen::Backup::Keep : kwgen::Backup::None;
    passRunner_->Run(QStringLiteral("Saving the file…"), [&] { job_->Save(fileName, backup); });
    remembered_->Finished();
}

void TForm1::JvWizard1CancelButtonClick(QObject* /*Sender*/) {
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (passRunner_->Busy()) {
        event->ignore();
        return;
    }
    // Text still in the cell editor is remembered too.
    DirList->CommitEdit();
    QWidget::closeEvent(event);
}

std::string TForm1::GedFileName() const {
    return ToEngineBytes(GedComFile->FileName());
}

void TForm1::UpdateBackupCaption() {
    const QString backup = FromEngineBytes(kwgen::BackupPath(GedFileName()));
    KeepBackup->setText(
        QStringLiteral("Keep the previous version as %1").arg(QFileInfo(backup).fileName()));
}

void TForm1::ShowBaseInUse() {
    const kwgen::MediaBase& mediaBase = job_->Base();
    if (mediaBase.source == kwgen::MediaBaseSource::WindowsName) {
        baseInUse_->hide();
        return;
    }
    const QString base = Cp1252Codec::Decode(mediaBase.base);
    const QString source = MediaBaseLine::SourceText(mediaBase);
    baseInUse_->setText(QStringLiteral("Media folder as written in the file: ") +
                        (base.isEmpty() ? source : base + QStringLiteral("  (") + source + u')'));
    baseInUse_->show();
}
