#pragma once
// The bounds every field a server sends is held to, per field and in total:
// a field past its bound makes its line refused or is cut, and is never
// stored whole, echoed or laid out. DEVELOPERS.md's table of bounds says why
// each is what it is.

#include <cstddef>
#include <string>
#include <string_view>

#include "lobby/session/protocol.h"

namespace palvestrine {

// A word that names something (a user, a channel, a battle's founder, id,
// address or map hash, a room's script password): its line is refused past
// this. The real server takes
// names of at most 20 characters, 80 bytes of UTF-8 at the most.
inline constexpr size_t kMaxNameBytes = 128;
// The words after a user's name in ADDUSER (country, lobby): cut past this.
inline constexpr size_t kMaxUserInfoBytes = 256;
// A battle's title: cut past this. Its map, game and engine name and version
// refuse the battle's line past it, since a cut one would name another.
inline constexpr size_t kMaxBattleTextBytes = 256;
// A script tag's key and value: the tag is not kept past these.
inline constexpr size_t kMaxScriptTagKeyBytes = 256;
inline constexpr size_t kMaxScriptTagValueBytes = 1024;
// Users online, and users mapped to battles: further ones are not listed.
inline constexpr size_t kMaxUsers = 100000;
// Users of one battle (a room's members, the player not counted): a room
// holds a few hundred at the most, so further ones are not kept.
inline constexpr size_t kMaxRoomMembers = 1000;
// Members of one channel, and of every channel together.
inline constexpr size_t kMaxChannelMembers = 20000;
inline constexpr size_t kMaxChannelMemberships = 100000;
// Open battles listed.
inline constexpr size_t kMaxBattles = 20000;
// A toast's text: room for a 400-byte reason from the server and the
// sentence around it.
inline constexpr size_t kMaxToastTextBytes = 600;

// The first word of a server line that names something and is longer than
// kMaxNameBytes, or nullptr; the words that name are set per command.
const std::string* OverlongNameWord(const ProtocolLine& line);

// The beginning of `text` that fits `bytes`, never cutting a UTF-8 character.
std::string_view CutField(std::string_view text, size_t bytes);

}  // namespace palvestrine
