#pragma once
// The project's one home for reading environment variables.

#include <cstdlib>
#include <optional>
#include <string>

// The variable's value when it is set (an empty value counts as set, as the
// system reads it); nothing when it is not.
inline std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// The variable's value when it is set and not empty; otherwise `fallback`.
inline std::string EnvironmentValueOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return (value && *value) ? std::string(value) : fallback;
}

// Set and not empty.
inline bool EnvironmentHasValue(const char* name) { return !EnvironmentValueOr(name, "").empty(); }
