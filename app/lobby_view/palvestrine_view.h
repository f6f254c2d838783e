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
#include "app/lobby_view/pages/room_page.h"
#include "app/lobby_view/pages/settings_page.h"
#include "app/lobby_view/pages/sync_page.h"
#include "app/lobby_view/side_panel.h"
#include "app/lobby_view/text_layout.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_icons.h"
#include "app/lobby_view/view_map_box.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_view/view_pointer.h"
#include "app/lobby_view/view_selection.h"
#include "app/lobby_view/view_state.h"
#include "app/lobby_window/focus_field.h"
#include "app/lobby_window/view_commands.h"
#include "app/lobby_window/window_view.h"
#include "lobby/session/lobby_state.h"

class GLColor;
class PalvestrineWindow;

class PalvestrineView : public palvestrine::LobbyWindowView {
 public:
  PalvestrineView(const palvestrine::ViewCommands& viewCommands, int widgetId);
  ~PalvestrineView() override;

  // --- GLChildWindow slots (frame.cpp, pointer.cpp) --------------------------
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

  // --- the tab bar (lobby_panel.cpp) -----------------------------------------
  void DrawTabBar(double x, double y, double rightLimit);

  // --- selection (frame.cpp, selection.cpp) ----------------------------------
  // The selected text to the clipboard; false when nothing is selected.
  bool CopySelection() override;
  void ForgetAccount() override;

  // --- faction and rank icons (frame.cpp, view_icons.cpp) --------------------
  // Empties the faction cache (textures deleted), so new games are searched.
  void ClearFactionIconCache() override;
  // Looks up the faction icons the Room page draws, with this frame's renderer.
  void LoadRoomFactionIcons() override;

  // --- what the view holds ---------------------------------------------------
  // Where the side panel and the Room page's right column end this frame:
  // above the rate overlay when it is shown (frame.cpp, rate_overlay.cpp).
  double rightColumnBottom = -1.0;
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
  // The battle map's box and the icon caches, which the Room page shares
  // with the side panel and the window.
  palvestrine::ViewMapBox mapBox{controls, client};
  palvestrine::ViewIcons icons{controls, client};

  // The pages, each with its own state (pages/; the groups in view_state.h).
  palvestrine::LoginPage loginPage{controls, client, windowShown};
  palvestrine::LogPage logPage{controls, client};
  palvestrine::SettingsPage settingsPage{controls, client};
  palvestrine::SyncPage syncPage{controls, client};
  palvestrine::DownloadsPage downloadsPage{controls, client, windowShown, commands};
  palvestrine::BattleListPage battleListPage{controls, client, commands};
  palvestrine::RoomPage roomPage{controls, selection, mapBox, icons, client, windowShown, commands};
  palvestrine::ChatPage chatPage{controls, selection, client, windowShown};
  // Beside every page but the Room page.
  palvestrine::SidePanel sidePanel{controls, mapBox, client};
  palvestrine::RateOverlayState rate;
  palvestrine::ModalPopupState popup;

 private:
  // --- the pointer pass and links (pointer.cpp) ------------------------------
  // Runs the action of a region on a left press.
  void RunAction(const palvestrine::ViewHitRegion& region, const palvestrine::ViewPointer& pointer);
  // The steps of the pass after the map box's camera, in their order; each
  // true when it took the pointer: a drag going on, a press on the popup,
  // the copy menu, selection and links, the wheel, and a press that starts a
  // drag.
  bool ContinueDrag(const palvestrine::ViewPointer& pointer);
  void PopupPress(const palvestrine::ViewPointer& pointer);
  bool TextPointer(const palvestrine::ViewPointer& pointer);
  bool WheelPointer(const palvestrine::ViewPointer& pointer);
  bool StartDrag(const palvestrine::ViewPointer& pointer);
  // RateUp steps the frame-rate cap up, RateDown down.
  void StepRate(palvestrine::ViewAction action);
  // The hand cursor over a link.
  bool UpdateLinkCursor();

  // --- the lobby panel around the pages (lobby_panel.cpp) --------------------
  void DrawLobbyPanel(double left, double top, double right, double bottom);

  // --- rate overlay, popup, toasts (rate_overlay.cpp, modal_popup.cpp, frame.cpp)
  void DrawRateOverlay(double right, double bottom);
  palvestrine::ViewAction RateButtonUnderPointer() const;
  // The top of the rate overlay drawn above that bottom.
  static double RateOverlayTop(double bottom);
  void DrawModalPopup(double left, double top, double right, double bottom);
  // Tells the window manager what its toasts keep right of: the tabs and
  // the toolbar this frame drew.
  void KeepToastsClear();

  // --- layout dump for tests (region_dump.cpp) -------------------------------
  // With MARVOLUND_VIEW_REGIONS set to a file, each drawn frame's regions
  // are written there (replacing the file when they changed).
  void DumpRegionsIfAsked();

  // --- this frame's context (BeginFrame) -------------------------------------
  palvestrine::LobbyFrame frame_;
};

// Creates the view as the window's child 0 (widget id 52000) filling its
// client area; the window calls this once, in Init.
PalvestrineView* AttachLobbyView(PalvestrineWindow& window);
