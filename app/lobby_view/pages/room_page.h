#pragma once
// The Room page: the shown battle's header band, the member table, the split
// handle, the own status bar, the battle chat, the right column (map box,
// content, downloads, options, votes, room buttons) and, on top, the open
// team, ally, side or colour menu.

#include <string>
#include <vector>

#include "app/lobby_view/view_state.h"
#include "lobby/session/battle_info.h"
#include "lobby/session/chat_message.h"
#include "lobby/session/lobby_state.h"

namespace palvestrine {

class LobbyClient;
class ViewControls;
class ViewIcons;
class ViewMapBox;
class ViewSelection;
struct LobbyWindowShown;
struct ViewCommands;
struct ViewPointer;

// The players (not spectators, ally team >= 0) counted per ally team in
// increasing order, joined by "v" ("2v2", "3v2v1"); "0" without players.
std::string TeamSizeText(const IndexedList<BattleMember, true>& members);
// A content chip's status: "OK" with the local flag, "?" without it while
// the detail is blank, else "NO".
const char* SyncChipStatus(const std::string& detail, bool ok);
// The room header's network line: "Net down", "Net RX ?" before anything
// arrived, else "Net RX <whole seconds>s", stale after 35 s.
struct RoomNetworkLine {
  enum Tone { kDown, kFresh, kStale };
  std::string text;
  Tone tone = kFresh;
};
RoomNetworkLine RoomNetworkText(bool connected, double secondsSinceReceive);
// The side menu's entries: the side list, or "Side 0" when it is empty.
std::vector<std::string> SideMenuEntries(const std::vector<std::string>& sides);

class RoomPage {
 public:
  // Draws with the view's controls, its selection, the map box and the
  // icons it shares with the rest of the view; the client and the window's
  // state are read only, changes go through the commands.
  RoomPage(ViewControls& controls, ViewSelection& selection, ViewMapBox& mapBox, ViewIcons& icons,
           const LobbyClient& client, const LobbyWindowShown& shown, const ViewCommands& commands);

  // The page in the rectangle; its right column reaches down to the lower
  // of bottom and columnBottom (it ends above the rate overlay).
  void Draw(double left, double top, double right, double bottom, double columnBottom);
  // The right column: map preview, content lines, downloads, missing
  // content, options, votes and the room buttons.
  void DrawColumn(const BattleInfo& battle, double columnWidth, double top, double right, double bottom);
  // A content chip from x to right, centred vertically at y: label, blank and status.
  void DrawSyncChip(const std::string& name, const std::string& detail, bool ok, double x, double y, double right);
  void DrawRankTooltip(int rank, double x, double y);

  // A left press on the page's menu buttons.
  void Press(const ViewHitRegion& region);
  // A right press: on a side button it steps the own side back.
  void RightPress(const ViewHitRegion& region);
  // The list the wheel at (x, y) scrolls: the chat under the pointer, else
  // the members.
  ViewScrollList& WheelTarget(double x, double y);
  ViewScrollList& ChatScroll() { return state_.chatScroll; }
  ViewScrollList& MembersScroll() { return state_.membersScroll; }
  // In layout edit mode a press on the split handle starts moving it.
  bool StartSplitterDrag(const ViewPointer& pointer);
  // Moves the split while the left button is held in layout edit mode; true
  // while the drag goes on, which otherwise ends.
  bool ContinueSplitterDrag(const ViewPointer& pointer);
  // Another control took the pointer: the open menu closes.
  void CloseDropdown() { state_.dropdownOpen = false; }
  // The action the entries of the open menu hold (a choice from it closes
  // it); null with no menu open.
  const Action* MenuAction() const;
  RoomPageState& State() { return state_; }
  const RoomPageState& State() const { return state_; }

 private:
  // The page's parts (geometry as Draw works it out).
  struct Geometry {
    double left, top, right, bottom;
    double r1;     // right edge of the left part
    double width;  // member table width
    double split;  // where the member part and the chat meet
  };
  // Another battle (or none) shown than at the last drawing: the menu
  // closes and the lists start over; the split stays.
  void FollowShownBattle(const BattleInfo* battle);
  void DrawHeader(const BattleInfo& battle, const Geometry& g);
  void DrawSplitHandle(const Geometry& g);
  void DrawStatusBar(const Geometry& g);
  void DrawDropdown();
  // Opens the menu of a button (or closes it when it is the open one).
  void ToggleDropdown(const ViewHitRegion& region, ViewAction action);

  // --- member table (room_members.cpp) -----------------------------------------------
  // What the member rows of one drawing share: the column edges, the part's
  // edges, the battle's sync state and the side lists read once.
  struct MemberRowContext {
    double x[11];
    int captionPixels;  // the header's, and the own Ready toggle's
    double left;
    double r1;
    int syncState;
    std::vector<std::string> sides;
    bool sidesRead;
    std::string ownSideLabel;
    bool ownSideRead;
  };
  void DrawMembers(const Geometry& g);
  // One member's row centred at y; index counts from the first member.
  void DrawMemberRow(const BattleMember& m, int index, double y, MemberRowContext& c);
  // A member row's Status cell (the own Ready toggle) and Faction cell (the
  // own side menu).
  void DrawMemberStatus(const BattleMember& m, bool own, double y, const MemberRowContext& c);
  void DrawMemberSide(const BattleMember& m, bool own, double y, MemberRowContext& c);
  // The rank icon (or its number) centred in the rectangle; a hovered one
  // asks for the tooltip.
  void DrawRankIcon(int rank, double left, double top, double right, double bottom);
  // A team or ally number in a box: a menu button, or a plain box while an
  // edit waits for the host.
  void DrawOwnNumberBox(int number, double left, double top, double right, double bottom, ViewAction action,
                        int textSize, double textX);

  // --- battle chat (room_chat.cpp) ---------------------------------------------------
  void DrawChat(const BattleInfo& battle, const Geometry& g);
  // One chat row centred at y, selectable from left to r1, its text from
  // x0; the own name marked.
  void DrawChatRow(const RoomChatLine& line, int rowId, double y, double lineHeight, double left, double x0, double r1,
                   const std::string& ownName);
  // Brings the chat's rows up to date (the state's chatCache).
  void RefreshChatLines(const BattleInfo& battle, double wrapWidth);
  // Appends the wrapped rows of one message to `rows`; their number.
  size_t AppendChatRows(const ChatLine& message, const std::string& founder, double wrapWidth,
                        ChatWrapCache<RoomChatLine>::Sink& rows);

  // --- right column (room_column.cpp) ------------------------------------------------
  // The column's download bars from y down, in a column from r0 to right;
  // the y below them.
  double DrawColumnDownloads(double r0, double right, double y);
  // The missing content with its buttons, in a column c wide; the y below.
  double DrawMissingContent(const BattleInfo& battle, double c, double r0, double right, double y, double bottom);

  ViewControls& controls_;
  ViewSelection& selection_;
  ViewMapBox& mapBox_;
  ViewIcons& icons_;
  const LobbyClient& client_;
  const LobbyWindowShown& shown_;
  const ViewCommands& commands_;
  RoomPageState state_;
};

}  // namespace palvestrine
