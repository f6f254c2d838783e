#pragma once
// Engines installed on the player's word (their archive could not be
// verified). The program marks the folder it installed such an engine into,
// and every later run reads the mark: such an engine is run only for battles
// on its own version, and its library is never loaded into the program.

#include <filesystem>
#include <string>

namespace palvestrine {

// The mark's file name in the engine's folder; hidden, so no content search
// takes it for anything.
inline constexpr const char* kUnverifiedEngineMark = ".installed-unverified";

// Marks `engineFolder`, which the program has just installed, as installed
// on the player's word; the mark holds `why` it could not be verified. False
// when it cannot be written.
bool MarkEngineUnverified(const std::filesystem::path& engineFolder, const std::string& why);

// Whether `folder` holds the mark (anything of its name counts).
bool HoldsUnverifiedMark(const std::filesystem::path& folder);

// Whether `path` (an engine's folder, executable or library) lies in a
// marked folder: the mark is in `path` or a folder above it, below the
// engines' own folder ("engine" or "engines").
bool InUnverifiedEngine(const std::filesystem::path& path);

}  // namespace palvestrine
