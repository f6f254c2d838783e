// The modal popup's two actions: closing it, and its confirm button.
#include "app/lobby_window/palvestrine_window.h"

void PalvestrineWindow::ResetPopup() {
  popupOpen = false;
  popupConfirm = false;
  popupRapidCleanup = false;
  popupUnverifiedEngine = false;
  popupSync = false;
  popupSyncSucceeded = false;
  popupLink.clear();
  popupTitle.clear();
  popupText.clear();
}

void PalvestrineWindow::OpenPopup(const std::string& heading, const std::string& body, bool confirm,
                                  bool rapidCleanup) {
  ResetPopup();
  popupOpen = true;
  popupConfirm = confirm;
  popupRapidCleanup = rapidCleanup;
  popupTitle = heading;
  popupText = body;
}

// A confirmation closed with "No", Esc or Enter must not stay armed for the
// next confirm button.
void PalvestrineWindow::CloseModalPopup() { ResetPopup(); }

void PalvestrineWindow::ConfirmModalDialog() {
  const bool rapidCleanup = popupRapidCleanup;
  const bool unverifiedEngine = popupUnverifiedEngine;
  const std::string link = popupLink;
  ResetPopup();
  if (rapidCleanup) RunRapidCleanup();
  if (unverifiedEngine) Run([&] { client.contentDownloads.InstallUnverifiedEngine(); });
  if (!link.empty()) OpenConfirmedLink(link);
}
