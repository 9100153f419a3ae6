#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <string_view>

// Receives the caption and text of a failure instead of a message box.
using FailureHook = std::function<void(const QString& caption, const QString& text)>;

// The text shown for an exception message: "." appended unless the message is
// empty or its last byte is "." (2E hex) or below.
QString FailureText(std::string_view message);

// Shows the failure in a modal error box captioned with the application title.
void ShowFailure(const std::exception& failure);

// Runs action; an exception it throws ends it and is shown by ShowFailure.
void RunGuarded(const std::function<void()>& action);

// Routes failures to hook instead of a box; an empty hook restores the box.
void SetFailureHook(FailureHook hook);
