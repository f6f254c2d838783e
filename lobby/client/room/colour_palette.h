#pragma once
// The player colours (0xRRGGBB) in the order the colour menu lists them and
// a free one is picked for a new room.

namespace palvestrine {

inline constexpr int LobbyColourPalette[16] = {0xE53935, 0xFB8C00, 0xFDD835, 0x43A047, 0x00ACC1, 0x1E88E5,
                                               0x3949AB, 0x8E24AA, 0xD81B60, 0x6D4C41, 0x546E7A, 0xFFFFFF,
                                               0x8BC34A, 0xFF7043, 0x7E57C2, 0x26A69A};

}  // namespace palvestrine
