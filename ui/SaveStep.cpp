#include "ui/SaveStep.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QVBoxLayout>
#include <string>

#include "engine/job/KeywordJob.h"
#include "ui/EngineBytes.h"
#include "ui/FileStep.h"
#include "ui/PassRunner.h"
#include "ui/ProgramSettings.h"
#include "ui/ResultGrid.h"
#include "ui/Wizard.h"
#include "ui/WizardPage.h"

namespace {

constexpr int kNotePointSize = 8;

const QString kKeepBackupKey = QStringLiteral("save/keepPreviousVersion");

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
    resultlist = new ResultGrid(job_.ResultTable(), &job_.PreviousValues(), body);
    layout->addWidget(resultlist, 1);
    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(8, 0, 8, 0);
    ShowPrevious =
        new QCheckBox(QStringLiteral("&Show the previous keywords in the third column"), body);
    ShowPrevious->setObjectName(QStringLiteral("ShowPrevious"));
    connect(ShowPrevious, &QCheckBox::toggled, resultlist, &ResultGrid::ShowPreviousValues);
    controls->addWidget(ShowPrevious);
    KeepBackup = new QCheckBox(body);
    KeepBackup->setObjectName(QStringLiteral("KeepBackup"));
    KeepBackup->setChecked(OpenProgramSettings()->value(kKeepBackupKey, true).toBool());
    connect(KeepBackup, &QCheckBox::toggled, this,
            [](bool keep) { OpenProgramSettings()->setValue(kKeepBackupKey, keep); });
    controls->addWidget(KeepBackup);
    layout->addLayout(controls);
    page_->SetClientWidget(body);
    UpdateBackupCaption();
}

void SaveStep::Merged() {
    resultlist->SetEncoding(job_.TextEncoding());
    resultlist->TableChanged();
    UpdateBackupCaption();
}

void SaveStep::Save() {
    const std::string fileName = file_.FileName();
    const kwgen::Backup backup =
        KeepBackup->isChecked() ? kwgen::Backup::Keep : kwgen::Backup::None;
    runner_.Run(QStringLiteral("Saving the file…"), [&] { job_.Save(fileName, backup); });
}

void SaveStep::UpdateBackupCaption() {
    const QString backup = FromEngineBytes(kwgen::BackupPath(file_.FileName()));
    KeepBackup->setText(
        QStringLiteral("Keep the previous version as %1").arg(QFileInfo(backup).fileName()));
}
