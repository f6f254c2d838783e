#pragma once
// The lobby client: the settings, the server connection, the session model,
// the battle list, the downloads, the local content and the engine run, with
// the state groups that the server lines and the user's commands change. It
// knows nothing of windows, drawing or the application core, so everything
// it does runs headless.

#include <cstdint>
#include <deque>
#include <set>
#include <string>

#include "lobby/client/account.h"
#include "lobby/client/autohost_talk.h"
#include "lobby/client/battle_room.h"
#include "lobby/client/content_progress.h"
#include "lobby/content/content_records.h"
#include "lobby/content/content_scan_task.h"
#include "lobby/content/engine_launcher.h"
#include "lobby/content/start_script.h"
#include "lobby/downloads/content_sync_check.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/session/chat_message.h"
#include "lobby/session/lobby_connection.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/settings.h"
#include "platform/child_process.h"

namespace palvestrine {

class LobbyClient {
 public:
  Settings settings;
  LobbyConnection connection;
  LobbyState lobbyState;
  BattleListModel battleList;
  // The last local content scan, and the check of battles against it.
  LocalContentDatabase localContent;
  // Grows with every local content database taken over.
  uint64_t localContentRevision = 0;
  ContentSyncChecker syncChecker;
  // Downloads run one at a time on its worker; destroyed (joined) after the
  // members declared below it.
  DownloadManager downloads;
  LocalContentScanTask scanTask;
  // Another scan was asked for while one ran.
  bool scanFollowUp = false;
  StartScriptWriter scriptWriter;
  EngineLauncher engineLauncher;
  // The engine launched last, tracked by the process id of its spawn; one
  // at a time. enginePid is -1 while none is tracked.
  platform::ChildProcess engineProcess;
  int enginePid = -1;

  // The state groups, each with the one function that clears it.
  BattleRoom room;
  Account account;
  AutohostTalk autohost;
  ContentProgress progress;

  // The newest chat lines of every channel, the room and the private
  // conversations, in arrival order (the newest kHistoryLines).
  std::deque<ChatMessage> chatMessages;
  // The last ring notification (0 none): at most one in any 2 seconds.
  double lastRingTime = 0.0;
  // The download manager's last message.
  std::string mirrorStatusText;
  // The maps the next mirror download takes: archive names of the map index;
  // the last and the anchor row's names.
  std::set<std::string> mirrorSelection;
  std::string mirrorLastName;
  std::string mirrorAnchorName;
};

}  // namespace palvestrine
