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
#include "app/lobby_view/pages/downloads_page.h"
#include "app/lobby_view/pages/log_page.h"
#include "app/lobby_view/pages/login_page.h"
#include "app/lobby_view/pages/settings_page.h"
#include "app/lobby_view/pages/sync_page.h"
#include "app/lobby_view/text_layout.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_view/view_state.h"
#include "app/lobby_window/lobby_tab.h"
#include "app/lobby_window/view_commands.h"
#include "app/lobby_window/window_view.h"
#include "lobby/session/lobby_state.h"

class GLColor;
class PalvestrineWindow;

namespace palvestrine {

// The pointer as one pass sees it: position in window coordinates, the
// buttons now and in the previous frame (0 left, 1 middle, 2 right, 3 wheel
// up, 4 wheel down), the time in seconds, the modifier keys and the screen.
struct ViewPointer {
  double x = 999.0;
  double y = 999.0;
  bool down[5] = {};
  bool wasDown[5] = {};
  double now = 0.0;
  bool ctrl = false;
  bool shift = false;
  // The window manager's layout edit mode (splitter and wide column drags).
  bool transformEdit = false;
  bool Pressed(int button) const { return down[button] && !wasDown[button]; }
  bool Released(int button) const { return !down[button] && wasDown[button]; }
};

// A row of controls at their design places. Each control widens to the
// width its caption needs and moves right only as far as the one before it
// pushes it; a row that would then pass `limit` shares the room from the
// first control's left edge to the limit in proportion to the widths.
struct RowControl {
  double left;  // design edges
  double right;
  double needed;  // the width that holds the caption whole
};
std::vector<ViewRect> FlowControlRow(const std::vector<RowControl>& controls, double top, double bottom, double gap,
                                     double limit);

// Draws the whole texture into the rectangle (top-left corner first, window
// coordinates); nothing for texture 0 or without a renderer.
void DrawIconTexture(unsigned texture, double x1, double y1, double x2, double y2);

struct EngineRecord;
struct Settings;

// An engine row of the Sync page: whether it runs in this build, and whether
// it is the stored default engine (the same file).
struct SyncEngineRow {
  bool usable = false;
  bool isDefault = false;
};
SyncEngineRow SyncEngineRowState(const EngineRecord& engine, const Settings& settings);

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

  // --- controls (_controls) ------------------------------------------------------
  double TextWidth(const std::string& text, int size) const;
  // The distance between two lines of that size.
  double LineStep(int size) const;
  std::string EllipsizeLine(const std::string& line, int size, double maxWidth) const;
  void AddChoice(const std::vector<std::string>& options, int selected, double left, double top, double right,
                 double bottom, int action, int captionPixels = 0);
  void DrawTabBar(double x, double y, double rightLimit);

  // --- text layout, links and selection (_text_layout, _links, _selection) -------
  int LineAt(double x, double y) const;
  int ColumnAt(int line, double x) const;
  void BeginSelection(int line, int column);
  void ExtendSelection(int line, int column);
  void ClearSelection();
  bool IsLineSelected(int line) const;
  std::string SelectedText() const;
  // The selected text to the clipboard; false when nothing is selected.
  bool CopySelection() override;
  void DrawCopyMenu();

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
  // The pointer as the drawing saw it (hover); (999, 999) without a mouse.
  double pointerX = 999.0;
  double pointerY = 999.0;

  // The link popup showed the whole address in the last drawing.
  bool linkShownWhole = false;
  std::shared_ptr<bool> viewAlive;
  palvestrine::HeldRepeat heldRepeat;
  // One group per page or part (view_state.h).
  // The pages, each with its own state (pages/).
  palvestrine::LoginPage loginPage{*this, client, windowShown};
  palvestrine::LogPage logPage{*this, client};
  palvestrine::SettingsPage settingsPage{*this, client};
  palvestrine::SyncPage syncPage{*this, client};
  palvestrine::DownloadsPage downloadsPage{*this, client, windowShown, commands};
  palvestrine::BattlesPageState battles;
  palvestrine::RoomPageState room;
  palvestrine::ChatPageState chat;
  palvestrine::SelectionState selection;
  palvestrine::RateOverlayState rate;
  palvestrine::MapPreviewState preview;
  palvestrine::IconCaches icons;
  palvestrine::LayoutDumpState dump;

 private:
  // The pages draw with the view's shared controls and text helpers.
  friend class palvestrine::LoginPage;
  friend class palvestrine::LogPage;
  friend class palvestrine::SettingsPage;
  friend class palvestrine::SyncPage;
  friend class palvestrine::DownloadsPage;

  // --- GLChildWindow slots -----------------------------------------------------

  // Runs the action of a region on a left press.
  void RunAction(const palvestrine::ViewHitRegion& region, const palvestrine::ViewPointer& pointer);

  // --- controls (_controls) ------------------------------------------------------
  void DrawText(const std::string& text, double x, double y, int size, const GLColor* colour);
  double TextWidthAtPixels(std::string_view text, int pixels) const;
  // A control's caption: drawn as DrawText when it fits maxWidth, else a few
  // sizes smaller and, when even that is too wide, cut with "...".
  void DrawFittedText(const std::string& text, double x, double y, int size, const GLColor* colour, double maxWidth);
  // The same at a pixel size chosen for a whole row (see FittedPixels), cut
  // with "..." when even that is too wide.
  void DrawFittedTextAtPixels(const std::string& text, double x, double y, int size, int pixels, const GLColor* colour,
                              double maxWidth);
  // The pixel size DrawFittedText draws the text at in maxWidth.
  int FittedPixels(const std::string& text, int size, double maxWidth) const;
  // The pixel size a text of that size draws at in this window: sizes below
  // 21 as 20, smaller in a window smaller than 1920x1080 (at least 12).
  static int TextPixels(int size);
  // Width of one byte at that text size.
  double CellWidth(int size) const;
  // Width of one byte at that pixel size.
  double CellWidthAtPixels(int pixels) const;
  // Half the height of a text of that size, and one pixel, in window units.
  double TextHalfHeight(int size) const;
  double PixelHeight() const;
  // The narrowest control that shows its caption whole: a button, a toggle,
  // and one segment of a choice (the widest option).
  double ButtonWidth(const std::string& caption) const;
  double ToggleWidth(const std::string& caption) const;
  double ChoiceSegmentWidth(const std::vector<std::string>& options) const;
  // The room a caption has in a button or a toggle that wide.
  static double ButtonCaptionRoom(double width);
  static double ToggleCaptionRoom(double width);
  // One pixel size for the captions of controls side by side: the smallest
  // any of them needs to fit its room, so a row never mixes text sizes.
  struct RowCaption {
    std::string caption;
    double room;
  };
  int RowCaptionPixels(const std::vector<RowCaption>& captions) const;
  // captionPixels 0: the caption fitted alone (DrawFittedText).
  palvestrine::ViewHitRegion AddButton(const std::string& caption, double left, double top, double right, double bottom,
                                       int action, int arg, int captionPixels = 0);
  void AddButtonWithText(const std::string& caption, double left, double top, double right, double bottom, int action,
                         const std::string& text);
  // A row of buttons at their design edges, widened by FlowControlRow to
  // hold their captions within `limit`.
  struct RowButton {
    const char* caption;
    double left;  // design edges
    double right;
    int action;
  };
  // Returns the pixel size of the row's captions, shared with the captions
  // `alongside` (other controls on the row).
  int AddButtonRow(const std::vector<RowButton>& buttons, double top, double bottom, double gap, double limit,
                   const std::vector<RowCaption>& alongside = {});
  void AddToggle(const std::string& caption, bool on, double left, double top, double right, double bottom, int action,
                 int captionPixels = 0);
  // The room of each option's caption in a choice that wide.
  static double ChoiceCaptionRoom(double width, size_t options);
  void AddTextField(const std::string& caption, const std::string& value, bool masked, palvestrine::FocusField field,
                    double x, double y, double right);
  void DrawSectionBox(double left, double top, double right, double bottom, const std::string& title);
  void DrawLobbyPanel(double left, double top, double right, double bottom);
  void DrawUsersChannelsPanel(double left, double top, double right, double bottom);
  // The pointer (as last drawn) lies in the rectangle, edges included.
  bool Hovered(double left, double top, double right, double bottom) const;

  // --- text layout, links and selection (_text_layout, _links, _selection) -------
  double WrapText(const std::string& text, double x, double y, double maxWidth, int size, const GLColor* colour,
                  int maxLines);
  size_t FitPrefixLength(const std::string& word, int size, double maxWidth) const;
  std::vector<palvestrine::WrappedChatLine> WrapChatLine(const std::string& prefix, const std::string& text,
                                                         double maxWidth, int size, unsigned maxLines) const;
  void DrawLinkedText(double x, double y, const std::string& text, int size, const GLColor* colour,
                      const std::string& highlight);
  // How far a chat message's later rows are indented.
  double ChatContinuationIndent() const { return 2 * CellWidth(13); }
  // Where a link's underline runs: below the glyphs of a text centred at y.
  double UnderlineY(double y, int size) const;
  // A link at size `size`: coloured, underlined and clickable (opening url).
  void DrawLink(double x, double y, const std::string& text, int size, const std::string& url);
  // A chat row's text after its first prefixBytes bytes, at size 13 from x:
  // the piece of a cut URL (its first linkBytes bytes, all when 0) as one
  // link to the whole URL, URLs inside it as links, the rest in the colour
  // with `highlight` marked. The x it ended at.
  double DrawChatRowPart(double x, double y, const std::string& text, size_t prefixBytes, const std::string& link,
                         size_t linkBytes, const GLColor* colour, const std::string& highlight);
  void DrawSelectionHighlight(const palvestrine::SelectableLine& line);
  bool UpdateLinkCursor();
  // The link confirmation: the window's popup shows the whole address and
  // opens it only on Yes. An address that may not be opened is refused here.
  void RequestOpenLink(const std::string& url);

  // --- pages (_login_page, _log_page, ...) -----------------------------------------
  void DrawChatPage(double left, double top, double right, double bottom);
  void DrawBattleListPage(double left, double top, double right, double bottom);
  // The text whole, or cut with "..." to the width at text size 13; "" when
  // not even "..." fits.
  std::string FitTextToWidth(const std::string& text, double maxWidth) const;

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
  // The layout dump was asked for (MARVOLUND_VIEW_REGIONS is set).
  static bool RegionDumpAsked();
  void MarkDumpArea(const char* name, double left, double top, double right, double bottom);

  // --- state ----------------------------------------------------------------------

  // The page's rows at that width (see ChatPageState::cache).
  const std::deque<palvestrine::WrappedChatLine>& ChatPageRows(double wrapWidth);
  // The page draws these rows: a selection made on other rows (another
  // page, or rows numbered anew) is dropped.
  void UseSelectableRowsOf(palvestrine::LobbyTab page, uint64_t generation);
  palvestrine::LobbyFrame frame_;
  // Every text of the pages goes through here: it is drawn at that pixel
  // size and, with the layout dump asked for, recorded for it.
  void DrawTextPixels(const std::string& text, double x, double y, int pixels, const GLColor* colour);
  // The selection's ordered ends; false when nothing is selected.
  bool SelectionRange(int& startLine, int& startColumn, int& endLine, int& endColumn) const;
  // The selected byte range of one line.
  void SelectedColumns(const palvestrine::SelectableLine& line, size_t& from, size_t& to) const;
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
  // The Battles page's row of buttons and toggles along its top.
  void DrawBattleListControls(double left, double top, double right);
  // The battle table's columns (their edges into `edges`), frame, header
  // and divider grips; records the table's rectangles.
  void DrawBattleTableFrame(double left, double top, double right, double bottom, double edges[8]);
  // The Chat page's parts: the rectangle, the row step (w), the gap after a
  // heading (g), half a row's height (h), where the lists end (xr) and their
  // rows' and texts' edges.
  struct ChatGeometry {
    double left, top, right, bottom;
    double w, g, h, xr;
    double rowLeft, rowRight, textLeft;
  };
  // The private conversations and users; the y below them.
  double DrawChatUsers(const ChatGeometry& c);
  // The channel list's toggle at y and, opened, the channels below it.
  void DrawChatChannels(const ChatGeometry& c, double y);
  // The message column; the x its rows start at.
  double DrawChatMessages(const ChatGeometry& c);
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
  // A list's scroll bar: the track (stored in the list with the thumb),
  // filled whole while everything fits, else a thumb of at least minThumb;
  // a bottom-anchored list (offset 0 its newest end) has it at the bottom.
  void DrawListScrollBar(palvestrine::ViewScrollList& list, double left, double top, double right, double bottom,
                         int shown, int count, double minThumb, bool bottomAnchored);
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
