/*
 * Gives the engine its result texts, its success test, its version string and the Zip call.
 * ZipResultText tries the excluded skipping reason, then the writer codes, then the reader's
 * texts, and falls back to a numbered text. Zip clears the abort flag, the failed path and
 * m_keptDirectory, marks the engine as zipping, runs RunZipOperation with the stored options,
 * handler, abort flag and failed path, and marks it idle again. ResetOptions restores default
 * options between runs.
 */
#include "zip/ZipEngine.h"

#include "zip/ZipReader.h"
#include "zip/ZipWriterRun.h"

#include <libdeflate.h>
#include <openssl/opensslv.h>
#include <zlib.h>

namespace {

// `kind` changes only the text for xerSourceFileChanged; nullptr for any other code lets the
// caller try the reader's texts.
const char* WriterText(int kind, int code)
{
    switch (code) {
    case xerSuccess:
        return "The operation completed successfully.";
    case xerCantOpenZipFile:
        return "The Zip file cannot be opened.";
    case xerCantWriteTempFile:
        return "The temporary file cannot be created or written.";
    case xerCantWriteZipFile:
        return "The Zip file cannot be written: the disk may be full or write protected.";
    case xerBurnFailed:
        return "The Zip file could not be written to the disc.";
    case xerNothingToDo:
        return "There was nothing to do: no file was selected.";
    case xerUserAbortedDisk:
        return "The request to insert a disk was refused.";
    case xerUserAborted:
        return "The operation was aborted.";
    case xerWarnings:
        return "The operation completed with warnings.";
    case xerFilesSkipped:
        return "The operation completed, but some files were skipped.";
    case xerSourceFileMissing:
        return "The file does not exist.";
    case xerCantReadSourceFile:
        return "The file cannot be opened or read.";
    case xerSourceFileChanged:
        return kind == xtkWarning ? "The file changed while it was being compressed."
                                  : "The file changed while it was being read.";
    case xerNotRegularFile:
        return "The file is a device, a socket or a pipe and is not stored.";
    case xerDuplicateName:
        return "Another file is already stored under the same name.";
    case xerNameTooLong:
        return "The name is too long to be stored.";
    case xerCantAddToSplitFile:
        return "Files cannot be added to a split Zip file.";
    case xerCantUpdateZipFile:
        return "The existing file is not a readable Zip file, so files cannot be added to it.";
    case xerInvalidSplitSize:
        return "The split size must be between 1,024 and 4,294,934,527 bytes.";
    case xerTooManyPieces:
        return "The Zip file would need more than 999 pieces at this split size.";
    case xerNoZipFileName:
        return "No Zip file name was given.";
    case xerOutOfMemory:
        return "There is not enough memory to complete the operation.";
    case xerNoRandomSource:
        return "No random numbers could be had for the encryption.";
    default:
        return nullptr;
    }
}

} // namespace

bool ZipResultSucceeded(int code)
{
    // Besides plain success, nothing to do, warnings and skipped files count as success.
    return code == xerSuccess || code == xerNothingToDo || code == xerWarnings ||
           code == xerFilesSkipped;
}

std::string ZipResultText(int kind, int code)
{
    // Only under the skipping-reason kind does this number mean exclusion; under other kinds it
    // goes on to the tables below.
    if (kind == xtkSkippingReason && code == kSkipReasonExcluded)
        return "The file was excluded.";
    if (const char* text = WriterText(kind, code))
        return text;
    if (const char* text = ZipReadErrorText(code))
        return text;
    // For example code 9999 gives "Unknown error 9999.".
    return "Unknown error " + std::to_string(code) + ".";
}

ZipEngine::ZipEngine() = default;
ZipEngine::~ZipEngine() = default;

void ZipEngine::ResetOptions()
{
    // Options go back to their defaults and the last failed path is cleared; the handler is kept.
    m_options = ZipEngineOptions{};
    m_failedPath.clear();
}

std::string ZipEngine::VersionText()
{
    // The libdeflate and OpenSSL versions come from their headers at build time, zlib's from the
    // library in use at run time.
    return std::string("Quorvalen Zip engine 1.0 (libdeflate ") + LIBDEFLATE_VERSION_STRING +
           ", zlib " + zlibVersion() + ", " + OPENSSL_VERSION_TEXT + ")";
}

int ZipEngine::Zip()
{
    m_keptDirectory.reset();
    // Cleared so an abort from an earlier run does not stop this one.
    m_abort = false;
    m_operation = xcoZipping;
    m_failedPath.clear();
    const int result = RunZipOperation(m_options, m_handler, m_abort, m_failedPath);
    // Set back to idle whatever the result.
    m_operation = xcoIdle;
    return result;
}
