#include "ui/TForm1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

#include "engine/GedLines.h"
#include "engine/RunBeside.h"
#include "ui/Cp1252Codec.h"
#include "ui/FilenameEdit.h"
#include "ui/FolderGrid.h"
#include "ui/MediaBaseLine.h"
#include "ui/PassRunner.h"
#include "ui/RememberedKeywords.h"
#include "ui/ResultGrid.h"
#include "ui/WindowPlacement.h"
#include "ui/Wizard.h"
#include "ui/WizardPage.h"

namespace {

const QPoint kFormPlace(416, 141);
const QSize kFormClientSize(630, 401);
// Small enough for a 1280 by 800 screen at scale 2, large enough for a usable
// file chooser and the button bar.
const QSize kFormMinimumClientSize(400, 280);
// The window manager's frame is known only once the window is shown; this is
// the frame that makes the client area the outer size 646 by 437.
const QMargins kFrameEstimate(8, 28, 8, 8);
const QRect kGedComFileGeometry(16, 200, 601, 21);
const int kGedComFileRightMargin =
    kFormClientSize.width() - kGedComFileGeometry.left() - kGedComFileGeometry.width();
const QRect kMediaBaseGeometry(16, 229, 601, 21);
// Below the media folder line: the choice counts from the next Next.
const QPoint kUseRememberedPlace(16, 262);
constexpr int kWarningPointSize = 10;
constexpr int kNotePointSize = 8;

// Where the program keeps the few choices it remembers between runs.
const QString kSettingsName = QStringLiteral("keyword-generator");
const QString kKeepBackupKey = QStringLiteral("save/keepPreviousVersion");
const QString kUseRememberedKey = QStringLiteral("keywords/useRemembered");

// A line of text above the folder grid, hidden until it has something to say.
QLabel* NoteLine(const QString& name, QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setObjectName(name);
    line->setContentsMargins(4, 3, 4, 3);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
    GedComFile->setGeometry(kGedComFileGeometry);
    GedComFile->setText(QStringLiteral("GedComFile"));
    GedComFile->selectAll();
    mediaBaseLine_ = new MediaBaseLine(JvWizardInteriorPage1);
    mediaBaseLine_->setObjectName(QStringLiteral("MediaBaseLine"));
    mediaBaseLine_->setGeometry(kMediaBaseGeometry);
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
    UseRemembered->move(kUseRememberedPlace);
    UseRemembered->setChecked(
        QSettings(kSettingsName, kSettingsName).value(kUseRememberedKey, true).toBool());
    remembered_->SetUse(UseRemembered->isChecked());
    connect(UseRemembered, &QCheckBox::toggled, this, [this](bool use) {
        QSettings(kSettingsName, kSettingsName).setValue(kUseRememberedKey, use);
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
    KeepBackup->setChecked(
        QSettings(kSettingsName, kSettingsName).value(kKeepBackupKey, true).toBool());
    connect(KeepBackup, &QCheckBox::toggled, this, [](bool keep) {
        QSettings(kSettingsName, kSettingsName).setValue(kKeepBackupKey, keep);
    });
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
    // Below its first width the window narrows the chooser with it, so the
    // browse button stays in view; wider, the chooser keeps its width.
    QRect chooser = kGedComFileGeometry;
    chooser.setWidth(std::min(chooser.width(), width() - chooser.left() - kGedComFileRightMargin));
    GedComFile->setGeometry(chooser);
    QRect line = kMediaBaseGeometry;
    line.setWidth(chooser.width());
    mediaBaseLine_->setGeometry(line);
}

void TForm1::PlaceWindow() {
    setMinimumSize(kFormMinimumClientSize);
    const QRect frame = FitOnScreen(QRect(kFormPlace, kFormClientSize.grownBy(kFrameEstimate)),
                                    AvailableScreenArea(kFormPlace),
                                    kFormMinimumClientSize.grownBy(kFrameEstimate));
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
        kwgen::RunBeside(
            [&] { remembered = RememberedKeywords::Read(QFile::decodeName(fileName.c_str())); },
            [&] { job_->Scan(fileName, baseOptions); });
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
    return QFile::encodeName(GedComFile->FileName()).toStdString();
}

void TForm1::UpdateBackupCaption() {
    const QString backup = QFile::decodeName(kwgen::BackupPath(GedFileName()).c_str());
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
