#pragma once
// The view's own state, one group per page or part: the rectangles the last
// drawing laid out (read by the next pointer pass), scroll lists, hover and
// selection. It lives as long as the view: what the client shows checks
// itself against the lists it draws (their append counters, ids and
// revisions), so no group starts over at a logout or a new room.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/lobby_view/battle_list_order.h"
#include "app/lobby_view/chat_wrap_cache.h"
#include "app/lobby_view/display_texts.h"
#include "app/lobby_view/hit_regions.h"
#include "app/lobby_view/mirror_rows.h"
#include "app/lobby_view/text_layout.h"
#include "app/lobby_window/focus_field.h"
#include "lobby/mappreview/map_preview.h"

namespace palvestrine {

// One wrapped row of a battle-room chat message, as the room chat caches it.
struct RoomChatLine {
  // Of a message's first row only (a later row has none of them).
  std::string prefix;  // "[" time "] " author ": "
  std::string time;
  std::string author;  // cut to 16 bytes
  std::string text;    // the prefix and this row's part of the message
  std::string link;    // the whole URL when the row holds a piece of one
  // The row's part that is the URL's piece, in bytes; 0 when it is the whole
  // part. The last piece of a cut URL may be followed by other words.
  size_t linkBytes = 0;
  // A row after the message's first: indented, without time and author.
  bool continuation = false;
  bool fromFounder = false;
  bool system = false;
};
inline size_t RowHeldBytes(const RoomChatLine& row) {
  return sizeof row + row.prefix.size() + row.time.size() + row.author.size() + row.text.size() + row.link.size();
}

// The texts of a room chat row (ChatWrapCache keeps them in its blocks).
constexpr std::array<std::string RoomChatLine::*, 5> RowTexts(const RoomChatLine*) {
  return {&RoomChatLine::prefix, &RoomChatLine::time, &RoomChatLine::author, &RoomChatLine::text, &RoomChatLine::link};
}

// One texture of the faction or rank icon caches.
struct FactionIconEntry {
  unsigned texture = 0;  // GL texture name, 0 when none
  int width = 0;
  int height = 0;
  bool valid = false;
  // "file:<path>", "asset:<path>", "unitsync:<game>" or "generated".
  std::string source;
};

struct LoginPageState {
  // The server's terms.
  ViewScrollList agreement;
};

struct BattlesPageState {
  double columnFractions[7] = {0.045, 0.16, 0.22, 0.24, 0.145, 0.095, 0.095};
  double columnDividers[6] = {};
  ViewRect table;
  ViewRect header;
  bool columnDragActive = false;
  int columnDragIndex = -1;
  bool syncedOnly = false;
  bool joinableOnly = false;
  int sortMode = 0;
  // The table's rows scroll when the kept battles do not fit.
  ViewScrollList list;
  // The kept battles in their order, until the list or the rules change.
  BattleListOrder order;
  // The battle id of the last row clicked, for the double click.
  int lastRowClick = -1;
  double lastRowClickTime = 0.0;
};

struct RoomPageState {
  // The open team, ally, side or colour menu, below its button.
  ViewAction dropdownMenu = ViewAction::None;
  bool dropdownOpen = false;
  ViewRect dropdown;
  // The member part's share of the height, moved by the splitter.
  double splitFraction = 0.48;
  bool splitterDragActive = false;
  ViewRect splitterHandle;
  ViewRect splitterTrack;
  ViewScrollList chatScroll;
  ViewScrollList membersScroll;
  // The room chat's wrapped rows.
  ChatWrapCache<RoomChatLine> chatCache;
  // The rank tooltip asked for by the hovered rank icon of this frame.
  struct RankTooltip {
    bool shown = false;
    int rank = -1;
    double x = 0.0;
    double y = 0.0;
  } rankTooltip;
  // The battle the page showed last (id -1: none) and the room whose chat it
  // held; unset before the first drawing.
  struct ShownBattle {
    int id = -1;
    std::string founder;
    uint64_t chatRoom = 0;
    // The room the player is in, or a battle only selected: leaving a room
    // whose row stays selected is another battle shown.
    bool joined = false;
    bool operator==(const ShownBattle&) const = default;
  };
  std::optional<ShownBattle> shownBattle;
};

struct ChatPageState {
  bool listCollapsed = true;
  ViewScrollList messagesScroll;
  ViewScrollList channelsScroll;
  ViewScrollList usersScroll;
  // The message rows of the current chat target at the last width (only the
  // new messages wrapped when the list just grew).
  ChatWrapCache<WrappedChatLine> cache;
};

struct DownloadsPageState {
  ViewScrollList list;
  bool missingOnly = false;
  // The index, local flags, filtered rows and newest job.
  DownloadsPageData data;
  // The archive name of the last row clicked: a refreshed index may move it
  // to another row.
  std::string lastRowClick;
  double lastRowClickTime = 0.0;
};

struct SettingsPageState {
  // The page's rectangle (its top unused) and the running y while it draws.
  struct Rows {
    ViewRect area;
    double y = 0.0;
  } rows;
  // The pr-downloader the page shows.
  CachedText prDownloaderText;
};

// One wrapped row of a protocol log entry: a later row of an entry starts
// indented.
struct LogRow {
  std::string text;
  bool fromServer = false;
};
inline size_t RowHeldBytes(const LogRow& row) { return sizeof row + row.text.size(); }

constexpr std::array<std::string LogRow::*, 1> RowTexts(const LogRow*) { return {&LogRow::text}; }

struct LogPageState {
  // Scrolled in rows.
  ViewScrollList scroll;
  // The entries wrapped to the page's width (only new entries wrapped while
  // the log grows).
  ChatWrapCache<LogRow> rows;
};

// Text selection over the selectable rows of this frame, and the copy menu.
struct SelectionState {
  std::vector<SelectableLine> lines;
  bool selecting = false;
  bool copyMenuOpen = false;
  double copyMenuX = 0.0;
  double copyMenuY = 0.0;
  std::string copyMenuLink;
  // The selection's ends: row numbers of the list drawn (see ChatWrapCache)
  // and byte columns.
  int anchorLine = -1;
  int focusLine = -1;
  int anchorColumn = 0;
  int focusColumn = 0;
  // Whose rows the selectable lines of this frame are, and whose rows the
  // selection was made on: a page and its row numbering's generation.
  struct Rows {
    LobbyTab page = LobbyTab::Login;
    uint64_t generation = 0;
    bool operator==(const Rows&) const = default;
  };
  Rows drawnRows;
  Rows selectionRows;
};

// The frame-rate overlay's sample and its buttons' held repeat.
struct RateOverlayState {
  bool sampleValid = false;
  uint64_t sampleTicks = 0;
  uint64_t sampleFrames = 0;
  double shown = 0.0;
  // A new figure waits for the next frame (see DrawRateOverlay).
  bool hasPending = false;
  double pending = 0.0;
  HeldRepeat held;
};

// The modal popup as the last drawing showed it.
struct ModalPopupState {
  // The link confirmation showed the whole address.
  bool linkShownWhole = false;
  // Where the popup's own buttons begin among the frame's regions: only
  // they act while it is open, not the page's beneath it (but for its
  // "Cancel download", outside the popup's box).
  size_t firstRegion = 0;
  // The popup's box.
  ViewRect box;
};

// The selected battle's 3D map (side panel and room column).
struct MapPreviewState {
  // The map, its camera and its status text.
  MapPreview map;
  // Where the preview was last drawn; empty when it was not.
  ViewRect rect;
  bool hovered = false;
  // The drawing's state; the map keeps what it prepared.
  void Reset() {
    rect = {};
    hovered = false;
  }
};

// Faction icons by game and faction name key; rank icons by rank (-1 for any
// rank outside 0..7). Their textures are deleted by the view.
struct IconCaches {
  std::unordered_map<std::string, FactionIconEntry> faction;
  std::unordered_map<int, FactionIconEntry> rank;
  // The unitsync warning of the faction icons was logged.
  bool unitsyncWarningShown = false;
};

// With the layout dump asked for: what this frame drew, and what was written.
struct LayoutDumpState {
  // Each text drawn with its box (the text's width by its pixel height
  // around its vertical centre); a caption drawn smaller or cut to fit also
  // with the box and text it asked for.
  struct Text {
    ViewRect box;
    std::string text;
    ViewRect asked{};
    std::string whole;  // empty when drawn as asked
    // The program's own caption of a control, a column or a value (not a
    // text from outside): none of these is cut at a window size it allows.
    bool caption = false;
  };
  std::vector<Text> texts;
  // The named parts of this frame ("lobby", "page", "side", "rate", "menu"),
  // each text belonging to the smallest that holds its start.
  struct Area {
    std::string name;
    ViewRect rect;
  };
  std::vector<Area> areas;
  std::string lastRegions;
  std::string lastTexts;
  uint64_t serial = 0;
};

}  // namespace palvestrine
