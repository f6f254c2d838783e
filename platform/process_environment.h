#pragma once
// Environment lists ("NAME=value" entries) for the children this process
// starts, and this process's own environment.

#include <string>
#include <vector>

namespace platform {

// This process's environment as "NAME=value" entries.
std::vector<std::string> CurrentEnvironment();
// Sets NAME in an environment list: replaces its entries, or appends one.
void SetEnvironmentVariable(std::vector<std::string>& environment, const std::string& name, const std::string& value);
// Removes every entry of NAME from an environment list.
void UnsetEnvironmentVariable(std::vector<std::string>& environment, const std::string& name);
// Removes NAME from this process's own environment, so that no child started
// later (also by a library) inherits it, and blanks its value where it lay
// (also in the block the process started with, which the system shows to
// others). Only while no other thread reads the environment.
void RemoveOwnEnvironmentVariable(const std::string& name);

}  // namespace platform
