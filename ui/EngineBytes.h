#pragma once

#include <QString>
#include <string>
#include <string_view>

// The engine names files, and quotes them in its messages, in bytes: in the
// file system's own encoding on Linux, in UTF-8 on Windows, where its file
// layer turns them into the system's wide names. The local 8-bit code page
// there could not name every file a user can pick.
std::string ToEngineBytes(const QString& text);
QString FromEngineBytes(std::string_view bytes);
