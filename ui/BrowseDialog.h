#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// What the open-file dialog is asked to show.
struct BrowseRequest {
    QString title;
    QString filter;
    // Empty: the platform's default folder.
    QString initialDir;
    // Empty: no name proposed.
    QString fileName;
};

// Answers a browse request in place of the dialog: the chosen path, or nothing
// for Cancel.
using BrowseHook = std::function<std::optional<QString>(const BrowseRequest& request)>;

// Runs the modal open-file dialog for one file that need not exist; gives the
// chosen file's full path, or nothing when the user cancels.
std::optional<QString> RunBrowseDialog(QWidget* parent, const BrowseRequest& request);

// Answers browse requests by hook instead of the dialog; an empty hook
// restores the dialog.
void SetBrowseHook(BrowseHook hook);
