#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/files/FileIo.h"
#include "engine/lines/ReplacedLines.h"
#include "engine/lines/TextArena.h"

namespace kwgen {

class AddedLines;

// The GEDCOM file's lines, in file order. The file is held in one buffer with
// an index of line starts; replaced lines live beside it, so a save writes the
// unchanged lines straight from the buffer.
class GedLines final {
public:
    GedLines();
    ~GedLines();
    GedLines(const GedLines&) = delete;
    GedLines& operator=(const GedLines&) = delete;

    // Replaces the contents with the lines of the file at path. Throws
    // EFOpenError; on failure the store keeps what it held. A save of the
    // file cut short while it wrote the file in place is first put back
    // (PutBackCutShortSave), which the load reports as its failure. When the file is
    // still the version last read, unchanged on disk, its bytes are not read
    // again: the earlier replacements are dropped and the views stay valid.
    void Load(const std::string& path);

    // Writes every line followed by CR LF over the file at path, replacing it
    // atomically, and with Backup::Keep keeps the replaced file as
    // "<name>.bak". The lines of added, if given, go out too, each after the
    // line it follows; throws std::out_of_range for one past the last line. Refused when the file
    // loaded from path was changed on disk since the load or the last save, and then again on every
    // retry until the next load. The version written is taken as the one the lines now match, for
    // the next save's check. Throws EFCreateError or EWriteError; on failure the file on disk is
    // unchanged.
    void Save(const std::string& path, Backup backup = Backup::None,
              const AddedLines* added = nullptr);

    std::size_t Count() const;

    // The line at index, without its line end. Throws std::out_of_range.
    // The view stays valid while the Storage() of this moment is held.
    std::string_view Line(std::size_t index) const;

    // The line at index becomes text; returns the stored copy, a view like
    // those of Line(). Throws std::out_of_range, or ELineBreak when text
    // holds a CR or LF.
    std::string_view Replace(std::size_t index, std::string_view text);
    // As Replace, for a caller that already knows text differs from the line:
    // the line's current text is not looked up again. Text equal to it only
    // costs a copy.
    std::string_view ReplaceDiffering(std::size_t index, std::string_view text);
    // The store's own copy of text, if a reload of this very version kept
    // it from an earlier replacement of line index: a caller making texts
    // apart takes that copy back rather than making another. Changes nothing.
    std::optional<std::string_view> KeptText(std::size_t index, std::string_view text) const;
    // An empty arena that the store keeps alive with its other texts (as
    // long as the Storage() of this moment is held), for a caller that makes
    // the texts of many lines apart before it replaces them by ReplaceKept.
    // The reference stays valid until the next load that reads the file.
    TextArena& TextsToKeep();
    // As TextsToKeep, for an arena made apart, moved in.
    void KeepTexts(TextArena texts);
    // As ReplaceKept for each line of replaced, in line order. A store that
    // holds no replacement, not even one a reload kept, takes the list over
    // as its own when it was made for as many lines: nothing is copied.
    void ReplaceKeptFrom(ReplacedLines replaced);
    // Room for count replaced lines in all, those a reload kept included,
    // for a caller that knows how many it will replace.
    void ReserveReplacements(std::size_t count);
    // As ReplaceDiffering, where text is a view into an arena the store keeps
    // or from KeptText: it is not copied again, and views of it are as those
    // of Line().
    void ReplaceKept(std::size_t index, std::string_view text);

    // The file's bytes as last read, line ends and all; valid while the
    // Storage() of this moment is held.
    std::string_view FileText() const;

    class TaggedLines;

    // Keeps alive the bytes behind every view handed out since the last load
    // that read the file.
    std::shared_ptr<const void> Storage() const;

private:
    struct Texts;
    struct Contents;
    std::shared_ptr<Contents> contents_;
};

class BlockCursor;

// The lines whose third character is '_' (as in every extension tag such as
// _FILE) from first up to last, in order, with their texts as Line() gives
// them. The passes read every tagged line through here: it skips the many
// lines that cannot be theirs, and finds where lines start faster than
// Line() does.
class GedLines::TaggedLines final {
public:
    // lines must not be loaded again while this walks them.
    explicit TaggedLines(const GedLines& lines, std::size_t first = 0, std::size_t last = SIZE_MAX);
    ~TaggedLines();
    TaggedLines(TaggedLines&&) noexcept;
    TaggedLines& operator=(TaggedLines&&) = delete;

    // Steps to the next tagged line; false after the last.
    bool Next();
    std::size_t Index() const { return index_; }
    std::string_view Line() const { return line_; }
    // Whether a record (a line of level 0) starts after the tagged line
    // before, this one included; after the last, whether one starts in the
    // lines past it.
    bool NewRecord() const { return newRecord_; }

private:
    const GedLines& lines_;
    std::size_t from_;  // the first line not yet looked at
    std::size_t last_;
    std::size_t index_ = 0;
    std::string_view line_;
    bool newRecord_ = false;
    std::unique_ptr<BlockCursor> cursor_;
};

}  // namespace kwgen
