#pragma once
// The zip operation behind ZipEngine::Zip: gathers the files to process,
// offers each to the event handler, compresses them on worker threads,
// writes the archive (a new one, or the existing one with its other members
// copied over unchanged) under temporary names and reports events in order
// on the calling thread.

#include "zip/ZipEngine.h"

#include <atomic>
#include <string>

// `failedPath` receives the file that could not be created or written, when
// writing failed.
int RunZipOperation(const ZipEngineOptions& options, IZipEventHandler* handler,
                    std::atomic<bool>& abort, std::string& failedPath);

// Workers used to compress (the machine's cores, at least one).
unsigned ZipWorkerCount();
