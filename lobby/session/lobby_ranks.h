#pragma once
// The titles of the lobby's account ranks.

#include <array>

namespace palvestrine {

// Ranks 0..7 in order, as the server counts them.
inline constexpr std::array<const char*, 8> LobbyRankNames = {
    "Newbie", "Beginner", "Average", "Above average", "Experienced", "Highly experienced", "Veteran", "Legendary"};

// The title of a rank; "Unknown" outside 0..7.
inline const char* LobbyRankName(int rank) {
  return rank >= 0 && rank < static_cast<int>(LobbyRankNames.size()) ? LobbyRankNames[static_cast<size_t>(rank)]
                                                                     : "Unknown";
}

}  // namespace palvestrine
