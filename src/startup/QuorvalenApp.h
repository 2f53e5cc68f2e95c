#pragma once
// The application object: start-up, one automated command or the front end,
// and the exit sequence. Returns the process exit code.

class ZipEngine;

int RunQuorvalen(int argc, char** argv);

// The one Zip engine instance, alive from start-up (after the log is opened)
// until exit; nullptr outside that time.
ZipEngine* TheZipEngine();

// True when this process is the first instance and therefore owns the
// program settings (a second instance running an automated command leaves
// them to the first).
bool OwnsProgramSettings();
