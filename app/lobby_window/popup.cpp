// The modal popup's two actions: closing it, and its confirm button.
#include "app/lobby_window/palvestrine_window.h"

// A confirmation closed with "No", Esc or Enter must not stay armed for the
// next confirm button.
void PalvestrineWindow::CloseModalPopup() {
  popupOpen = false;
  popupConfirm = false;
  popupRapidCleanup = false;
  popupUnverifiedEngine = false;
  popupSync = false;
  popupSyncEnd = palvestrine::Idle;
  popupSucceeded = false;
  popupLink.clear();
  popupTitle.clear();
  popupText.clear();
}

void PalvestrineWindow::OpenPopup(const std::string& heading, const std::string& body, bool confirm,
                                  bool rapidCleanup) {
  CloseModalPopup();
  popupOpen = true;
  popupConfirm = confirm;
  popupRapidCleanup = rapidCleanup;
  popupTitle = heading;
  popupText = body;
}

void PalvestrineWindow::ConfirmModalDialog() {
  const bool rapidCleanup = popupRapidCleanup;
  const bool unverifiedEngine = popupUnverifiedEngine;
  const std::string link = popupLink;
  CloseModalPopup();
  if (rapidCleanup) RunRapidCleanup();
  if (unverifiedEngine) Run([&] { client.contentDownloads.InstallUnverifiedEngine(); });
  if (!link.empty()) OpenConfirmedLink(link);
}
