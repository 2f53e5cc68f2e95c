#pragma once
// Registration with the desktop for the current user: the desktop entry, the
// job file type (application/x-quorvalen-job, "*.qv") and the icons, written
// below $XDG_DATA_HOME (applications, mime/packages, icons/hicolor), then the
// MIME and desktop-entry caches refreshed where their tools are installed.
// A program installed by its package is registered system-wide already:
// RegisterProgram then writes nothing and removes user entries of the same
// id that would hide the package's. UnregisterProgram removes only the
// user's entries. Each returns success, says what it did on standard output
// (failures on standard error) and logs it.

bool RegisterProgram();
bool UnregisterProgram();
