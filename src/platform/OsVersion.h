#pragma once
// One line naming the operating system, for the activity log:
// "Debian GNU/Linux 12 (bookworm) Linux 6.1.0 x86_64".

#include <string>
#include <string_view>

// The text from os-release contents (PRETTY_NAME, else NAME and VERSION) and
// the kernel's name, release (up to its first character that is neither a
// digit nor a dot) and machine. Pure, for tests.
std::string ComposeOsVersionText(std::string_view osRelease, std::string_view kernelName,
                                 std::string_view kernelRelease, std::string_view machine);

// The text for this system (/etc/os-release, else /usr/lib/os-release, and
// uname). "Unable to get Linux Version Information" when neither can be read.
std::string OsVersionText();
