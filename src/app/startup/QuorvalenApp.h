#pragma once
// The application object: start-up, one automated command or the front end,
// and the exit sequence. Returns the process exit code.

int RunQuorvalen(int argc, char** argv);
