#pragma once
// CityHash64 (version 1.1 of the published algorithm): names the map archive
// cache folders, so it must give the same numbers as every other
// implementation of that version.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace palvestrine {

uint64_t CityHash64(const char* data, size_t length);
inline uint64_t CityHash64(std::string_view text) { return CityHash64(text.data(), text.size()); }

}  // namespace palvestrine
