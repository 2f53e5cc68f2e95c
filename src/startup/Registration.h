#pragma once
// Registration with the desktop: the job file type (application/x-quorvalen-job,
// "*.qv") and a desktop entry that opens job files with this program. Written
// into $XDG_DATA_HOME (mime/packages and applications). Each returns success
// and logs what it did.

bool RegisterProgram();
bool UnregisterProgram();
