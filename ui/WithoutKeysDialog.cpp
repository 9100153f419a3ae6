/*
 * Shows the media files without keywords in a read-only table, under a text that tells how to give
 * their records a keyword line; the rows come from a model over the job.
 */
#include "ui/WithoutKeysDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/WithoutKeysModel.h"

WithoutKeysDialog::WithoutKeysDialog(const kwgen::KeywordJob& job, TextCodec codec, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("WithoutKeysList"));
    setWindowTitle(QStringLiteral("Media files without keywords"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("These media files got no keywords: their records have no keyword line "
                       "(_KEYS). Tick \"Add a keyword line\" on step 3 to give each record one "
                       "with its folder's keywords."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* list = new QTableView(this);
    list->setObjectName(QStringLiteral("WithoutKeysGrid"));
    // setModel takes no ownership, so the list is made the model's parent and frees it.
    list->setModel(new WithoutKeysModel(job, codec, list));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    // A header has sections only once a model is set, so the width has to come after setModel.
    list->horizontalHeader()->resizeSection(0, 360);
    layout->addWidget(list, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role in Qt, so pressing it emits rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 360);
}
