// The room page's member table: a row per member of the current battle with
// status, in-game mark, sync, colour, faction, rank, skill, bonus, name, team
// and ally; the own row carries the controls of the own status. A hovered
// rank icon shows its title.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/pages/room_page.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_icons.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_window/lobby_actions.h"
#include "framework/core/utf8_text.h"
#include "framework/render/gl_color.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/lobby_ranks.h"

namespace draw = palvestrine::view_draw;
using palvestrine::BattleMember;
using palvestrine::ViewAction;

namespace {

// A column's caption and where it starts by design, as a share of the table's width from its left
// edge. PlaceColumns may move the real edge.
struct Column {
  const char* label;
  double fraction;
};

// Status, In, Sync, Color, Faction, Rank, Skill, Bonus, Nickname, Team, Ally.
constexpr Column kColumns[] = {{"Status", 0.006},   {"In", 0.13},    {"Sync", 0.175},  {"Color", 0.218},
                               {"Faction", 0.272},  {"Rank", 0.37},  {"Skill", 0.425}, {"Bonus", 0.482},
                               {"Nickname", 0.548}, {"Team", 0.815}, {"Ally", 0.905}};
// Indexes both `kColumns` and the arrays of left edges, so its order must match that table. A new
// column also means changing the count of 11 in the loops and array sizes here.
enum ColumnIndex { kStatus, kIn, kSync, kColor, kFaction, kRank, kSkill, kBonus, kNickname, kTeam, kAlly };

// The limit is in bytes, so a name with multi-byte characters shows fewer characters than the
// number given.
std::string Cut(const std::string& text, size_t bytes) { return std::string(palvestrine::CutField(text, bytes)); }

// The width each column needs for its caption at that pixel size, half a
// character before the next (the Status column for the own Ready toggle too).
double ColumnNeeds(const palvestrine::ViewControls& controls, int column, int pixels) {
  const double needed =
      controls.TextWidthAtPixels(kColumns[column].label, pixels) + controls.CellWidthAtPixels(pixels) / 2;
  return column == kStatus ? std::max(needed, controls.ToggleWidth("Ready", pixels) + 0.004) : needed;
}

// The room the name column keeps for a name of 16 characters, at most its
// design width.
double NameRoom(const palvestrine::ViewControls& controls, double width) {
  // The design share is 0.815 - 0.548 = 0.267 of the width. In a table 1.2 wide that is 0.3204:
  // characters 0.018 wide ask for 0.288 and get it, while characters 0.022 wide ask for 0.352 and
  // are held to 0.3204.
  return std::min(16 * controls.CellWidth(13), (kColumns[kTeam].fraction - kColumns[kNickname].fraction) * width);
}

// The pixel size of the header's captions: the asked size, or smaller, all
// alike, where the table is too narrow for every other caption whole at
// that size beside the name column's room.
int HeaderPixels(const palvestrine::ViewControls& controls, double room, double nameRoom) {
  int pixels = palvestrine::ViewControls::TextPixels(13);
  // The captions are measured again for each size tried, since every column's need changes with
  // it. The name column counts with its reserved room or its caption, whichever is wider.
  const auto needs = [&](int p) {
    double total = std::max(nameRoom, ColumnNeeds(controls, kNickname, p));
    for (int i = 0; i < 11; ++i)
      if (i != kNickname) total += ColumnNeeds(controls, i, p);
    return total;
  };
  while (pixels > 12 && needs(pixels) > room) --pixels;
  // The search ends at 12 pixels even if the captions still don't fit, and a starting size of 12
  // or less comes back unchanged. What remains too wide is fitted to its column when the header is
  // drawn.
  return pixels;
}

// The columns' left edges into x: at their design places in a table that
// wide from left, each wide enough for its caption at that pixel size; the
// name column gives way.
void PlaceColumns(const palvestrine::ViewControls& controls, double left, double r1, double width, int pixels,
                  double x[11]) {
  // The name column gives way: it keeps room for a name of 16 characters
  // where the others' captions leave that, and its own caption always.
  double others = 0.0;
  for (int i = 0; i < 11; ++i)
    if (i != kNickname) others += ColumnNeeds(controls, i, pixels);
  std::vector<palvestrine::RowControl> columns;
  for (int i = 0; i < 11; ++i) {
    // A column's design end is the next one's start; the last ends at r1 - 0.02, clear of the
    // scrollbar.
    const double designRight = i + 1 < 11 ? left + kColumns[i + 1].fraction * width : r1 - 0.02;
    double needed = ColumnNeeds(controls, i, pixels);
    // The name column takes what the others leave, up to NameRoom. With 1.0 in all, others at 0.8
    // and a NameRoom of 0.26 it asks for 0.2. With others at 0.95 just 0.05 is left, so a caption
    // needing 0.12 wins and it asks for 0.12.
    if (i == kNickname) needed = std::max(needed, std::min(NameRoom(controls, width), r1 - 0.02 - left - others));
    columns.push_back({left + kColumns[i].fraction * width, designRight, needed});
  }
  const std::vector<palvestrine::ViewRect> placed = palvestrine::FlowControlRow(columns, 0.0, 0.0, 0.0, r1 - 0.02);
  // Relies on one rectangle per column, in the order they were added. Just the left edges are
  // kept; a column's end follows from the next one's start.
  for (int i = 0; i < 11; ++i) x[i] = placed[static_cast<size_t>(i)].left;
}

// "--" for a negative skill, else the skill with two decimals.
std::string SkillText(const BattleMember& member) {
  // Zero counts as a skill: 0.0 gives "0.00" and 17.5 gives "17.50", while -1 gives "--".
  if (member.skill < 0.0) return "--";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", member.skill);
  return text;
}

}  // namespace

namespace palvestrine {

void RoomPage::DrawMembers(const Geometry& g) {
  const auto& pal = palvestrine::Palette();
  const double left = g.left;
  const double r1 = g.r1;
  const double yh = g.top - 0.122;
  double x[11];
  // Has to come before PlaceColumns, whose column widths depend on this size. The rows get it too,
  // so that the own Ready toggle matches the header.
  const int captionPixels = HeaderPixels(controls_, r1 - 0.02 - left, NameRoom(controls_, g.width));
  PlaceColumns(controls_, left, r1, g.width, captionPixels, x);

  draw::FillRect(left, yh + 0.022, r1, yh - 0.02, pal.tables.headerBand);
  // While a rejoin is pending the notice replaces the captions. The rows below are still drawn, in
  // the same columns.
  if (client_.room.RejoinPending()) {
    draw::FillRect(left, yh + 0.024, r1, yh - 0.022, pal.room.rejoinBand);
    const std::string stale = "Room state stale - reconnecting and restoring membership";
    const double textRoom = r1 - 0.004 - (left + 0.012);
    controls_.DrawFittedText(stale, left + 0.012, yh, 13, pal.highlight, textRoom);
  } else {
    for (int i = 0; i < 11; ++i) {
      // A label never runs into the next column.
      const double end = i + 1 < 11 ? x[i + 1] - 0.0015 : r1 - 0.02;
      const std::string caption = kColumns[i].label;
      controls_.DrawFittedTextAtPixels(caption, x[i], yh, 13, captionPixels, pal.text, end - x[i]);
      controls_.MarkCaption(caption);
    }
  }

  const double bm = g.split + 0.098;
  const auto& members = client_.lobbyState.battleMembers;
  const int count = static_cast<int>(members.size());
  // A row holds its text and the raised caption of a control with room to spare.
  const double rowStep = std::max(0.036, controls_.LineStep(12) + 0.006);
  // The first row starts below the header's text: a row's highest text (the
  // rank's raised number) clears the captions at every text size.
  const double firstRow =
      std::max(0.04, 0.007 + controls_.TextHalfHeight(11) + controls_.TextHalfHeight(13) + 2 * controls_.PixelHeight());
  // Whole steps that fit below the first row, plus that row itself: 0.40 of room at a step of
  // 0.036 gives 11 + 1 = 12 rows. The inner `std::max` keeps at least one row in a table with no
  // room.
  const int rows = std::max(static_cast<int>(std::floor((yh - firstRow - (0.02 + bm)) / rowStep)), 0) + 1;
  const int maxOffset = std::max(count - rows, 0);
  palvestrine::ViewScrollList& scroll = state_.membersScroll;
  scroll.maxOffset = maxOffset;
  // Clamped in every frame, because the member count and the number of visible rows can both
  // shrink under an offset set earlier. Here the offset counts from the top, unlike the chat's.
  scroll.offset = std::clamp(scroll.offset, 0, maxOffset);
  scroll.wheelArea = {left, yh + 0.022, r1, bm - 0.006};

  // Shared by all rows of this frame. The empty braces matter: they start `ownSideRead` and
  // `sidesRead` as false, so DrawMemberSide reads the side names afresh in each frame.
  MemberRowContext rowContext{};
  std::copy(std::begin(x), std::end(x), std::begin(rowContext.x));
  rowContext.captionPixels = captionPixels;
  rowContext.left = left;
  rowContext.r1 = r1;
  const palvestrine::BattleInfo* battle = client_.listing.CurrentBattle();
  // Without a current battle the state is 0, which the own row shows as "?".
  rowContext.syncState = battle ? battle->syncState : 0;

  // Cleared before the rows, since DrawRankIcon only ever sets it. The tooltip itself waits until
  // the loop is done, so that later rows don't paint over it.
  state_.rankTooltip.shown = false;
  // One past the last visible row. With 30 members, offset 5 and 12 rows it is 17, so members 5 to
  // 16 are drawn, and member 7 stands two steps below the first row.
  const int last = std::min(scroll.offset + rows, count);
  int index = 0;
  for (auto it = members.begin(); it != members.end(); ++it, ++index) {
    if (index < scroll.offset) continue;
    if (index >= last) break;
    DrawMemberRow(*it, index, yh - firstRow - rowStep * (index - scroll.offset), rowContext);
  }
  if (state_.rankTooltip.shown) DrawRankTooltip(state_.rankTooltip.rank, state_.rankTooltip.x, state_.rankTooltip.y);

  // Scrollbar.
  const double trackLeft = r1 - 0.016;
  const double trackRight = r1 - 0.002;
  const double trackTop = yh - 0.024;
  const double trackBottom = bm - 0.006;
  draw::FillRect(trackLeft, trackTop, trackRight, trackBottom, pal.tables.track);
  controls_.DrawListScrollBar(scroll, trackLeft, trackTop, trackRight, trackBottom, rows, count, 0.05, false);
  draw::Line(left, bm - 0.006, r1, bm - 0.006, pal.accent, 1.0);
}

// The own row takes its state from `client_.room` and not from `m`, so it agrees with what the
// controls act on. Other members' rows read `m`.
void RoomPage::DrawMemberStatus(const BattleMember& m, bool own, double y, const MemberRowContext& c) {
  const auto& pal = palvestrine::Palette();
  const double* x = c.x;
  const double top = y + 0.017;
  const double bottom = y - 0.017;
  // Status.
  if (own) {
    if (client_.room.LocalSpectator()) {
      controls_.DrawText("spec", x[kStatus], y, 12, pal.highlight);
    } else {
      // At least 0.112 or what the caption needs, but ending 0.004 before the In column. If the
      // toggle wants 0.13 and the column leaves 0.12, it gets 0.12 and the caption's size is
      // reduced below to fit.
      const double width =
          std::min(std::max(0.112, controls_.ToggleWidth("Ready", c.captionPixels)), x[kIn] - 0.004 - x[kStatus]);
      // At the header's size, or smaller still where even that has no room.
      const int pixels = std::min(
          c.captionPixels, controls_.FittedPixels("Ready", 13, palvestrine::ViewControls::ToggleCaptionRoom(width)));
      controls_.AddToggle("Ready", client_.room.LocalReady(), x[kStatus], top, x[kStatus] + width, bottom,
                          controls_.Actions().toggleReady, pixels);
    }
  } else if (m.spectator) {
    controls_.DrawText("spec", x[kStatus], y, 12, pal.highlight);
  } else {
    controls_.DrawText(m.ready ? "ready" : "wait", x[kStatus], y, 12, m.ready ? pal.brightText : pal.alert);
  }
}

// Draws the faction's badge and name, cut to 8 bytes. The names are read when a row first needs
// them and kept in `c` for the remaining rows of the frame, which is why the context isn't const
// here.
void RoomPage::DrawMemberSide(const BattleMember& m, bool own, double y, MemberRowContext& c) {
  const auto& pal = palvestrine::Palette();
  const double* x = c.x;
  const double top = y + 0.017;
  const double bottom = y - 0.017;
  // Faction.
  const double factionRoom = x[kRank] - 0.004 - (x[kFaction] + 0.032);
  if (own) {
    // The button has no caption of its own and is added first; the badge and the name are then
    // drawn over it.
    controls_.AddButton("", x[kFaction], top, x[kFaction] + 0.102, bottom, ViewAction::SideMenu, 0);
    if (!c.ownSideRead) {
      c.ownSideLabel = client_.room.LocalSideLabel();
      c.ownSideRead = true;
    }
    icons_.DrawFactionBadge(c.ownSideLabel, x[kFaction] + 0.004, y + 0.013, x[kFaction] + 0.026, y - 0.013);
    const std::string shown = Cut(c.ownSideLabel, 8);
    controls_.DrawFittedText(shown, x[kFaction] + 0.032, y, 12, pal.brightText, factionRoom);
  } else {
    std::string side = "-";
    if (m.side >= 0) {
      if (!c.sidesRead) {
        c.sides = client_.room.SideList();
        c.sidesRead = true;
      }
      // A side beyond the list wraps around: with two sides, side 3 shows entry 1. The empty check
      // must come first, since the remainder by a size of zero is undefined; side 3 then reads
      // "Side 3". A negative side keeps "-" and gets no badge.
      side = c.sides.empty() ? "Side " + std::to_string(m.side) : c.sides[static_cast<size_t>(m.side) % c.sides.size()];
      icons_.DrawFactionBadge(side, x[kFaction] + 0.004, y + 0.013, x[kFaction] + 0.026, y - 0.013);
    }
    const std::string shown = Cut(side, 8);
    controls_.DrawFittedText(shown, x[kFaction] + 0.032, y, 12, m.spectator ? pal.text : pal.brightText, factionRoom);
  }
}

// Draws one row from left to right around its middle `y`, background first so that everything else
// lies on it. `index` is the member's place in the whole list, so the stripe on even rows moves
// along with the member when the table scrolls.
void RoomPage::DrawMemberRow(const BattleMember& m, int index, double y, MemberRowContext& c) {
  const auto& pal = palvestrine::Palette();
  const double* x = c.x;
  const double left = c.left;
  const double r1 = c.r1;
  const double top = y + 0.017;
  const double bottom = y - 0.017;
  const bool own = client_.IsSelf(m.name);
  if (own) {
    draw::FillRect(left, y + 0.018, r1 - 0.022, y - 0.016, pal.menus.ownRow);
  } else if (index % 2 == 0) {
    draw::FillRect(left, y + 0.018, r1 - 0.022, y - 0.016, pal.room.memberRow);
  }

  DrawMemberStatus(m, own, y, c);

  // In game.
  draw::FillRect(x[kIn], y + 0.012, x[kIn] + 0.022, y - 0.01, pal.room.inGameBox);
  draw::Outline(x[kIn], y + 0.012, x[kIn] + 0.022, y - 0.01, pal.accent, 1.0);
  // A member missing from the user list simply gets no mark; the pointer is tested before it is
  // read.
  if (const palvestrine::LobbyUser* user = client_.lobbyState.users.Find(m.name); user && user->inGame) {
    controls_.DrawText("X", x[kIn] + 0.006, y, 11, pal.brightText);
  }

  // Sync.
  const char* sync = "?";
  const GLColor* syncColour = pal.text;
  if (own) {
    // The battle's sync state: 0 unknown, 1 ready, 2..5 what is missing.
    static const char* const kOwnSync[] = {"?", "OK", "ENG", "MAP", "MOD", "NO"};
    // Guards the lookup in the six-entry table. A state of 7 shows "?" in the alert colour, while
    // the unknown state 0 shows "?" in the plain one.
    const bool known = c.syncState >= 0 && c.syncState <= 5;
    sync = known ? kOwnSync[c.syncState] : "?";
    syncColour = c.syncState == 0 ? pal.text : c.syncState == 1 ? pal.brightText : pal.alert;
  } else if (m.sync == 1 || m.sync == 2) {
    sync = m.sync == 1 ? "OK" : "NO";
    syncColour = m.sync == 1 ? pal.brightText : pal.alert;
  }
  controls_.DrawText(sync, x[kSync] + 0.004, y, 12, syncColour);

  // Colour.
  if (own) controls_.AddButton("", x[kColor], top, x[kColor] + 0.036, bottom, ViewAction::ColourMenu, 0);
  // The swatch sits 0.006 inside each side of the own row's button, which is 0.036 wide, and is
  // drawn after it so that it stays visible.
  const double swatchLeft = x[kColor] + 0.006;
  const double swatchRight = x[kColor] + 0.03;
  if (m.colour < 0) {
    draw::FillRect(swatchLeft, y + 0.012, swatchRight, y - 0.012, pal.room.noColour);
  } else {
    // The colour is packed as red, green, blue from the high byte down: 0xFF8000 gives 1.0, about
    // 0.502 and 0.0. Negative values were sorted out above and mean that no colour is set.
    draw::FillRect(swatchLeft, y + 0.012, swatchRight, y - 0.012, static_cast<float>((m.colour >> 16) & 0xFF) / 255.0f,
                   static_cast<float>((m.colour >> 8) & 0xFF) / 255.0f, static_cast<float>(m.colour & 0xFF) / 255.0f,
                   1.0f);
  }
  draw::Outline(swatchLeft, y + 0.012, swatchRight, y - 0.012, pal.accent, 1.0);

  DrawMemberSide(m, own, y, c);

  DrawRankIcon(m.rank, x[kRank] + 0.01, y + 0.014, x[kRank] + 0.036, y - 0.012);
  controls_.DrawText(SkillText(m), x[kSkill], y, 12, m.skill >= 0.0 ? pal.brightText : pal.text);
  // Held to 0 to 127 before display, so a bonus of 150 reads "127%" and a negative one "0%".
  controls_.DrawText(std::to_string(std::clamp(m.handicap, 0, 127)) + "%", x[kBonus] + 0.004, y, 12, pal.text);
  const std::string name = Cut(m.name, 18);
  controls_.DrawFittedText(name, x[kNickname], y, 13, own ? pal.alert : pal.brightText,
                           x[kTeam] - 0.006 - x[kNickname]);

  if (own) {
    // Teams and allies count from 0 inside and from 1 on screen, so team 0 shows as 1. The box
    // opens the menu for changing it.
    DrawOwnNumberBox(client_.room.LocalTeam() + 1, x[kTeam], top, x[kTeam] + 0.062, bottom, ViewAction::TeamMenu, 12,
                     x[kTeam] + 0.006);
    DrawOwnNumberBox(client_.room.LocalAlly() + 1, x[kAlly], top, x[kAlly] + 0.062, bottom, ViewAction::AllyMenu, 12,
                     x[kAlly] + 0.006);
  } else {
    // Anything below zero is first raised to -1, so an unset team or ally shows "0" whatever its
    // negative value.
    controls_.DrawText(std::to_string(std::max(m.team, -1) + 1), x[kTeam] + 0.014, y, 12, pal.text);
    controls_.DrawText(std::to_string(std::max(m.ally, -1) + 1), x[kAlly] + 0.014, y, 12, pal.text);
  }
}

// Draws the rank's icon centred in the box, or its number where there is no usable texture, and
// notes the hover for the tooltip.
void RoomPage::DrawRankIcon(int rank, double boxLeft, double boxTop, double boxRight, double boxBottom) {
  const auto& pal = palvestrine::Palette();
  const int sw = draw::ScreenWidth();
  const int sh = draw::ScreenHeight();
  // The box's width, at most 48 over the screen's width: on a screen 1920 wide that is 0.025, so a
  // box of 0.026 shrinks slightly. The floor of 0.001 keeps the size positive, and the test of
  // `sw` avoids dividing by zero.
  const double width = sw > 0 ? std::min(std::max(boxRight - boxLeft, 0.001), 48.0 / sw) : 0.018;
  const double height = sh > 0 ? std::min(std::max(boxTop - boxBottom, 0.001), 48.0 / sh) : 0.018;
  const double cx = (boxLeft + boxRight) / 2;
  const double cy = (boxTop + boxBottom) / 2;
  const double left = cx - width / 2;
  const double right = cx + width / 2;
  const double top = cy + height / 2;
  const double bottom = cy - height / 2;
  const palvestrine::FactionIconEntry& icon = icons_.RankIcon(rank);
  if (icon.valid && icon.texture != 0) {
    palvestrine::DrawIconTexture(icon.texture, left, top, right, bottom);
  } else if (rank < 0) {
    controls_.DrawText("?", left + 0.003, cy + 0.006, 11, pal.text);
  } else {
    controls_.DrawText(std::to_string(rank + 1), left + 0.003, cy + 0.006, 11, pal.brightText);
  }
  // Tests the icon as drawn, not the box it was given. The tooltip is just recorded here, with the
  // icon's top right corner as its anchor; DrawMembers draws it after the last row.
  if (controls_.Hovered(left, top, right, bottom)) {
    state_.rankTooltip.shown = true;
    state_.rankTooltip.rank = rank;
    state_.rankTooltip.x = right;
    state_.rankTooltip.y = top;
  }
}

void RoomPage::DrawRankTooltip(int rank, double x, double y) {
  const auto& pal = palvestrine::Palette();
  const std::string text =
      "Rank " + (rank < 0 ? std::string("?") : std::to_string(rank + 1)) + ": " + palvestrine::LobbyRankName(rank);
  const double w = std::max(controls_.TextWidth(text, 12) + 0.024, 0.15);
  double left = x + 0.012;
  // Moves to the left of the anchor when it would pass 0.98. With x = 0.9 and w = 0.2 it would end
  // at 1.112, so it starts at 0.9 - 0.2 - 0.012 = 0.688 instead. It starts no further left than
  // -0.98, even if the text is long.
  if (left + w > 0.98) left = std::max(x - w - 0.012, -0.98);
  // Held below the upper edge for icons near the top; the bottom follows from it, so the height
  // stays 0.038.
  const double top = std::min(y + 0.022, 0.98);
  const double bottom = top - 0.038;
  const double right = left + w;
  draw::FillRect(left, top, right, bottom, pal.menus.tooltipFill);
  draw::Line(left, top, right, top, pal.highlight, 1.2);
  draw::Line(left, bottom, right, bottom, pal.accent, 1.0);
  draw::Line(left, top, left, bottom, pal.accent, 1.0);
  draw::Line(right, top, right, bottom, pal.accent, 1.0);
  controls_.DrawText(text, left + 0.01, top - 0.014, 12, pal.highlight);
}

}  // namespace palvestrine
