#pragma once
// The texts start-up prints for "--help" and "--version", and for a switch
// value written as the next argument (see CommandLine.h).

#include "app/CommandLine.h"

#include <string>

// The usage: the form of a command line, every switch and the exit codes.
std::string CommandLineHelpText();

// "Quorvalen Version 1.0.0 (Build …)".
std::string CommandLineVersionText();

// The line that explains `value` and shows the form that works:
// the switch and the path in one quoted argument ("/Source/home/ann").
std::string DetachedValueText(const DetachedValue& value);
