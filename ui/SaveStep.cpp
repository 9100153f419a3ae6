/*
 * Builds the wizard's last page and keeps its controls, the job and the result grid in step.
 * Merged has to follow a merge: it passes on the file's encoding, has the grid take up the changed
 * table and marks the added rows. The box for added lines goes through the job first and then
 * refreshes the same views. Save takes the file name from step 1 and the backup choice from the
 * page, and runs the job's write through the runner.
 */
#include "ui/SaveStep.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>
#include <string>

#include "engine/job/KeywordJob.h"
#include "ui/EngineBytes.h"
#include "ui/FileStep.h"
#include "ui/PassRunner.h"
#include "ui/ProgramSettings.h"
#include "ui/ResultGrid.h"
#include "ui/TextCodec.h"
#include "ui/WithoutKeysDialog.h"
#include "ui/Wizard.h"
#include "ui/WizardPage.h"

namespace {

constexpr int kNotePointSize = 8;

const QString kKeepBackupKey = QStringLiteral("save/keepPreviousVersion");
const QString kAddKeywordLinesKey = QStringLiteral("save/addKeywordLines");

}  // namespace

SaveStep::SaveStep(Wizard& wizard, kwgen::KeywordJob& job, PassRunner& runner, const FileStep& file)
    : job_(job),
      runner_(runner),
      file_(file),
      page_(new WizardPage(
          QStringLiteral("Save File"),
          QStringLiteral("The data has been changed - click Finish to save the file."),
          kNotePointSize)) {
    page_->setObjectName(QStringLiteral("JvWizardInteriorPage3"));
    page_->SetButtons({WizardButtonKind::Back, WizardButtonKind::Finish, WizardButtonKind::Cancel},
                      {WizardButtonKind::Back, WizardButtonKind::Finish, WizardButtonKind::Cancel});
    wizard.AddPage(page_);
    // The result grid over the controls for reviewing it and for the backup.
    auto* body = new QWidget(page_);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    // The grid is given the job's own tables, not copies made here, so the job has to live longer
    // than the page's widgets.
    resultlist = new ResultGrid(job_.ResultTable(), &job_.PreviousValues(), body);
    layout->addWidget(resultlist, 1);
    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(8, 0, 8, 0);
    // What the merge left without keywords, and the choice to add the line.
    auto* without = new QHBoxLayout;
    withoutKeys_ = new QLabel(body);
    withoutKeys_->setObjectName(QStringLiteral("WithoutKeywordLine"));
    withoutKeys_->setWordWrap(true);
    without->addWidget(withoutKeys_, 1);
    // Not a push button: those are the wizard's, and one could take Enter.
    listWithoutKeys_ = new QToolButton(body);
    listWithoutKeys_->setText(QStringLiteral("&List them…"));
    listWithoutKeys_->setObjectName(QStringLiteral("ListWithoutKeys"));
    // A QToolButton takes focus only from Tab by default; this lets a click focus it too.
    listWithoutKeys_->setFocusPolicy(Qt::StrongFocus);
    connect(listWithoutKeys_, &QToolButton::clicked, this, &SaveStep::ListWithoutKeys);
    without->addWidget(listWithoutKeys_);
    controls->addLayout(without);
    AddKeywordLines = new QCheckBox(
        QStringLiteral("&Add a keyword line with its folder's keywords to each of these records"),
        body);
    AddKeywordLines->setObjectName(QStringLiteral("AddKeywordLines"));
    // The stored choice is set before toggled is connected, so restoring it neither writes the
    // setting back nor runs AddLinesToggled. That is why the job is told directly on the next
    // line.
    AddKeywordLines->setChecked(OpenProgramSettings()->value(kAddKeywordLinesKey, false).toBool());
    job_.AddKeywordLines(AddKeywordLines->isChecked());
    connect(AddKeywordLines, &QCheckBox::toggled, this, &SaveStep::AddLinesToggled);
    controls->addWidget(AddKeywordLines);
    ShowPrevious =
        new QCheckBox(QStringLiteral("&Show the previous keywords in the third column"), body);
    ShowPrevious->setObjectName(QStringLiteral("ShowPrevious"));
    connect(ShowPrevious, &QCheckBox::toggled, resultlist, &ResultGrid::ShowPreviousValues);
    controls->addWidget(ShowPrevious);
    KeepBackup = new QCheckBox(body);
    KeepBackup->setObjectName(QStringLiteral("KeepBackup"));
    // A backup is kept unless the user has turned it off before. As above, the box is set before
    // it is connected.
    KeepBackup->setChecked(OpenProgramSettings()->value(kKeepBackupKey, true).toBool());
    connect(KeepBackup, &QCheckBox::toggled, this,
            [](bool keep) { OpenProgramSettings()->setValue(kKeepBackupKey, keep); });
    controls->addWidget(KeepBackup);
    layout->addLayout(controls);
    page_->SetClientWidget(body);
    UpdateBackupCaption();
    UpdateWithoutKeys();
}

void SaveStep::Merged() {
    resultlist->SetEncoding(job_.TextEncoding());
    resultlist->TableChanged();
    // INT_MAX lies past every row, so it means that no row is marked as added.
    resultlist->MarkAddedRows(AddKeywordLines->isChecked() ? job_.AddedRowsFrom() : INT_MAX);
    // The user may have gone back to step 1 and chosen another file since the caption was last
    // set.
    UpdateBackupCaption();
    UpdateWithoutKeys();
}

void SaveStep::AddLinesToggled(bool add) {
    OpenProgramSettings()->setValue(kAddKeywordLinesKey, add);
    // The job has to change first: the label, the grid and the row numbers below are all read from
    // its new state.
    job_.AddKeywordLines(add);
    UpdateWithoutKeys();
    resultlist->TableChanged();
    resultlist->MarkAddedRows(add ? job_.AddedRowsFrom() : INT_MAX);
    // The two numbers are equal when no line was added. With the added rows starting at 40, a
    // count of 40 leaves nothing to scroll to, while a count of 43 means rows 40 to 42 are new.
    if (add && job_.ResultTable().RowCount() > job_.AddedRowsFrom()) {
        // The first added line in sight, so the box's effect shows.
        resultlist->scrollTo(resultlist->model()->index(job_.AddedRowsFrom(), 0));
    }
}

void SaveStep::UpdateWithoutKeys() {
    const std::size_t files = job_.RecordsWithoutKeys().mediaFiles.size();
    const bool any = files > 0;
    withoutKeys_->setVisible(any);
    listWithoutKeys_->setVisible(any);
    AddKeywordLines->setVisible(any);
    // The label keeps its old text here, which does no harm while it is hidden. The box keeps its
    // tick too, so the choice still holds for the next merge.
    if (!any) {
        return;
    }
    const QString count = QLocale().toString(static_cast<qulonglong>(files));
    QString text = files == 1 ? QStringLiteral(
                                    "1 media file got no keywords: its record has no "
                                    "keyword line.")
                              : QStringLiteral(
                                    "%1 media files got no keywords: their records have "
                                    "no keyword line.")
                                    .arg(count);
    if (AddKeywordLines->isChecked()) {
        text += QStringLiteral(" Finish adds one to each record whose folders give keywords.");
    }
    withoutKeys_->setText(text);
}

void SaveStep::ListWithoutKeys() {
    TextCodec codec;
    codec.SetEncoding(job_.TextEncoding());
    // open returns at once, so the dialog has to live on the heap beyond this method;
    // WA_DeleteOnClose frees it when the user closes it.
    auto* dialog = new WithoutKeysDialog(job_, codec, page_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void SaveStep::Save() {
    const std::string fileName = file_.FileName();
    const kwgen::Backup backup =
        KeepBackup->isChecked() ? kwgen::Backup::Keep : kwgen::Backup::None;
    // The lambda refers to this method's local variables, so Run must be done with it before
    // returning. Both values are read from the controls beforehand and stay fixed for the whole
    // pass.
    runner_.Run(QStringLiteral("Saving the file…"), [&] { job_.Save(fileName, backup); });
}

void SaveStep::UpdateBackupCaption() {
    // The engine's path is in bytes and is turned into a QString first; the caption then shows
    // only its last part, without the folder.
    const QString backup = FromEngineBytes(kwgen::BackupPath(file_.FileName()));
    KeepBackup->setText(
        QStringLiteral("Keep the previous version as %1").arg(QFileInfo(backup).fileName()));
}
