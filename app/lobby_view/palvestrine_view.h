#pragma once
// The lobby window's view: an immediate-mode interface. Every frame it draws
// the frame, the lobby panel with its tab bar and page, the side panel, the
// rate overlay and the modal popup from the window's state, and records a
// hit region for every clickable thing; the next frame's pointer pass turns a
// press on the topmost region into an action (a window command or a change of
// view state). The view keeps only its own view state (scroll lists,
// selection, drags, filters); it reads the client's model and the window's
// state read-only and changes them only through the window's commands.
//
// One file per concern in this folder. Drawing without a core, renderer or
// font draws nothing but still lays out and records the regions, so layout,
// regions and the pointer pass run headless.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/lobby_view/hit_regions.h"
#include "app/lobby_view/pages/battle_list_page.h"
#include "app/lobby_view/pages/chat_page.h"
#include "app/lobby_view/pages/downloads_page.h"
#include "app/lobby_view/pages/log_page.h"
#include "app/lobby_view/pages/login_page.h"
#include "app/lobby_view/pages/settings_page.h"
#include "app/lobby_view/pages/sync_page.h"
#include "app/lobby_view/text_layout.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_view/view_pointer.h"
#include "app/lobby_view/view_selection.h"
#include "app/lobby_view/view_state.h"
#include "app/lobby_window/lobby_tab.h"
#include "app/lobby_window/view_commands.h"
#include "app/lobby_window/window_view.h"
#include "lobby/session/lobby_state.h"

class GLColor;
class PalvestrineWindow;

namespace palvestrine {

// Draws the whole texture into the rectangle (top-left corner first, window
// coordinates); nothing for texture 0 or without a renderer.
void DrawIconTexture(unsigned texture, double x1, double y1, double x2, double y2);

// The players (not spectators, ally team >= 0) counted per ally team in
// increasing order, joined by "v" ("2v2", "3v2v1"); "0" without players.
std::string TeamSizeText(const IndexedList<BattleMember, true>& members);

// A content chip's status: "OK" with the local flag, "?" without it while
// the detail is blank, else "NO".
const char* SyncChipStatus(const std::string& detail, bool ok);
// The lettered badge's colour of a side (r, g, b), by its name key.
void SideBadgeColour(const std::string& side, float rgb[3]);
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

}  // namespace palvestrine

class PalvestrineView : public palvestrine::LobbyWindowView {
 public:
  PalvestrineView(const palvestrine::ViewCommands& viewCommands, int widgetId);
  ~PalvestrineView() override;

  // --- GLChildWindow slots -----------------------------------------------------
  // The whole frame into the rectangle (plus the offset).
  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  // The typed byte goes to the window's focused field.
  bool EventTextInput(char c) override;
  // The pointer pass over the regions of the last drawing, from the core's mouse.
  void MouseProcessing() override;

  // Takes this frame's context (renderer, screen, pointer, clock) from the
  // window and hands it to the drawing primitives. Draw and the pointer pass
  // call it first; so does code that draws one part of the view alone.
  void BeginFrame();
  // The pointer pass on a given pointer (MouseProcessing builds it from the frame).
  void ProcessPointer(const palvestrine::ViewPointer& pointer);

  // --- lobby panel (_lobby_panel) ------------------------------------------------
  void DrawTabBar(double x, double y, double rightLimit);

  // --- text layout, links and selection (_text_layout, _links, _selection) -------
  // The selected text to the clipboard; false when nothing is selected.
  bool CopySelection() override;

  // --- pages (_login_page, _log_page, ...) -----------------------------------------
  void DrawBattleRoomPage(double left, double top, double right, double bottom);

  // --- battle room parts (_battle_room_page, _room_members, _room_chat, _room_column) ----
  // The right column of the room page: map preview, content lines, downloads,
  // missing content, options, votes and the room buttons.
  void DrawBattleRoomColumn(const palvestrine::BattleInfo& battle, double columnWidth, double top, double right,
                            double bottom);
  // A content chip from x to right, centred vertically at y: label, blank and status.
  void DrawSyncChip(const std::string& name, const std::string& detail, bool ok, double x, double y, double right);
  // The side's icon, or a lettered badge in the side's colour.
  void DrawFactionBadge(const std::string& side, double left, double top, double right, double bottom);
  void DrawRankTooltip(int rank, double x, double y);

  // --- map preview (_map_box) -------------------------------------------------------

  // --- faction and rank icons (_faction_icons) ------------------------------------
  // The cached icon of a faction of the current battle's game, looked up once.
  palvestrine::FactionIconEntry& FactionIcon(const std::string& factionName);
  // The cached icon of a lobby rank; ranks outside 0..7 share rank -1's.
  palvestrine::FactionIconEntry& RankIcon(int rank);
  // Empties the faction cache (textures deleted), so new games are searched.
  void ClearFactionIconCache() override;

  // --- side panel, popup and overlay (_side_panel, _modal_popup, _rate_overlay) ----
  // Where the side panel and the Room page's right column end this frame:
  // above the rate overlay when it is shown.
  double rightColumnBottom = -1.0;

  // --- layout dump for tests (_hit_regions) -----------------------------------------

  // --- state ----------------------------------------------------------------------
  // Everything the view sends goes through the window's commands; the
  // client's model and the window's state it only reads.
  const palvestrine::ViewCommands commands;
  const palvestrine::LobbyClient& client;
  const palvestrine::LobbyWindowShown& windowShown;
  std::vector<palvestrine::ViewHitRegion> hitRegions;
  // The pointer as the drawing saw it.
  palvestrine::ViewHover lastPointer;
  palvestrine::LayoutDumpState dump;
  // The controls and text helpers every page draws with.
  palvestrine::ViewControls controls{hitRegions, dump, lastPointer, windowShown, commands};
  // The selection over the chat and room rows drawn.
  palvestrine::ViewSelection selection{controls};

  // The link popup showed the whole address in the last drawing.
  bool linkShownWhole = false;
  std::shared_ptr<bool> viewAlive;
  palvestrine::HeldRepeat heldRepeat;
  // One group per page or part (view_state.h).
  // The pages, each with its own state (pages/).
  palvestrine::LoginPage loginPage{controls, client, windowShown};
  palvestrine::LogPage logPage{controls, client};
  palvestrine::SettingsPage settingsPage{controls, client};
  palvestrine::SyncPage syncPage{controls, client};
  palvestrine::DownloadsPage downloadsPage{controls, client, windowShown, commands};
  palvestrine::BattleListPage battleListPage{controls, client, commands};
  palvestrine::RoomPageState room;
  palvestrine::ChatPage chatPage{controls, selection, client, windowShown};
  palvestrine::RateOverlayState rate;
  palvestrine::MapPreviewState preview;
  palvestrine::IconCaches icons;

 private:
  // --- GLChildWindow slots -----------------------------------------------------

  // Runs the action of a region on a left press.
  void RunAction(const palvestrine::ViewHitRegion& region, const palvestrine::ViewPointer& pointer);

  // --- lobby panel (_lobby_panel) ------------------------------------------------
  void DrawLobbyPanel(double left, double top, double right, double bottom);
  void DrawUsersChannelsPanel(double left, double top, double right, double bottom);

  // --- text layout, links and selection (_text_layout, _links, _selection) -------
  bool UpdateLinkCursor();
  // The link confirmation: the window's popup shows the whole address and
  // opens it only on Yes. An address that may not be opened is refused here.
  void RequestOpenLink(const std::string& url);

  // --- pages (_login_page, _log_page, ...) -----------------------------------------

  // --- battle room parts (_battle_room_page, _room_members, _room_chat, _room_column) ----
  // The rank icon (or its number) centred in the rectangle; a hovered one
  // asks for the tooltip.
  void DrawRankIcon(int rank, double left, double top, double right, double bottom);
  // "--" for a negative skill, else the skill with two decimals.
  static std::string SkillText(const palvestrine::BattleMember& member);
  // A download's track with its red bar filled to `percent` (capped at 100)
  // and accent lines along its top and bottom.
  void DrawDownloadTrack(double left, double top, double right, double bottom, int percent);

  // --- map preview (_map_box) -------------------------------------------------------
  // True when the battle's preview is installed and drawable; otherwise its
  // preparation starts or goes on and mapPreview.Status() says why not.
  bool EnsureMapViewer(const palvestrine::BattleInfo& battle);
  // The installed preview into the rectangle (top-left corner first), with
  // the battle's start boxes; after EnsureMapViewer returned true.
  void DrawMapViewer(double left, double top, double right, double bottom, const palvestrine::BattleInfo& battle);
  // The map box of the side panel and the room column: records it as the
  // preview's rectangle, draws the preview (or why there is none, on a panel
  // from panelLeft to panelRight) and the border.
  void DrawMapBox(const palvestrine::BattleInfo& battle, double left, double top, double right, double bottom,
                  double panelLeft, double panelRight);

  // --- faction and rank icons (_faction_icons) ------------------------------------
  // Both caches and their textures (the view's end).
  void ReleaseIconCaches();

  // --- side panel, popup and overlay (_side_panel, _modal_popup, _rate_overlay) ----
  void DrawSidePanel(double left, double top, double right, double bottom);
  // The side panel's list of the room's users from y down.
  void DrawSideRoomUsers(double left, double right, double bottom, double y);
  void DrawRateOverlay(double right, double bottom);
  int RateButtonUnderPointer() const;
  // The top of the rate overlay drawn above that bottom.
  static double RateOverlayTop(double bottom);
  void DrawModalPopup(double left, double top, double right, double bottom);

  // --- layout dump for tests (_hit_regions) -----------------------------------------
  // With MARVOLUND_VIEW_REGIONS set to a file, each drawn frame's regions
  // are written there (replacing the file when they changed).
  void DumpRegionsIfAsked();

  // --- state ----------------------------------------------------------------------

  palvestrine::LobbyFrame frame_;
  void ToggleDropdown(const palvestrine::ViewHitRegion& region, int action);
  // A region whose action is one window command runs it; false for others.
  bool RunCommand(const palvestrine::ViewHitRegion& region);
  // The room's menus and the own status toggles; false for other regions.
  bool RunRoomMenuAction(const palvestrine::ViewHitRegion& region);
  // The room page's parts (geometry as DrawBattleRoomPage works it out).
  struct RoomGeometry {
    double left, top, right, bottom;
    double r1;     // right edge of the left part
    double width;  // member table width
    double split;  // where the member part and the chat meet
  };
  void DrawRoomHeader(const palvestrine::BattleInfo& battle, const RoomGeometry& g);
  void DrawRoomSplitHandle(const RoomGeometry& g);
  void DrawRoomStatusBar(const RoomGeometry& g);
  void DrawRoomDropdown();
  void DrawRoomMembers(const RoomGeometry& g);
  // The room column's download bars and missing content from y down, in a
  // column from r0 to right that is c wide; the y below them.
  double DrawColumnDownloads(double r0, double right, double y);
  double DrawMissingContent(const palvestrine::BattleInfo& battle, double c, double r0, double right, double y,
                            double bottom);
  // What the member rows of one drawing share: the column edges, the part's
  // edges, the battle's sync state and the side lists read once.
  struct MemberRowContext {
    double x[11];
    double left;
    double r1;
    int syncState;
    std::vector<std::string> sides;
    bool sidesRead;
    std::string ownSideLabel;
    bool ownSideRead;
  };
  // One member's row centred at y; index counts from the first member.
  void DrawMemberRow(const palvestrine::BattleMember& m, int index, double y, MemberRowContext& c);
  // A member row's Status cell (the own Ready toggle) and Faction cell (the
  // own side menu).
  void DrawMemberStatus(const palvestrine::BattleMember& m, bool own, double y, const MemberRowContext& c);
  void DrawMemberSide(const palvestrine::BattleMember& m, bool own, double y, MemberRowContext& c);
  void DrawRoomChat(const palvestrine::BattleInfo& battle, const RoomGeometry& g);
  // One room chat row centred at y, selectable from left to r1, its text
  // from x0; the own name marked.
  void DrawRoomChatRow(const palvestrine::RoomChatLine& line, int rowId, double y, double lineHeight, double left,
                       double x0, double r1, const std::string& ownName);
  // A team or ally number in a box: a menu button, or a plain box while an
  // edit waits for the host.
  void DrawOwnNumberBox(int number, double left, double top, double right, double bottom, int action, int textSize,
                        double textX);
  // Brings the room chat's rows up to date (roomChatCache).
  void RefreshRoomChatLines(const palvestrine::BattleInfo& battle, double wrapWidth);
  // Appends the wrapped rows of one message to `rows`; their number.
  size_t AppendRoomChatRows(const palvestrine::ChatMessage& message, const std::string& founder, double wrapWidth,
                            std::deque<palvestrine::RoomChatLine>& rows);
  // The camera steps of the pointer pass; true when the pass is done.
  bool PreviewPointer(const palvestrine::ViewPointer& pointer);
  // The other steps of the pass in their order; each true when it took the
  // pointer: a drag going on, a press on the popup, the copy menu, selection
  // and links, the wheel, and a press that starts a drag.
  bool ContinueDrag(const palvestrine::ViewPointer& pointer);
  void PopupPress(const palvestrine::ViewPointer& pointer);
  bool TextPointer(const palvestrine::ViewPointer& pointer);
  bool WheelPointer(const palvestrine::ViewPointer& pointer);
  bool StartDrag(const palvestrine::ViewPointer& pointer);
  // RateUp steps the frame-rate cap up, RateDown down.
  void StepRate(int action);
};

// Creates the view as the window's child 0 (widget id 52000) filling its
// client area; the window calls this once, in Init.
PalvestrineView* AttachLobbyView(PalvestrineWindow& window);
