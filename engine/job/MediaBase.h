#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/Encoding.h"

namespace kwgen {

class GedLines;

// Where a media base came from.
enum class MediaBaseSource {
    WindowsName,  // the path head of a name in Windows form
    User,         // the user's own text
    Wine,         // the file's Windows name inside a Wine prefix
    Header,       // the HEAD record's FILE line
    MediaPaths,   // the longest media folder that ends like the file's folder
    None,         // nothing found: the path head of the name, as for a Windows name
    Unreadable,   // the file cannot be read or is no 8-bit text: no base at all
};

// The folder that folder keys are made relative to, written as the genealogy
// program wrote the file's own folder, and where it came from.
struct MediaBase {
    std::string base;
    MediaBaseSource source = MediaBaseSource::None;
    // The drive ("C:") when the base came from a Wine prefix.
    std::string wineDrive;
    // For a file that cannot be used, why, in words for the user; empty for
    // a file that is not there.
    std::string problem;
};

// What settles the base of a file named by a host path.
struct MediaBaseOptions {
    // Taken as the base unchanged, when set.
    std::optional<std::string> userBase;
    // Wine prefixes whose drive links are followed, besides any that hold the file.
    std::vector<std::filesystem::path> winePrefixes;
};

// True when name holds a backslash or a drive colon: the file chooser gave a
// Windows name, whose path head is the base as it always was.
bool IsWindowsFormName(std::string_view name);

// The Wine prefixes of this user's session that exist: $WINEPREFIX and ~/.wine.
std::vector<std::filesystem::path> DefaultWinePrefixes();

// The base for the file named name, whose lines are loaded. Rules in order: a
// Windows name's path head; the user's text; the Wine drive that holds the
// file; the header's absolute FILE path; the media paths; else the path head.
MediaBase ResolveMediaBase(const std::string& name, const GedLines& lines,
                           const MediaBaseOptions& options);

// As ResolveMediaBase, reading the file itself instead of a loaded store:
// the header, and the media lines only when the header does not settle it.
// A host name whose file cannot be read, or holds a NUL byte where it was
// read, gives Unreadable. With stop requested, the media lines are left
// unread and the result is of no use.
MediaBase PreviewMediaBase(const std::string& name, const MediaBaseOptions& options,
                           std::stop_token stop = {});

// As PreviewMediaBase when the rules before the media lines settle the base,
// so that only the header is read; nothing when they do not.
std::optional<MediaBase> PreviewMediaBaseFromHeader(const std::string& name,
                                                    const MediaBaseOptions& options);

// The encoding a file's header declares (a UTF-8 byte order mark, or
// "1 CHAR UTF-8"), else the default code page, from its header alone; none
// when the file cannot be read. Whether the rest
// of the bytes bear it out is known only once the file is loaded.
std::optional<Encoding> PreviewEncoding(const std::string& name);

}  // namespace kwgen
