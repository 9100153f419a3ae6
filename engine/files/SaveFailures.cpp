/*
 * Runs a save and turns its internal failures into the exceptions callers see. Undo runs once on
 * any exception, before the new one is thrown, and not at all on success.
 */
#include "engine/files/SaveFailures.h"

#include "engine/Errors.h"
#include "engine/files/FileMessages.h"
#include "engine/files/SystemCalls.h"

namespace kwgen {

std::string ReasonOf(const CreateFailed& failure) {
    return failure.reason.empty() ? SystemText(failure.err) : failure.reason;
}

void RunSaveSteps(const std::string& path, const std::function<void()>& steps,
                  const std::function<void()>& undo) {
    try {
        steps();
    } catch (const CreateFailed& failure) {
        undo();
        throw EFCreateError(FileMessage("Cannot create file", path, ReasonOf(failure)));
    } catch (const WriteFailed& failure) {
        // The error number was stored when the write failed, so system calls made by undo cannot
        // change the message.
        undo();
        throw EWriteError(WriteMessage(SystemText(failure.err)));
    } catch (...) {
        undo();
        throw;
    }
}

}  // namespace kwgen
