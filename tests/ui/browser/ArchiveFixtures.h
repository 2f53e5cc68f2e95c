#pragma once
// Archives for the restore browser's tests, written by peers: Python's
// zipfile and Info-ZIP's zip.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using ArchiveEntries = std::vector<std::pair<std::string, std::string>>; // name, contents

// Python's zipfile writes `entries` (deflated; a name ending in "/" is a
// folder entry) to `archive`. Returns false with `error` set when it fails.
bool WritePythonArchive(const std::filesystem::path& archive, const ArchiveEntries& entries,
                        std::string* error);

// Python's zipfile writes `count` stored entries of a few bytes each, in
// nested folders ("dNN/fNNNNN.txt"), without folder entries.
bool WriteNumberedArchive(const std::filesystem::path& archive, int count, std::string* error);

// Info-ZIP's zip archives the folder `source` recursively (folder entries
// included) as `archive`, with paths relative to `source`.
bool WriteInfoZipArchive(const std::filesystem::path& archive, const std::filesystem::path& source,
                         std::string* error);
