// The view's pointer pass: drags, popup gating, the copy menu, selection,
// links, the wheel, held repeat and the click actions, always on the regions
// of the previous drawing.
#include <SDL2/SDL_clipboard.h>
#include <SDL2/SDL_keyboard.h>

#include <algorithm>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/lobby_actions.h"
#include "framework/windows/ostrel.h"
#include "lobby/client/lobby_client.h"

using palvestrine::LobbyTab;
using palvestrine::ViewAction;
using palvestrine::ViewHitRegion;
using palvestrine::ViewPointer;
using palvestrine::ViewScrollList;

namespace {

// Indices into the pointer's button arrays. A wheel notch comes in as a press of button 3 or 4, so
// the pass asks Pressed about it just as it does about a click.
constexpr int kLeft = 0;
constexpr int kMiddle = 1;
constexpr int kRight = 2;
constexpr int kWheelUp = 3;
constexpr int kWheelDown = 4;

// Ties a scroll list to the page it belongs to and to its scroll behaviour. The list is reached
// through a function of the view rather than a pointer, which lets the table be a compile-time
// constant.
struct ListSlot {
  ViewScrollList& (*list)(PalvestrineView& view);
  LobbyTab tab;
  bool bottomAnchored;
  // What Wheel gets for a notch up; a notch down gets the negative. In the table, bottom-anchored
  // lists have a positive step and the others a negative one, so the sign must follow
  // bottomAnchored when a list is added.
  int wheelUpStep;
};

// The lists in the order the thumb drags are checked.
constexpr ListSlot kLists[] = {
    {[](PalvestrineView& v) -> ViewScrollList& { return v.roomPage.ChatScroll(); }, LobbyTab::Room, true, 3},
    {[](PalvestrineView& v) -> ViewScrollList& { return v.roomPage.MembersScroll(); }, LobbyTab::Room, false, -3},
    {[](PalvestrineView& v) -> ViewScrollList& { return v.chatPage.State().channelsScroll; }, LobbyTab::Chat, false,
     -4},
    {[](PalvestrineView& v) -> ViewScrollList& { return v.chatPage.State().usersScroll; }, LobbyTab::Chat, false, -3},
    {[](PalvestrineView& v) -> ViewScrollList& { return v.logPage.Scroll(); }, LobbyTab::Log, true, 3},
    {[](PalvestrineView& v) -> ViewScrollList& { return v.chatPage.State().messagesScroll; }, LobbyTab::Chat, true, 3},
    {[](PalvestrineView& v) -> ViewScrollList& { return v.downloadsPage.List(); }, LobbyTab::Downloads, false, -5},
    {[](PalvestrineView& v) -> ViewScrollList& { return v.battleListPage.List(); }, LobbyTab::Battles, false, -3},
    {[](PalvestrineView& v) -> ViewScrollList& { return v.loginPage.Agreement(); }, LobbyTab::Login, false, -3},
};

// Finds the row by the list's address, not its contents, so the table's accessors must return the
// very object the caller points at. A list that is not in the table gets the first row, and with
// it the room chat's step of 3.
const ListSlot& Slot(PalvestrineView& view, const ViewScrollList* list) {
  for (const ListSlot& slot : kLists) {
    if (&slot.list(view) == list) return slot;
  }
  return kLists[0];
}

bool IsAction(const ViewHitRegion& region, ViewAction a) { return region.action == a; }

}  // namespace

// Turns the frame's raw mouse state into a ViewPointer and hands it on. BeginFrame must come
// first, because everything below reads the frame_ it fills.
void PalvestrineView::MouseProcessing() {
  BeginFrame();
  const palvestrine::LobbyFrame& frame = frame_;
  if (!frame.hasPointer) return;
  ViewPointer pointer;
  pointer.x = frame.pointerX;
  pointer.y = frame.pointerY;
  // All five slots are copied, the two wheel ones included, each with its previous state, since a
  // press is told from a held button by comparing the two.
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
  if (frame.manager && HitTest(pointer.x, pointer.y)) frame.manager->ConsumeInput();
  ProcessPointer(pointer);
}

// The steps run in order of priority, and the first that takes the pointer ends the pass: the map
// box, a drag going on, the popup, text, the wheel, a new drag, the rate repeat, then the click.
// With the pointer outside the view nothing changes, lastPointer and drag flags included.
void PalvestrineView::ProcessPointer(const ViewPointer& p) {
  if (!HitTest(p.x, p.y)) return;
  // Stored before any step runs, because RateButtonUnderPointer and UpdateLinkCursor look at
  // lastPointer and not at p.
  lastPointer.x = p.x;
  lastPointer.y = p.y;
  if (p.Pressed(kLeft) || p.Pressed(kMiddle) || p.Pressed(kRight)) commands.window.PointerPressed();
  const palvestrine::ViewMapBox::PointerUse previewUse = mapBox.Pointer(p);
  if (previewUse == palvestrine::ViewMapBox::PointerUse::kPressed) roomPage.CloseDropdown();
  if (previewUse != palvestrine::ViewMapBox::PointerUse::kNone || ContinueDrag(p)) return;
  // While the popup is open only its own buttons act.
  if (windowShown.popupOpen) {
    // Every pass ends here while the popup is open, press or not, so text, wheel and hover beneath
    // it stay still. A drag already going on is served earlier and can still finish.
    if (p.Pressed(kLeft)) PopupPress(p);
    return;
  }
  if (TextPointer(p) || WheelPointer(p) || StartDrag(p)) return;
  // The result is ignored on purpose: showing the hand does not take the pointer, and the click
  // below must still run.
  UpdateLinkCursor();
  const ViewAction rateButton = RateButtonUnderPointer();
  const bool leftPress = p.Pressed(kLeft);
  const bool rightPress = p.Pressed(kRight);
  // Held repeat of the rate buttons (the press itself steps as a click below).
  if (const ViewAction repeat = rate.held.Update(p.down[kLeft], leftPress, rateButton, p.now);
      repeat != ViewAction::None) {
    StepRate(repeat);
    return;
  }
  if (!leftPress && !rightPress) return;
  const ViewHitRegion* hit = palvestrine::TopmostRegion(hitRegions, p.x, p.y);
  if (!hit) return;
  // When both buttons go down in the same pass, the right one wins and the region's own action is
  // not run.
  if (rightPress) {
    roomPage.RightPress(*hit);
    return;
  }
  // The region may go away with the action; act on a copy.
  const ViewHitRegion region = *hit;
  RunAction(region, p);
}

// Gives the pointer to whichever drag is under way: the battle list's column, then the room's
// splitter, then a scroll thumb.
bool PalvestrineView::ContinueDrag(const ViewPointer& p) {
  const bool leftHeld = p.down[kLeft];
  const LobbyTab tab = windowShown.page;
  // Column drag on the battle list.
  if (battleListPage.ContinueColumnDrag(p, tab == LobbyTab::Battles)) return true;
  if (roomPage.ContinueSplitterDrag(p)) return true;
  // Thumb drags.
  for (const ListSlot& slot : kLists) {
    ViewScrollList& list = slot.list(*this);
    if (!list.dragging) continue;
    // A thumb drag lasts only while the button is held, its page is shown and the list still has
    // something to scroll. If the player leaves the Room page in the middle of dragging the chat,
    // the flag is dropped and the remaining lists are still checked.
    if (leftHeld && tab == slot.tab && list.maxOffset > 0) {
      list.DragTo(p.y, slot.bottomAnchored);
      return true;
    }
    list.dragging = false;
  }
  return false;
}

void PalvestrineView::PopupPress(const ViewPointer& p) {
  // Regions from this address on belong to the popup. The min keeps the pointer within the vector:
  // a firstRegion of 40 with 30 regions recorded gives the end, so no region counts as the
  // popup's.
  const ViewHitRegion* popupRegions = hitRegions.data() + std::min(popup.firstRegion, hitRegions.size());
  // Beside the popup, the page's "Cancel download" still ends the download
  // (the sync popup is about that very download); nothing else beneath acts.
  const bool besidePopup = !popup.box.Contains(p.x, p.y);
  const Action& cancel = commands.actions.cancelDownload;
  const Action& confirm = commands.actions.confirmPopup;
  // The filter tells popup regions from page regions by comparing addresses, which works only
  // because they are elements of one vector in the order they were recorded.
  const ViewHitRegion* hit = palvestrine::TopmostRegion(hitRegions, p.x, p.y, [&](const ViewHitRegion& r) {
    if (r.action == cancel) return &r >= popupRegions || besidePopup;
    return &r >= popupRegions && (IsAction(r, ViewAction::ClosePopup) || r.action == confirm);
  });
  if (hit && IsAction(*hit, ViewAction::ClosePopup)) commands.window.CloseModalPopup();
  if (hit && hit->action == confirm) confirm.Activate();
  if (hit && hit->action == cancel) cancel.Activate();
}

// Handles the copy menu, a selection in progress, and presses on links or text, in that order.
// Returning false lets the same press go on to the wheel, the drags and the click.
bool PalvestrineView::TextPointer(const ViewPointer& p) {
  const double x = p.x;
  const double y = p.y;
  const bool leftPress = p.Pressed(kLeft);
  const LobbyTab tab = windowShown.page;
  // Only the room chat and the chat messages have selectable text; on other pages this is null and
  // inText is false.
  const ViewScrollList* textList = tab == LobbyTab::Room   ? &roomPage.ChatScroll()
                                   : tab == LobbyTab::Chat ? &chatPage.State().messagesScroll
                                                           : nullptr;
  const bool inText = textList && textList->InWheelArea(x, y);

  if (leftPress && selection.State().copyMenuOpen) {
    const ViewHitRegion* item = palvestrine::TopmostRegion(hitRegions, x, y, [](const ViewHitRegion& r) {
      return IsAction(r, ViewAction::CopySelection) || IsAction(r, ViewAction::CopyText);
    });
    // Closed whether or not an item was hit. A press beside the menu is not used up: it carries on
    // below and may open a link or begin a new selection.
    selection.State().copyMenuOpen = false;
    if (item) {
      if (IsAction(*item, ViewAction::CopyText)) {
        SDL_SetClipboardText(item->text.c_str());
      } else {
        CopySelection();
      }
      return true;
    }
  }
  if (selection.State().selecting) {
    if (p.down[kLeft]) {
      const int line = selection.LineAt(x, y);
      // Between rows the selection stays as it was. A column left of the text is raised to 0, so
      // -1 selects from the row's first column.
      if (line >= 0) selection.ExtendSelection(line, std::max(selection.ColumnAt(line, x), 0));
      return true;
    }
    // The button was released, so the sweep ends, but the pass goes on and a right press in the
    // same pass can still open the menu.
    selection.State().selecting = false;
  }
  const ViewHitRegion* link = palvestrine::TopmostRegion(
      hitRegions, x, y, [](const ViewHitRegion& r) { return IsAction(r, ViewAction::OpenUrl); });
  if (p.Pressed(kRight)) {
    const int line = selection.LineAt(x, y);
    if (link || (inText && line >= 0)) {
      // A right press inside the present selection keeps it, so the menu copies what was already
      // marked. Elsewhere, or with no anchor yet, the selection starts again at the pressed row.
      if (line >= 0 && (selection.State().anchorLine < 0 || !selection.IsLineSelected(line)))
        selection.BeginSelection(line, selection.ColumnAt(line, x));
      selection.State().selecting = false;
      selection.State().copyMenuOpen = true;
      selection.State().copyMenuX = x;
      selection.State().copyMenuY = y;
      // Emptied when no link was pressed, so the menu does not keep an earlier link.
      selection.State().copyMenuLink = link ? link->text : std::string();
      return true;
    }
    selection.State().copyMenuOpen = false;
  }
  if (leftPress) {
    if (link) {
      // Opened only after the popup showed the whole address and the user said Yes.
      commands.window.RequestOpenLink(link->text);
      selection.State().copyMenuOpen = false;
      return true;
    }
    if (inText) {
      const int line = selection.LineAt(x, y);
      if (line >= 0) {
        selection.BeginSelection(line, selection.ColumnAt(line, x));
        return true;
      }
      // A press in the text area but on no row drops the selection, and the press is left for the
      // later steps.
      selection.ClearSelection();
    }
  }
  return false;
}

bool PalvestrineView::WheelPointer(const ViewPointer& p) {
  if (!p.Pressed(kWheelUp) && !p.Pressed(kWheelDown)) return false;
  const double x = p.x;
  const double y = p.y;
  const LobbyTab tab = windowShown.page;
  // The wheel scrolls the list under the pointer.
  ViewScrollList* target = nullptr;
  // Log and Downloads scroll wherever the pointer is, while Battles and Login may return null,
  // which leaves the notch untaken.
  if (tab == LobbyTab::Chat) {
    target = &chatPage.WheelTarget(x, y);
  } else if (tab == LobbyTab::Log) {
    target = &logPage.Scroll();
  } else if (tab == LobbyTab::Downloads) {
    target = &downloadsPage.List();
  } else if (tab == LobbyTab::Battles) {
    target = battleListPage.WheelTarget(x, y);
  } else if (tab == LobbyTab::Login) {
    target = loginPage.WheelTarget(x, y);
  } else if (tab == LobbyTab::Room) {
    target = &roomPage.WheelTarget(x, y);
  }
  if (!target) return false;
  const int up = Slot(*this, target).wheelUpStep;
  // On the battle list, whose step is -3, a notch up passes -3 and a notch down 3; on the log it
  // is the other way round.
  target->Wheel(p.Pressed(kWheelUp) ? up : -up);
  roomPage.CloseDropdown();
  return true;
}

bool PalvestrineView::StartDrag(const ViewPointer& p) {
  if (!p.Pressed(kLeft)) return false;
  const double x = p.x;
  const double y = p.y;
  const LobbyTab tab = windowShown.page;
  // A press on a scroll track.
  for (const ListSlot& slot : kLists) {
    ViewScrollList& list = slot.list(*this);
    // A list with maxOffset 0 has nothing to scroll, so a press on its track falls through to
    // whatever else is there.
    if (tab != slot.tab || list.maxOffset <= 0 || !list.OnTrack(x, y)) continue;
    list.PressTrack(y, slot.bottomAnchored);
    roomPage.CloseDropdown();
    return true;
  }
  // Column boundaries, and the splitter in layout edit mode.
  if (tab == LobbyTab::Battles && battleListPage.StartColumnDrag(p)) {
    roomPage.CloseDropdown();
    return true;
  }
  return roomPage.StartSplitterDrag(p);
}

// Anything but RateUp steps the cap by -1, so callers must pass one of the two rate actions.
void PalvestrineView::StepRate(ViewAction action) {
  commands.window.StepFrameRate(action == ViewAction::RateUp ? 1.0f : -1.0f);
}

// A clicked region's action: the player's through the action it holds, the
// view's own in one switch (an action that is not handled here does not
// compile).
void PalvestrineView::RunAction(const ViewHitRegion& region, const ViewPointer& p) {
  const int arg = region.arg;
  if (const Action* action = region.action.player) {
    // A row's press selects its battle or map, and a second one acts on it.
    if (battleListPage.PressRow(region, p) || downloadsPage.PressRow(region, p)) return;
    // A choice from the room's open menu closes the menu.
    const bool fromMenu = action == roomPage.MenuAction();
    action->Activate(arg, region.text);
    if (fromMenu) roomPage.CloseDropdown();
    return;
  }
  switch (region.action.view) {
    case ViewAction::None: break;  // a label, a panel body
    case ViewAction::SelectTab: commands.window.ShowPage(palvestrine::TabAt(arg)); break;
    case ViewAction::ClosePopup: commands.window.CloseModalPopup(); break;
    case ViewAction::SelectChatTarget: commands.window.SelectChatTarget(region.text); break;
    case ViewAction::OpenUrl: commands.window.RequestOpenLink(region.text); break;
    case ViewAction::TeamMenu:
    case ViewAction::AllyMenu:
    case ViewAction::SideMenu:
    case ViewAction::ColourMenu: roomPage.Press(region); break;
    case ViewAction::ToggleSynced:
    case ViewAction::ToggleJoinable:
    case ViewAction::CycleBattleSort: battleListPage.Press(region, p); break;
    case ViewAction::ToggleChatList: chatPage.Press(region); break;
    case ViewAction::ToggleMissing: downloadsPage.Press(region, p); break;
    case ViewAction::FocusField:
      focused = true;
      // The argument is clamped before the cast, so 12 becomes 10 and -1 becomes 0.
      commands.window.SetFocusField(static_cast<palvestrine::FocusField>(std::clamp(arg, 0, 10)));
      break;
    case ViewAction::RateDown:
    case ViewAction::RateUp: StepRate(region.action.view); break;
    case ViewAction::CopySelection:
      // The selection is copied before the menu closes, the same outcome as a press on the item in
      // TextPointer.
      CopySelection();
      selection.State().copyMenuOpen = false;
      break;
    case ViewAction::CopyText:
      SDL_SetClipboardText(region.text.c_str());
      selection.State().copyMenuOpen = false;
      break;
  }
}

// The hand cursor over a link.
bool PalvestrineView::UpdateLinkCursor() {
  if (!palvestrine::view_draw::Frame().hasPointer || !palvestrine::view_draw::Frame().manager || windowShown.popupOpen)
    return false;
  // Only link regions are considered, so a link counts even when a region of another kind lies
  // above it.
  if (!palvestrine::TopmostRegion(hitRegions, lastPointer.x, lastPointer.y, [](const palvestrine::ViewHitRegion& r) {
        return r.action == ViewAction::OpenUrl;
      })) {
    return false;
  }
  palvestrine::view_draw::ClaimHandCursor();
  return true;
}
