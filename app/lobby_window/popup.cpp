// The modal popup's two actions: closing it, and its confirm button.
#include "app/lobby_window/palvestrine_window.h"

void PalvestrineWindow::CloseModalPopup() {
  popupOpen = false;
  // A confirmation closed with "No", Esc or Enter must not stay armed for
  // the next confirm button.
  popupConfirm = false;
  popupRapidCleanup = false;
  popupTitle.clear();
  popupText.clear();
}

void PalvestrineWindow::ConfirmModalDialog() {
  const bool rapidCleanup = popupRapidCleanup;
  popupOpen = false;
  popupConfirm = false;
  popupRapidCleanup = false;
  popupSync = false;
  popupTitle.clear();
  popupText.clear();
  if (rapidCleanup) RunRapidCleanup();
}
