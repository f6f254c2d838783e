#pragma once
// The folder the program runs from: where its "assets" are.

#include <string>

// The program's own file: the executable as the system reports it, else
// argv[0], else "" (no arguments at all).
std::string ProgramFile(int argc, const char* const* argv);

// The nearest folder at or above `programFile` (a file or a folder; relative
// to the current folder unless absolute) that holds an entry named "assets",
// normalised; the normalised current folder when there is none.
std::string FindProgramRoot(const std::string& programFile);
