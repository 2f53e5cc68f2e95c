#pragma once
// Texts of system error codes (errno values), for log lines.

#include <string>

// "Error: %d, %s" with the code and the system's text for it;
// "Error: %d, (No system error message.)" when the system has none; empty
// for 0.
std::string SystemErrorText(int code);
// The same for the calling thread's last error (errno).
std::string LastSystemErrorText();
// The same for the low 16 bits of a result code.
std::string ResultErrorText(long result);
