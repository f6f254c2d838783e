#pragma once
// Mirror addresses: every request to a mirror (its listing, a map, an engine
// archive) is built here, so none carries a doubled slash.

#include <string>

namespace palvestrine {

// `url` without the slashes that end it (never those of "scheme://").
std::string MirrorBase(const std::string& url);

// `base` and `path` joined by exactly one '/': the slashes that end `base`
// and begin `path` become one. An empty `path` gives the base's folder
// ("http://m/maps/"), as a listing is asked for.
std::string JoinMirrorUrl(const std::string& base, const std::string& path);

// True for http:// and https:// addresses: anything else (a file, an option)
// never reaches a tool.
bool IsWebAddress(const std::string& url);

}  // namespace palvestrine
