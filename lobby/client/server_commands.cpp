/*
 * Describes in one constant table the server commands this client knows: what each line looks
 * like, which part of the client it concerns, what it does, what it may add to, what it costs and
 * what the player sees. The table is built once, at the first call, and shared by everyone who
 * asks. ServerCommands hands out the whole of it, and FindServerCommand reaches a single row
 * through a hash index that points into it. Nothing here parses a line or enforces a bound; the
 * rows are data and text, so they must be kept in step with the handling they describe.
 */
#include "lobby/client/server_commands.h"

#include <unordered_map>

namespace palvestrine {

namespace {

using C = ServerLineConcern;

// What every chat line adds to: the history it goes to.
constexpr const char* kChatHistory =
    "the history of its conversation: kHistoryLines lines and kHistoryBytes, each text cut to kChatLineBytes; "
    "all histories together kChatBytes";
// Differs from the chat history in naming a bound on the conversations themselves, because a
// private line can come from someone the player has not talked to and open a new one. Only the two
// rows for private lines from others use it. Bounds are written by the name of their constant, so
// a changed value needs no edit here, while a renamed constant does.
constexpr const char* kPrivateHistory =
    "the private conversations: kMaxPrivateConversations; the history of each: kHistoryLines lines and "
    "kHistoryBytes, each text cut to kChatLineBytes; all histories together kChatBytes";
// Why a line costs what the one before it cost.
constexpr const char* kFoundByName = "found by name in a hash index; nothing is walked per line";
// Goes in the cost column, also for rows that do act, such as a refused login or a greeting. Like
// the other shared texts it is a compile-time constant, so it is ready even when the table is
// built while other globals are still being set up.
constexpr const char* kNothingKept = "nothing is kept, so nothing grows";
// What a line that is only logged adds to and shows.
constexpr const char* kLogOnly = "none: the line is only in the protocol log (kHistoryLines, kHistoryBytes)";
// Used by exactly the rows whose concern is Logged, together with the log-only and nothing-kept
// texts. A row that moves from Logged to another concern needs all three columns rewritten, not
// just the concern.
constexpr const char* kLogShown = "the line on the Log page";

// The rows, made at the first call (the floods register from them while
// the program starts).
const std::vector<ServerCommand>& Rows() {
  // The columns are, in order: command word, concern, model of the arguments, meaning, what it
  // adds to, cost, and what the player sees. An empty model stands for a line without arguments.
  // The last five are all plain text, so two swapped columns still compile. Neighbouring string
  // literals are joined into one, which long texts here rely on; a comma forgotten between two
  // columns would merge them in the same way. An older word for a command, such as ADDOPENBATTLE,
  // needs its own row, because rows are found by the exact word.
  static const std::vector<ServerCommand> rows = {
      // --- the greeting, the login, the registration and the agreement ---------------------
      {"TASSERVER", C::Account, "0.38 * <n> 0",
       "the server's greeting: the queued login or registration is sent, once the connection is trusted", "none",
       kNothingKept, "the Login page's status line"},
      {"ACCEPTED", C::Account, "<name>",
       "the login is accepted; a login as another account forgets the first one's chat and room; while "
       "logged in only logged",
       "the own name (kMaxNameBytes)", "a login clears what the last one kept", "the Battles page, logged in"},
      {"DENIED", C::Account, "<text>", "the login is refused, with its reason; while logged in only logged",
       "the status line's text, cut", kNothingKept, "the reason on the Login page's status line"},
      {"AGREEMENT", C::Account, "<text>", "a line of the agreement to accept",
       "the agreement's lines: kMaxAgreementLines and kMaxAgreementBytes", "appended at the end",
       "the agreement, shown at AGREEMENTEND"},
      {"AGREEMENTEND", C::Account, "", "the agreement is whole: it is shown to accept", "none",
       "the kept agreement is shown once", "the agreement's dialog"},
      {"REGISTRATIONACCEPTED", C::Account, "", "the registration is accepted; the login follows", "none", kNothingKept,
       "the Login page's status line"},
      {"REGISTRATIONDENIED", C::Account, "<text>", "the registration is refused, with its reason",
       "the status line's text, cut", kNothingKept, "the reason on the Login page's status line"},
      {"FAILED", C::Account, "<text>", "a command refused: a line the player sent that the server refused is answered",
       "drops one unanswered line (kUnansweredLines)", "the oldest unanswered line is dropped",
       "the refusal where the player typed"},
      {"SERVERMSG", C::Account, "<text>", "a message of the server's staff or software",
       "none: the Log page's line; at most Announcements::kShown notifications in any ten seconds",
       "its notification is cut short; past the bound only logged", "a notification with the message"},
      // --- users ------------------------------------------------------------------------
      {"ADDUSER", C::Client, "<name> <word> 0 <n> <word>", "lists a user online",
       "the users: kMaxUsers, names of kMaxNameBytes, info cut to kMaxUserInfoBytes", kFoundByName,
       "the user in the lists"},
      {"USERINFO", C::Client, "<name> <n> <n> <n>", "a user's rank, asked for at the login",
       "none (a listed user's rank)", kFoundByName, "the user's rank"},
      {"REMOVEUSER", C::Client, "<name>", "a user went offline", "none (removes)", kFoundByName,
       "the user gone from the lists"},
      {"CLIENTSTATUS", C::Client, "<name> <n>", "a user's status (in game, away, rank); a user not announced is listed",
       "the users: kMaxUsers, names of kMaxNameBytes", kFoundByName, "the user's status"},
      // --- channels and chat ----------------------------------------------------------------
      {"JOIN", C::Chat, "<name>", "the player is in a channel",
       "the channels: kMaxJoinedChannels beside kMaxChannels, names of kMaxNameBytes", kFoundByName,
       "the channel in the chat list"},
      {"CHANNEL", C::Chat, "<name> <n> <text>", "a channel of the server's list",
       "the channels: kMaxChannels, names of kMaxNameBytes", kFoundByName, "the channel in the chat list"},
      {"CHANNELS", C::Chat, "<name> <name>", "channels of the server's list",
       "the channels: kMaxChannels, names of kMaxNameBytes", kFoundByName, "the channels in the chat list"},
      {"ENDOFCHANNELS", C::Logged, "",
       "the end of the channel list: each CHANNEL line is taken as it comes, so the end changes nothing", kLogOnly,
       kNothingKept, kLogShown},
      {"JOINFAILED", C::Chat, "<name> <text>", "a join refused, with its reason", "none (drops the asked join)",
       kFoundByName, "the refusal in the chat"},
      {"CLIENTS", C::Chat, "<name> <name> <name>", "a channel's members, the first line replacing the list",
       "the channel's members: kMaxChannelMembers, all channels' kMaxChannelMemberships", kFoundByName,
       "the channel's member list"},
      {"JOINED", C::Chat, "<name> <name>", "a user joined a channel",
       "the channel's members: kMaxChannelMembers, all channels' kMaxChannelMemberships", kFoundByName,
       "the member in the channel's list"},
      {"LEFT", C::Chat, "<name> <name> <text>", "a user left a channel", "none (removes)", kFoundByName,
       "the member gone from the channel's list"},
      {"SAID", C::Chat, "main <name> <text>", "a line to a channel", kChatHistory,
       "appended; the oldest lines go past the bounds", "the line in the channel"},
      {"SAIDEX", C::Chat, "main <name> <text>", "an action line to a channel", kChatHistory,
       "appended; the oldest lines go past the bounds", "the line in the channel"},
      {"SAIDPRIVATE", C::Chat, "<name> <text>", "a private line to the player", kPrivateHistory,
       "appended; the oldest unopened conversations go a quarter at a time", "the line in its conversation, a chime"},
      {"SAIDPRIVATEEX", C::Chat, "<name> <text>", "a private action line to the player", kPrivateHistory,
       "appended; the oldest unopened conversations go a quarter at a time", "the line in its conversation, a chime"},
      {"SAYPRIVATE", C::Chat, "<name> <text>",
       "the server's echo of the player's own private line, which the conversation already holds: it answers the line",
       "none (drops answered lines from kUnansweredLines)", "the answered lines are dropped", "nothing more"},
      {"SAYPRIVATEEX", C::Logged, "<name> <text>",
       "the server's echo of the player's own private action line, which the conversation already holds", kLogOnly,
       kNothingKept, kLogShown},
      {"FORCELEAVECHANNEL", C::Chat, "<name> <name> <text>",
       "a moderator removed the player from a channel: it stays left (no line, no join, no rejoin) until /join",
       "the channel's history: one line said (kHistoryLines, kHistoryBytes)", kFoundByName,
       "who removed the player and why, in the channel; a notification when it is not on screen"},
      {"RING", C::Chat, "<name>", "a user rings the player", "none", "one ring in two seconds is heard",
       "a chime and a notification"},
      {"CHANNELTOPIC", C::Logged, "<name> <name> <n> <text>", "channel topics are not shown by this client", kLogOnly,
       kNothingKept, kLogShown},
      {"CHANNELMESSAGE", C::Chat, "<name> <text>",
       "the server's note to a channel; \"You are muted\" refuses the player's oldest unanswered line there (the "
       "room's channel: the room's)",
       kChatHistory, "appended; the oldest lines go past the bounds",
       "the note in the channel; a refused line back in its field"},
      {"BROADCAST", C::Account, "<text>", "the server's broadcast to every user",
       "none: the Log page's line; at most Announcements::kShown notifications in any ten seconds",
       "its notification is cut short; past the bound only logged", "a notification with the broadcast"},
      {"SERVERMSGBOX", C::Account, "<text>", "the server's message box (a text, then after a tab an address)",
       "none: the Log page's line; at most Announcements::kShown notifications in any ten seconds",
       "its notification is cut short; past the bound only logged", "a notification with the message and address"},
      {"MOTD", C::Logged, "<text>", "the message of the day is not shown by this client", kLogOnly, kNothingKept,
       kLogShown},
      // --- battles --------------------------------------------------------------------------
      {"BATTLEOPENED", C::Client, "<n> 0 0 <name> <name> 8452 16 0 0 <n> <title>\t<title>\t<title>\t<title>\t<title>",
       "lists an announced battle; a lost room is joined again when it comes back",
       "the battles: kMaxBattles, names of kMaxNameBytes, texts of kMaxBattleTextBytes", kFoundByName,
       "the battle in the Battles page's list"},
      {"ADDOPENBATTLE", C::Client, "<n> 0 0 <name> <name> 8452 16 0 0 <n> <title>\t<title>\t<title>\t<title>\t<title>",
       "an older server's word for BATTLEOPENED",
       "the battles: kMaxBattles, names of kMaxNameBytes, texts of "
       "kMaxBattleTextBytes",
       kFoundByName, "the battle in the Battles page's list"},
      {"BATTLECLOSED", C::Listing, "<n>", "a battle closed", "none (removes)", kFoundByName,
       "the battle gone from the list; the room left when it was the player's"},
      {"REMOVEOPENBATTLE", C::Listing, "<n>", "an older server's word for BATTLECLOSED", "none (removes)", kFoundByName,
       "the battle gone from the list"},
      {"UPDATEBATTLEINFO", C::Listing, "<room> <n> 0 <n> <title>", "a battle's spectators, lock and map",
       "none (a listed battle's fields; the map of kMaxBattleTextBytes)", kFoundByName,
       "the battle's row and the room's map"},
      // --- the room ---------------------------------------------------------------------------
      {"JOINBATTLE", C::Room, "<room> <name> <name>", "the player is in a room",
       "the remembered rooms: kRememberedRooms", "the room replaces the last one", "the Room page"},
      {"JOINBATTLEFAILED", C::Room, "<text>", "a join of a room refused, with its reason", "none", kNothingKept,
       "a notification with the reason"},
      {"OPENBATTLE", C::Room, "<n>", "the player's own battle is open", "none", kNothingKept, "the Room page"},
      {"OPENBATTLEFAILED", C::Room, "<text>", "the player's battle refused, with its reason", "none", kNothingKept,
       "a notification with the reason"},
      {"JOINEDBATTLE", C::Room, "<room> <name> <name>",
       "a user joined a battle; of another battle than the player's room, only a listed user in a listed battle "
       "(the rest is only logged); the player's own line with a script password saves it, at most kPasswordSaves "
       "times in kPasswordSaveSeconds",
       "who is in which battle: kMaxUsers; the room's members: kMaxRoomMembers", kFoundByName,
       "the member in the room"},
      {"LEFTBATTLE", C::Room, "<room> <name>", "a user left a battle", "none (removes)", kFoundByName,
       "the member gone from the room"},
      {"CLIENTBATTLESTATUS", C::Room, "<name> <n> <n>", "a room member's side, team, ready and colour",
       "the statuses known: kMaxUsers", kFoundByName, "the member's row in the room"},
      {"REQUESTBATTLESTATUS", C::Room, "",
       "the server asks for the player's status in the room: it is sent, once for every line", "none (a line to send)",
       "one line sent", "the player's row in the room"},
      {"FORCETEAMNO", C::Room, "<n>", "the host sets the player's team: the status is sent, once for every line",
       "none (a line to send)", "one line sent", "the player's team"},
      {"FORCEALLYNO", C::Room, "<n>", "the host sets the player's ally: the status is sent, once for every line",
       "none (a line to send)", "one line sent", "the player's ally"},
      {"FORCEQUITBATTLE", C::Room, "", "the host removed the player from the room", "none", kNothingKept,
       "a notification"},
      {"ADDSTARTRECT", C::Room, "<n> <n> <n> <n> <n>", "a start box of an ally",
       "the room's start boxes, one per ally: no bound on the allies a server names yet",
       "an ally's box replaces its last, found by a walk over the boxes: grows with the allies named",
       "the box on the room's map"},
      {"REMOVESTARTRECT", C::Room, "<n>", "an ally's start box goes", "none (removes)",
       "a walk over the boxes: grows with the allies named", "the box gone from the map"},
      {"SETSCRIPTTAGS", C::Room, "<tag> <tag>", "the room's settings (game options, sides, skills)",
       "the room's script tags: kMaxScriptTags, keys of kMaxScriptTagKeyBytes, values of kMaxScriptTagValueBytes",
       kFoundByName, "the room's options"},
      {"REMOVESCRIPTTAGS", C::Logged, "<name> <name>",
       "a tag the room no longer has is only ignored: the start script takes what the host sets again", kLogOnly,
       kNothingKept, kLogShown},
      {"SAIDBATTLE", C::Chat, "<name> <text>", "a line to the player's room", kChatHistory,
       "appended; the oldest lines go past the bounds", "the line in the room's chat"},
      {"SAIDBATTLEEX", C::Chat, "<name> <text>", "an action line to the player's room (the autohost's)", kChatHistory,
       "appended; the oldest lines go past the bounds", "the line in the room's chat"},
      {"LOGININFOEND", C::Rejoin, "", "the login's information is whole: the lost room is looked for", "none",
       kNothingKept, "the room joined again, or a notice that it is gone"},
      {"ADDBOT", C::Logged, "<room> <name> <name> <n> <n> <word>",
       "bots are not shown by this client; the autohost's own list says who plays", kLogOnly, kNothingKept, kLogShown},
      {"UPDATEBOT", C::Logged, "<room> <name> <n> <n>", "bots are not shown by this client", kLogOnly, kNothingKept,
       kLogShown},
      {"REMOVEBOT", C::Logged, "<room> <name>", "bots are not shown by this client", kLogOnly, kNothingKept, kLogShown},
      {"KICKFROMBATTLE", C::Logged, "<room> <name>",
       "the player's host answers: this client kicks nobody, so the line is never its own", kLogOnly, kNothingKept,
       kLogShown},
      {"JOINBATTLEREQUEST", C::Logged, "<name> <name>",
       "a join asked of the host: this client's own battles are run by an autohost", kLogOnly, kNothingKept, kLogShown},
      {"DISABLEUNITS", C::Logged, "<name> <name>", "the autohost's options say which units are on", kLogOnly,
       kNothingKept, kLogShown},
      {"ENABLEUNITS", C::Logged, "<name> <name>", "the autohost's options say which units are on", kLogOnly,
       kNothingKept, kLogShown},
      {"ENABLEALLUNITS", C::Logged, "", "the autohost's options say which units are on", kLogOnly, kNothingKept,
       kLogShown},
      {"CLIENTIPPORT", C::Logged, "<name> <name> <n>",
       "the host's view of its players' addresses: the engine connects by the battle's address", kLogOnly, kNothingKept,
       kLogShown},
      {"HOSTPORT", C::Logged, "<n>", "the host's port: the engine connects by the battle's address", kLogOnly,
       kNothingKept, kLogShown},
      {"UDPSOURCEPORT", C::Logged, "<n>", "hole punching is not done by this client", kLogOnly, kNothingKept,
       kLogShown},
      {"NAT", C::Logged, "<n>", "hole punching is not done by this client", kLogOnly, kNothingKept, kLogShown},
      // --- features this client has not ------------------------------------------------------------
      {"FRIEND", C::Logged, "userName=<name>", "friends are not a feature of this client", kLogOnly, kNothingKept,
       kLogShown},
      {"UNFRIEND", C::Logged, "userName=<name>", "friends are not a feature of this client", kLogOnly, kNothingKept,
       kLogShown},
      {"FRIENDLIST", C::Logged, "userName=<name>", "friends are not a feature of this client", kLogOnly, kNothingKept,
       kLogShown},
      {"FRIENDLISTBEGIN", C::Logged, "", "friends are not a feature of this client", kLogOnly, kNothingKept, kLogShown},
      {"FRIENDLISTEND", C::Logged, "", "friends are not a feature of this client", kLogOnly, kNothingKept, kLogShown},
      {"FRIENDREQUEST", C::Logged, "userName=<name> msg=<text>", "friends are not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"FRIENDREQUESTLIST", C::Logged, "userName=<name> msg=<text>", "friends are not a feature of this client",
       kLogOnly, kNothingKept, kLogShown},
      {"FRIENDREQUESTLISTBEGIN", C::Logged, "", "friends are not a feature of this client", kLogOnly, kNothingKept,
       kLogShown},
      {"FRIENDREQUESTLISTEND", C::Logged, "", "friends are not a feature of this client", kLogOnly, kNothingKept,
       kLogShown},
      {"IGNORE", C::Logged, "userName=<name> reason=<text>", "the server's ignore list is not a feature of this client",
       kLogOnly, kNothingKept, kLogShown},
      {"UNIGNORE", C::Logged, "userName=<name>", "the server's ignore list is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"IGNORELIST", C::Logged, "userName=<name> reason=<text>",
       "the server's ignore list is not a feature of this client", kLogOnly, kNothingKept, kLogShown},
      {"IGNORELISTBEGIN", C::Logged, "", "the server's ignore list is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"IGNORELISTEND", C::Logged, "", "the server's ignore list is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"CHANGEEMAILACCEPTED", C::Logged, "", "changing the e-mail address is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"CHANGEEMAILDENIED", C::Logged, "<text>", "changing the e-mail address is not a feature of this client",
       kLogOnly, kNothingKept, kLogShown},
      {"CHANGEEMAILREQUESTACCEPTED", C::Logged, "", "changing the e-mail address is not a feature of this client",
       kLogOnly, kNothingKept, kLogShown},
      {"CHANGEEMAILREQUESTDENIED", C::Logged, "<text>", "changing the e-mail address is not a feature of this client",
       kLogOnly, kNothingKept, kLogShown},
      {"RESENDVERIFICATIONACCEPTED", C::Logged, "", "e-mail verification is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"RESENDVERIFICATIONDENIED", C::Logged, "<text>", "e-mail verification is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"RESETPASSWORDACCEPTED", C::Logged, "", "resetting the password is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"RESETPASSWORDDENIED", C::Logged, "<text>", "resetting the password is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"RESETPASSWORDREQUESTACCEPTED", C::Logged, "", "resetting the password is not a feature of this client",
       kLogOnly, kNothingKept, kLogShown},
      {"RESETPASSWORDREQUESTDENIED", C::Logged, "<text>", "resetting the password is not a feature of this client",
       kLogOnly, kNothingKept, kLogShown},
      {"BRIDGEDCLIENTFROM", C::Logged, "<name> <n> <name>", "bridged chat is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"UNBRIDGEDCLIENTFROM", C::Logged, "<name> <n> <name>", "bridged chat is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"CLIENTSFROM", C::Logged, "<name> <name> <name>", "bridged chat is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"JOINEDFROM", C::Logged, "<name> <name> <name>", "bridged chat is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"LEFTFROM", C::Logged, "<name> <name>", "bridged chat is not a feature of this client", kLogOnly, kNothingKept,
       kLogShown},
      {"SAIDFROM", C::Logged, "<name> <name> <text>", "bridged chat is not a feature of this client", kLogOnly,
       kNothingKept, kLogShown},
      {"COMPFLAGS", C::Logged, "<name> <name>", "the client sends no flags the server's answer could change", kLogOnly,
       kNothingKept, kLogShown},
      {"JSON", C::Logged, "<text>", "the server's JSON messages are not read by this client", kLogOnly, kNothingKept,
       kLogShown},
      {"OK", C::Logged, "cmd=<name>", "a command's plain acknowledgement: nothing waits for it", kLogOnly, kNothingKept,
       kLogShown},
      // --- the connection -------------------------------------------------------------------------
      {"PING", C::Logged, "",
       "the connection answers it with PONG (at most once a second) before the line is handed on", kLogOnly,
       kNothingKept, kLogShown},
      {"PONG", C::Logged, "", "the answer to the client's heartbeat: the connection counts any line as life", kLogOnly,
       kNothingKept, kLogShown},
  };
  // Returned by reference to an object that lives until the program ends. The vector is const and
  // never grows, so pointers to its rows stay valid; the index in FindServerCommand depends on
  // that. Returning a copy instead would leave that index pointing at rows already destroyed.
  return rows;
}

}  // namespace

// The names are string literals, so the returned view may be kept for as long as the program runs.
// They are words for people and not the enumerator names: Listing becomes "battle listing" and
// Rejoin becomes "room rejoin".
std::string_view ConcernName(ServerLineConcern concern) {
  // There is no default case, so a compiler that checks switches over enums can warn when a new
  // concern is added without a name.
  switch (concern) {
    // Covers the users online and also the two commands that announce a battle, BATTLEOPENED and
    // ADDOPENBATTLE. The headings in the table group commands by subject and do not decide the
    // concern.
    case ServerLineConcern::Client: return "client";
    // Covers changes to battles already listed: closing, under its newer and older word, and
    // UPDATEBATTLEINFO. Announcing a battle is not among them.
    case ServerLineConcern::Listing: return "battle listing";
    // Joining, opening and leaving battles, member statuses, forced ids, start boxes and script
    // tags. What is said in the room belongs to chat, and REMOVESCRIPTTAGS is only logged although
    // SETSCRIPTTAGS is handled.
    case ServerLineConcern::Room: return "battle room";
    // Besides login, registration and the agreement, this takes in FAILED and the server's own
    // messages: SERVERMSG, SERVERMSGBOX and BROADCAST, although the last two stand among the chat
    // rows.
    case ServerLineConcern::Account: return "account";
    // Channels, private lines and rings, and also SAIDBATTLE and SAIDBATTLEEX from the battle
    // room. SAYPRIVATE is here because the echo answers a line the player sent, while SAYPRIVATEEX
    // is only logged.
    case ServerLineConcern::Chat: return "chat";
    // LOGININFOEND is the one row with this concern: once the login's information is whole, the
    // lost room can be looked for among the battles announced. A battle that comes back later is
    // handled under BATTLEOPENED, a client row.
    case ServerLineConcern::Rejoin: return "room rejoin";
    // Known commands that change nothing in the client. Their rows still matter: the lookup finds
    // them, so they can be told from unknown words, and the meaning column gives the reason they
    // are ignored.
    case ServerLineConcern::Logged: return "only logged";
  }
  // Reached only by a value outside the named enumerators, such as a bad cast. It keeps the
  // function from ending without a return value, which would be undefined behaviour.
  return "?";
}

// Rows come in the order they are written, grouped by subject and not sorted by word. To find one
// command use FindServerCommand, which does not walk the table.
const std::vector<ServerCommand>& ServerCommands() { return Rows(); }

// Expects the command word alone. The match is exact and case-sensitive: "SAID" finds its own row
// and not SAIDEX, while "said" or a word with its arguments still attached gives null. The
// returned row belongs to the table and must not be freed.
const ServerCommand* FindServerCommand(std::string_view word) {
  // Built once, at the first lookup, and C++ makes that initialisation thread-safe. The keys are
  // views and the values pointers, so no text or row is copied. The builder calls Rows, so the
  // table is complete before the index and, as statics are destroyed in reverse order, outlives it
  // at exit.
  static const std::unordered_map<std::string_view, const ServerCommand*> byWord = [] {
    std::unordered_map<std::string_view, const ServerCommand*> map;
    // The loop variable must stay a reference: a copy would leave each pointer aimed at a
    // temporary that is gone after its turn. If a word were listed twice, emplace would keep the
    // first row and ignore the later one, without any error.
    for (const ServerCommand& row : Rows()) map.emplace(row.word, &row);
    return map;
  }();
  const auto found = byWord.find(word);
  // Null means the word has no row in the table, which is different from a row marked Logged;
  // callers must test for it before reading the row.
  return found == byWord.end() ? nullptr : found->second;
}

}  // namespace palvestrine
