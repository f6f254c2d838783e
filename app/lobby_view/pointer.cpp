// The view's pointer pass: drags, popup gating, the copy menu, selection,
// links, the wheel, held repeat and the click actions, always on the regions
// of the previous drawing.
#include <SDL2/SDL_clipboard.h>
#include <SDL2/SDL_keyboard.h>

#include <algorithm>
#include <cmath>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "framework/windows/ostrel.h"
#include "lobby/client/colour_palette.h"
#include "lobby/client/lobby_client.h"

using palvestrine::LobbyTab;
using palvestrine::ViewAction;
using palvestrine::ViewHitRegion;
using palvestrine::ViewPointer;
using palvestrine::ViewScrollList;

namespace {

constexpr int kLeft = 0;
constexpr int kMiddle = 1;
constexpr int kRight = 2;
constexpr int kWheelUp = 3;
constexpr int kWheelDown = 4;

struct ListSlot {
  ViewScrollList PalvestrineView::*list;
  LobbyTab tab;
  bool bottomAnchored;
  int wheelUpStep;
};

// The lists in the order the thumb drags are checked.
constexpr ListSlot kLists[] = {
    {&PalvestrineView::roomChatScroll, LobbyTab::Room, true, 3},
    {&PalvestrineView::roomMembersScroll, LobbyTab::Room, false, -3},
    {&PalvestrineView::chatChannelsScroll, LobbyTab::Chat, false, -4},
    {&PalvestrineView::chatUsersScroll, LobbyTab::Chat, false, -3},
    {&PalvestrineView::logScroll, LobbyTab::Log, true, 3},
    {&PalvestrineView::chatMessagesScroll, LobbyTab::Chat, true, 3},
    {&PalvestrineView::downloadsListScroll, LobbyTab::Downloads, false, -5},
    {&PalvestrineView::battleListScroll, LobbyTab::Battles, false, -3},
    {&PalvestrineView::agreementScroll, LobbyTab::Login, false, -3},
};

const ListSlot& Slot(ViewScrollList PalvestrineView::*list) {
  for (const ListSlot& slot : kLists) {
    if (slot.list == list) return slot;
  }
  return kLists[0];
}

bool IsAction(const ViewHitRegion& region, ViewAction a) { return region.action == +a; }

}  // namespace

void PalvestrineView::MouseProcessing() {
  BeginFrame();
  const palvestrine::LobbyFrame& frame = frame_;
  if (!frame.hasPointer) return;
  ViewPointer pointer;
  pointer.x = frame.pointerX;
  pointer.y = frame.pointerY;
  for (int i = 0; i < 5; ++i) {
    pointer.down[i] = frame.buttons[i];
    pointer.wasDown[i] = frame.prevButtons[i];
  }
  pointer.now = frame.now;
  const SDL_Keymod mods = SDL_GetModState();
  pointer.ctrl = (mods & KMOD_CTRL) != 0;
  pointer.shift = (mods & KMOD_SHIFT) != 0;
  pointer.transformEdit = frame.transformEdit;
  // Over the view the pointer is the view's, whatever the pass does with it.
  if (frame.manager && HitTest(pointer.x, pointer.y)) frame.manager->inputConsumed = true;
  ProcessPointer(pointer);
}

void PalvestrineView::ProcessPointer(const ViewPointer& p) {
  if (!HitTest(p.x, p.y)) return;
  pointerX = p.x;
  pointerY = p.y;
  const double x = p.x;
  const double y = p.y;
  const bool leftHeld = p.down[kLeft];
  const bool leftPress = p.Pressed(kLeft);
  const bool rightPress = p.Pressed(kRight);
  const LobbyTab tab = windowShown.page;
  if (PreviewPointer(p)) return;

  // Column drag on the battle list.
  if (columnDragActive) {
    if (leftHeld && tab == LobbyTab::Battles && columnDragIndex >= 0 && columnDragIndex <= 5) {
      const double l = battleTableLeft;
      const double w = std::max(battleTableRight - l, 0.001);
      double before = 0.0;
      for (int i = 0; i < columnDragIndex; ++i) before += battleColumnFractions[i];
      double& a = battleColumnFractions[columnDragIndex];
      double& b = battleColumnFractions[columnDragIndex + 1];
      const double pair = a + b;
      a = std::clamp((x - l) / w - before, 0.045, std::max(pair - 0.045, 0.045));
      b = pair - a;
      return;
    }
    columnDragActive = false;
    columnDragIndex = -1;
  }
  // Room splitter drag.
  if (splitterDragActive) {
    if (leftHeld && p.transformEdit) {
      roomSplitFraction =
          std::clamp((y - splitterTrackBottom) / std::max(splitterTrackTop - splitterTrackBottom, 0.001), 0.3, 0.7);
      return;
    }
    splitterDragActive = false;
  }
  // Thumb drags.
  for (const ListSlot& slot : kLists) {
    ViewScrollList& list = this->*slot.list;
    if (!list.dragging) continue;
    if (leftHeld && tab == slot.tab && list.maxOffset > 0) {
      list.DragTo(y, slot.bottomAnchored);
      return;
    }
    list.dragging = false;
  }
  // While the popup is open only its own buttons act.
  if (windowShown.popupOpen) {
    if (!leftPress) return;
    const ViewHitRegion* hit = palvestrine::TopmostRegion(hitRegions, x, y, [](const ViewHitRegion& r) {
      return IsAction(r, ViewAction::ClosePopup) || IsAction(r, ViewAction::ConfirmPopup);
    });
    if (hit && IsAction(*hit, ViewAction::ClosePopup)) commands.CloseModalPopup();
    if (hit && IsAction(*hit, ViewAction::ConfirmPopup)) commands.ConfirmModalDialog();
    return;
  }
  const ViewScrollList* textList = tab == LobbyTab::Room   ? &roomChatScroll
                                   : tab == LobbyTab::Chat ? &chatMessagesScroll
                                                           : nullptr;
  const bool inText = textList && textList->InWheelArea(x, y);

  if (leftPress && copyMenuOpen) {
    const ViewHitRegion* item = palvestrine::TopmostRegion(hitRegions, x, y, [](const ViewHitRegion& r) {
      return IsAction(r, ViewAction::CopySelection) || IsAction(r, ViewAction::CopyText);
    });
    copyMenuOpen = false;
    if (item) {
      if (IsAction(*item, ViewAction::CopyText)) {
        SDL_SetClipboardText(item->text.c_str());
      } else {
        CopySelection();
      }
      return;
    }
  }
  if (selecting) {
    if (leftHeld) {
      const int line = LineAt(x, y);
      if (line >= 0) ExtendSelection(line, std::max(ColumnAt(line, x), 0));
      return;
    }
    selecting = false;
  }
  const ViewHitRegion* link = palvestrine::TopmostRegion(
      hitRegions, x, y, [](const ViewHitRegion& r) { return IsAction(r, ViewAction::OpenUrl); });
  if (rightPress) {
    const int line = LineAt(x, y);
    if (link || (inText && line >= 0)) {
      if (line >= 0 && (anchorLine < 0 || !IsLineSelected(line))) BeginSelection(line, ColumnAt(line, x));
      selecting = false;
      copyMenuOpen = true;
      copyMenuX = x;
      copyMenuY = y;
      copyMenuLink = link ? link->text : std::string();
      return;
    }
    copyMenuOpen = false;
  }
  if (leftPress) {
    if (link) {
      // Opened only after the popup showed the whole address and the user said Yes.
      commands.RequestOpenLink(link->text);
      copyMenuOpen = false;
      return;
    }
    if (inText) {
      const int line = LineAt(x, y);
      if (line >= 0) {
        BeginSelection(line, ColumnAt(line, x));
        return;
      }
      ClearSelection();
    }
  }
  // The wheel scrolls the list under the pointer.
  if (p.Pressed(kWheelUp) || p.Pressed(kWheelDown)) {
    ViewScrollList PalvestrineView::*target = nullptr;
    if (tab == LobbyTab::Chat) {
      target = chatChannelsScroll.InWheelArea(x, y) ? &PalvestrineView::chatChannelsScroll
               : chatUsersScroll.InWheelArea(x, y)  ? &PalvestrineView::chatUsersScroll
                                                    : &PalvestrineView::chatMessagesScroll;
    } else if (tab == LobbyTab::Log) {
      target = &PalvestrineView::logScroll;
    } else if (tab == LobbyTab::Downloads) {
      target = &PalvestrineView::downloadsListScroll;
    } else if (tab == LobbyTab::Battles && battleListScroll.InWheelArea(x, y)) {
      target = &PalvestrineView::battleListScroll;
    } else if (tab == LobbyTab::Login && agreementScroll.InWheelArea(x, y)) {
      target = &PalvestrineView::agreementScroll;
    } else if (tab == LobbyTab::Room) {
      target =
          roomChatScroll.InWheelArea(x, y) ? &PalvestrineView::roomChatScroll : &PalvestrineView::roomMembersScroll;
    }
    if (target) {
      const int up = Slot(target).wheelUpStep;
      (this->*target).Wheel(p.Pressed(kWheelUp) ? up : -up);
      dropdownOpen = false;
      return;
    }
  }
  // A press on a scroll track.
  if (leftPress) {
    for (const ListSlot& slot : kLists) {
      ViewScrollList& list = this->*slot.list;
      if (tab != slot.tab || list.maxOffset <= 0 || !list.OnTrack(x, y)) continue;
      list.PressTrack(y, slot.bottomAnchored);
      dropdownOpen = false;
      return;
    }
  }
  // Column boundaries, and the splitter in layout edit mode.
  const palvestrine::ViewRect header{battleTableLeft, battleHeaderTop, battleTableRight, battleHeaderBottom};
  const palvestrine::ViewRect table{battleTableLeft, battleTableTop, battleTableRight, battleTableBottom};
  if (leftPress && tab == LobbyTab::Battles && (header.Contains(x, y) || (p.transformEdit && table.Contains(x, y)))) {
    for (int i = 0; i < 6; ++i) {
      if (std::abs(x - battleColumnDividers[i]) <= 0.01) {
        columnDragActive = true;
        columnDragIndex = i;
        dropdownOpen = false;
        return;
      }
    }
  }
  if (leftPress && p.transformEdit &&
      palvestrine::ViewRect{splitterHandleX1, splitterHandleY1, splitterHandleX2, splitterHandleY2}.Contains(x, y)) {
    splitterDragActive = true;
    dropdownOpen = false;
    return;
  }
  UpdateLinkCursor();
  const int rate = RateButtonUnderPointer();
  // Held repeat of the rate buttons (the press itself steps as a click below).
  if (const int repeat = heldRepeat.Update(leftHeld, leftPress, rate, p.now)) {
    StepRate(repeat);
    return;
  }
  if (!leftPress && !rightPress) return;
  const ViewHitRegion* hit = palvestrine::TopmostRegion(hitRegions, x, y);
  if (!hit) return;
  if (rightPress) {
    if (IsAction(*hit, ViewAction::SideMenu)) {
      commands.CycleLocalSide(false);
      dropdownOpen = false;
    }
    return;
  }
  // The region may go away with the action; act on a copy.
  const ViewHitRegion region = *hit;
  RunAction(region, p);
}

void PalvestrineView::StepRate(int action) { commands.StepFrameRate(action == +ViewAction::RateUp ? 1.0f : -1.0f); }

bool PalvestrineView::PreviewPointer(const ViewPointer& p) {
  palvestrine::MapPreviewCamera& camera = mapPreview.Camera();
  const bool previewActive = mapPreview.Viewer().IsLoaded();
  const palvestrine::PreviewRect rect{mapPreviewRect[0], mapPreviewRect[1], mapPreviewRect[2], mapPreviewRect[3]};
  const bool inPreview = previewActive && palvestrine::ViewRect{rect.x1, rect.y1, rect.x2, rect.y2}.Contains(p.x, p.y);
  const int width = std::max(palvestrine::view_draw::ScreenWidth(), 1);
  const int height = std::max(palvestrine::view_draw::ScreenHeight(), 1);
  const int px = static_cast<int>(std::lround(0.5 * width * p.x));
  const int py = static_cast<int>(std::lround(0.5 * height * p.y));
  if (p.Released(kLeft)) camera.orbiting = false;
  if (p.Released(kMiddle)) camera.panning = false;
  auto remember = [&] {
    camera.lastPointerX = px;
    camera.lastPointerY = py;
  };
  if (camera.orbiting && p.down[kLeft] && previewActive) {
    palvestrine::OrbitMapCamera(camera, px - camera.lastPointerX, py - camera.lastPointerY,
                                p.y <= (rect.y1 + rect.y2) / 2.0);
    remember();
    return true;
  }
  if (camera.panning && p.down[kMiddle] && previewActive) {
    palvestrine::PanMapCamera(camera, px - camera.lastPointerX, py - camera.lastPointerY, rect, height);
    remember();
    return true;
  }
  if (inPreview && (p.Pressed(kWheelUp) || p.Pressed(kWheelDown))) {
    palvestrine::ZoomMapCamera(camera, p.Pressed(kWheelUp) ? 1 : -1);
    return true;
  }
  if (inPreview && (p.Pressed(kLeft) || p.Pressed(kMiddle))) {
    camera.orbiting = p.Pressed(kLeft);
    camera.panning = !camera.orbiting;
    remember();
    dropdownOpen = false;
    return true;
  }
  return false;
}

void PalvestrineView::ToggleDropdown(const ViewHitRegion& region, int action) {
  dropdownOpen = !dropdownOpen || dropdownMenu != action;
  dropdownMenu = action;
  dropdownLeft = region.x1;
  dropdownTop = region.y1 + 0.002;
  if (action == +ViewAction::ColourMenu) {
    dropdownRight = region.x1 + 0.16;
  } else {
    const double width = action == +ViewAction::SideMenu ? 0.132 : 0.06;
    dropdownRight = std::max(region.x1 + width, region.x2);
  }
}

void PalvestrineView::RunAction(const ViewHitRegion& region, const ViewPointer& p) {
  const int arg = region.arg;
  switch (static_cast<ViewAction>(region.action)) {
    case ViewAction::SelectTab: commands.SetTab(arg); break;
    case ViewAction::Connect: commands.Connect(); break;
    case ViewAction::Login: commands.Login(); break;
    case ViewAction::Register: commands.Register(); break;
    case ViewAction::Logout: commands.Logout(); break;
    case ViewAction::ServerPreset: commands.ApplyServerPreset(arg); break;
    case ViewAction::ConfirmCode: commands.ConfirmAgreement(); break;
    case ViewAction::ScanLocal: commands.QueueLocalContentScan(); break;
    case ViewAction::SyncBattle: commands.SyncSelectedBattle(); break;
    case ViewAction::LeaveBattle: commands.LeaveBattle(); break;
    case ViewAction::Ready: commands.SetLocalBattleStatus(true, false); break;
    case ViewAction::Spectate: commands.SetLocalBattleStatus(false, true); break;
    case ViewAction::LaunchBattle: commands.LaunchBattle(); break;
    case ViewAction::StartBattle: commands.RequestSpadsStart(); break;
    case ViewAction::RejoinAsPlayer: commands.RequestGameReconnect(false); break;
    case ViewAction::RejoinAsSpectator: commands.RequestGameReconnect(true); break;
    case ViewAction::ClosePopup: commands.CloseModalPopup(); break;
    case ViewAction::ConfirmPopup: commands.ConfirmModalDialog(); break;
    case ViewAction::ToggleAutoLaunch: commands.ToggleAutoLaunchOnSpadsStart(); break;
    case ViewAction::ToggleUnreadyOnGameEnd: commands.ToggleUnreadyOnGameEnd(); break;
    case ViewAction::SelectBattleRow: {
      // Rows carry battle ids: a battle that closed or moved since the
      // drawing is never taken for the one now in its row.
      const bool second = palvestrine::IsSecondClick(lastBattleRowClick, lastBattleRowClickTime, arg, p.now);
      const bool listed = commands.SelectBattleById(arg);
      lastBattleRowClick = arg;
      lastBattleRowClickTime = p.now;
      if (second && listed) {
        lastBattleRowClick = -1;  // a third click starts a new pair
        commands.JoinSelectedBattle();
      }
      break;
    }
    case ViewAction::SendChat: commands.SendChatLine(); break;
    case ViewAction::SelectChatTarget: commands.SelectChatTarget(region.text); break;
    case ViewAction::ToggleChatList: chatListCollapsed = !chatListCollapsed; break;
    case ViewAction::FocusField:
      focused = true;
      commands.SetFocusField(static_cast<palvestrine::FocusField>(std::clamp(arg, 0, 10)));
      break;
    case ViewAction::OpenUrl: commands.RequestOpenLink(region.text); break;
    case ViewAction::TeamMenu:
    case ViewAction::AllyMenu:
      if (client.room.editAwaitingHost) {
        dropdownOpen = false;
      } else {
        ToggleDropdown(region, region.action);
      }
      break;
    case ViewAction::SideMenu:
    case ViewAction::ColourMenu: ToggleDropdown(region, region.action); break;
    case ViewAction::ChooseTeam:
      commands.SetLocalTeam(arg);
      dropdownOpen = false;
      break;
    case ViewAction::ChooseAlly:
      commands.SetLocalAlly(arg);
      dropdownOpen = false;
      break;
    case ViewAction::ChooseSide:
      commands.SetLocalSide(arg);
      dropdownOpen = false;
      break;
    case ViewAction::ChooseColour:
      if (arg >= 0 && arg < 16) commands.SetLocalColour(palvestrine::LobbyColourPalette[arg]);
      dropdownOpen = false;
      break;
    case ViewAction::PlayOrSpec: commands.SetSpectatorPreference(arg != 0); break;
    case ViewAction::JoinBattle: commands.JoinSelectedBattle(); break;
    case ViewAction::HostBattle: commands.HostBattle(); break;
    case ViewAction::ToggleReady:
      commands.SetLocalBattleStatus(!client.room.localReady, client.room.localSpectator);
      break;
    case ViewAction::ToggleSpectator:
      commands.SetLocalBattleStatus(client.room.localReady, !client.room.localSpectator);
      break;
    case ViewAction::RapidCleanup: commands.RequestRapidCleanup(); break;
    case ViewAction::RateDown:
    case ViewAction::RateUp: StepRate(region.action); break;
    case ViewAction::ToggleMissing:
      missingOnly = !missingOnly;
      downloadsListScroll.offset = 0;
      break;
    case ViewAction::CopySelection:
      CopySelection();
      copyMenuOpen = false;
      break;
    case ViewAction::CopyText:
      SDL_SetClipboardText(region.text.c_str());
      copyMenuOpen = false;
      break;
    case ViewAction::ToggleSynced: syncedOnly = !syncedOnly; break;
    case ViewAction::ToggleJoinable: joinableOnly = !joinableOnly; break;
    case ViewAction::CycleBattleSort: battleSortMode = (battleSortMode + 1) % 5; break;
    case ViewAction::RapidRepoPreset: commands.SetRapidRepoSource(arg == 1 ? "dovrak" : "springrts"); break;
    case ViewAction::RefreshMirrorIndex: commands.RefreshMapMirrorIndex(); break;
    case ViewAction::DownloadSelected: commands.DownloadSelectedMirrorMaps(); break;
    case ViewAction::DownloadBattleMap: commands.DownloadBattleMap(); break;
    case ViewAction::DownloadBattleEngine: commands.DownloadBattleEngine(); break;
    case ViewAction::FindBattleMap: commands.SearchBattleMap(); break;
    case ViewAction::UseEngine: commands.SetDefaultEngine(arg); break;
    case ViewAction::SelectMirrorRow: {
      // The row's archive name (region text) decides, not its position.
      const bool second = palvestrine::IsSecondClick(lastMirrorRowClick, lastMirrorRowClickTime, region.text, p.now);
      commands.SelectMirrorMapName(region.text, p.ctrl, p.shift);
      lastMirrorRowClick = region.text;
      lastMirrorRowClickTime = p.now;
      if (second && !p.ctrl && !p.shift) commands.DownloadSelectedMirrorMaps();
      break;
    }
    case ViewAction::VoteYes: commands.Vote(true); break;
    case ViewAction::VoteNo: commands.Vote(false); break;
    default:
      // A region without a command of its own (a label, a panel body).
      break;
  }
}
