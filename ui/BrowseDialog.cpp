/*
 * Gets one file path from the user, through the hook when one is set and through a modal Qt dialog
 * otherwise.
 */
#include "ui/BrowseDialog.h"

#include <QFileDialog>
#include <utility>

namespace {

BrowseHook& Hook() {
    // Constructed on first use, so a hook may be set even during another file's static
    // initialisation.
    static BrowseHook hook;
    return hook;
}

}  // namespace

std::optional<QString> RunBrowseDialog(QWidget* parent, const BrowseRequest& request) {
    if (Hook()) {
        return Hook()(request);
    }
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile: the name need not exist yet, and only one can be picked.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.filter);
    if (!request.initialDir.isEmpty()) {
        dialog.setDirectory(request.initialDir);
    }
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    }
    // Acceptance with nothing selected counts as Cancel, so constFirst below never meets an empty
    // list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void SetBrowseHook(BrowseHook hook) {
    Hook() = std::move(hook);
}
