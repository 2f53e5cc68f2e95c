#pragma once
// The program's version texts. The version is set in the build (CMake
// project version); the build text is the source description (git) when the
// program was built from a checkout.

#include <string>

// "Version 1.0.0", followed by " (Build <description>)" when the build has a
// description.
std::string ProgramVersionText();
// "1.0": major and minor version.
std::string ShortProgramVersion();
// The bare version ("1.0.0") and build description (may be empty).
const char* ProgramVersion();
const char* ProgramBuildText();
