#pragma once
// The SpringData line of an engine's springsettings.cfg, which tells the
// engine and its unitsync library (Windows conventions) where its data lives.

#include <filesystem>
#include <string>

namespace palvestrine {

// Replaces every line whose key (text before the first '=', trimmed, any
// case) is "springdata" with "SpringData=<value>", or appends that line when
// there is none; a missing file gets just that line. The other lines stay as
// they were. The file is replaced whole. False with the reason in `error`
// when it could not be written or is there but cannot be read (not a regular
// file); the old file is then untouched.
bool WriteSpringDataSetting(const std::filesystem::path& file, const std::string& value, std::string* error);

}  // namespace palvestrine
