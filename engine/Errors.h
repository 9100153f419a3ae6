#pragma once

#include <stdexcept>
#include <string>

namespace kwgen {

// The file could not be opened for reading.
class EFOpenError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file could not be created for writing.
class EFCreateError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writing, syncing or replacing the file failed.
class EWriteError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The keyword merge would make a line too long to be sensible.
class ELineTooLong final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A line's new text holds a CR or LF, so the saved file would gain a line.
class ELineBreak final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text grid refused a change of its row counts.
class EInvalidGridOperation final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A keyword memory's text is not one this program wrote or can read.
class EBadMemory final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kwgen
