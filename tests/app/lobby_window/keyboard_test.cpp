// The lobby window's keys and fields: hotkeys, Tab order, the rules of each
// field, whole UTF-8 characters at limits and deletions, the chat caret and
// history, the popup's keys.
#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lobby/session/password_digest.h"
#include "lobby/session/settings.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/support/read_file.h"
#include "tests/support/room_lines.h"

using palvestrine::FocusField;
using palvestrine::LobbyTab;

namespace {

// The tests drive the window by two separate routes: a key press, and the text that a press
// yields. Neither helper calls the other, so pressing a digit key puts nothing into a field until
// its character is delivered as well. Results are read from the window's state and from the lines
// it logged or sent.
class KeyboardTest : public LobbyWindowTest {
 protected:
  // Feeds single bytes, not characters: an é arrives as two calls, so the field has to hold back
  // an incomplete UTF-8 character until its last byte comes.
  void Type(const std::string& text) {
    for (const char c : text) window.InsertFieldChar(c);
  }
  // Returns whether the window took the key; false means it is left to whoever handles keys next.
  bool Key(int key, bool shift = false, bool ctrl = false, bool alt = false) {
    return window.EventKeyPressed(key, shift, ctrl, alt);
  }
};

}  // namespace

// A digit means two different things: with a field focused the press is only claimed and the text
// route inserts it, with no focus it picks a page. If the press were not claimed, typing a 2 into
// the chat would also switch to the Log page.
TEST_F(KeyboardTest, DigitsTypeIntoAFocusedFieldAndSelectPagesOtherwise) {
  window.SetFocusField(FocusField::ChatInput);
  EXPECT_TRUE(Key('2'));
  EXPECT_EQ(window.activeTab, LobbyTab::Login) << "the key is swallowed by the field";
  EXPECT_TRUE(window.InsertFieldChar('2'));
  EXPECT_EQ(window.chatInput, "2");
  // A function key is never text: the field leaves it to the program (F10 quits).
  for (const int key : {SDLK_F1, SDLK_F10, SDLK_F12, SDLK_F13})
    EXPECT_FALSE(Key(key)) << "key " << key << " taken by the field";
  // The refused function keys must leave no trace either: neither the focus nor the text may have
  // changed.
  EXPECT_EQ(window.Shown().focus, FocusField::ChatInput);
  EXPECT_EQ(window.chatInput, "2");
  window.SetFocusField(FocusField::None);
  EXPECT_TRUE(Key('2'));
  EXPECT_EQ(window.activeTab, LobbyTab::Log);
  EXPECT_TRUE(Key('8'));
  EXPECT_EQ(window.activeTab, LobbyTab::Settings);
  EXPECT_FALSE(Key(SDLK_KP_2)) << "keypad digits select no page";
  EXPECT_FALSE(Key('x'));
  EXPECT_FALSE(Key('2', false, true)) << "Ctrl combinations go to the base class";
}

// Tab moves the focus within the page on screen and never changes the page itself.
TEST_F(KeyboardTest, TabCyclesTheFieldsOfTheShownPage) {
  struct Case {
    FocusField from;
    bool backward;
    FocusField to;
    // The page on screen when Tab is pressed, which must still be shown afterwards.
    LobbyTab page;
  };
  // The login cycle is not the same in both directions: going forward, the last field,
  // VerificationCode, wraps to Host and passes over ServerAddress, while Shift+Tab does reach
  // ServerAddress from Host and goes on from there to VerificationCode.
  const std::vector<Case> cases = {
      {FocusField::ServerAddress, false, FocusField::Host, LobbyTab::Login},
      {FocusField::Host, false, FocusField::Port, LobbyTab::Login},
      {FocusField::Email, false, FocusField::VerificationCode, LobbyTab::Login},
      {FocusField::VerificationCode, false, FocusField::Host, LobbyTab::Login},
      {FocusField::Host, true, FocusField::ServerAddress, LobbyTab::Login},
      {FocusField::ServerAddress, true, FocusField::VerificationCode, LobbyTab::Login},
      {FocusField::Port, true, FocusField::Host, LobbyTab::Login},
      // A page with one field keeps it: typing never lands in another page's field.
      {FocusField::TopButtons, false, FocusField::TopButtons, LobbyTab::Settings},
      {FocusField::ChatInput, false, FocusField::ChatInput, LobbyTab::Chat},
      {FocusField::ChatInput, true, FocusField::ChatInput, LobbyTab::Room},
      {FocusField::MapSearch, false, FocusField::MapSearch, LobbyTab::Downloads},
      {FocusField::MapSearch, true, FocusField::MapSearch, LobbyTab::Downloads},
  };
  for (const Case& c : cases) {
    // The focus is set before the page because focusing a field can itself switch the page, as
    // TopButtons does to Settings. In the other order the page of the case could be overwritten.
    window.SetFocusField(c.from);
    window.activeTab = c.page;
    EXPECT_TRUE(Key(SDLK_TAB, c.backward));
    EXPECT_EQ(window.Shown().focus, c.to) << static_cast<int>(c.from) << (c.backward ? " back" : "");
    EXPECT_EQ(window.activeTab, c.page);
  }
}

// The port is stored as a number but edited as digits, with 0 standing for an empty field. Each
// edit has to reach both the settings and the session.
TEST_F(KeyboardTest, PortTakesDigitsOnlyUpToFiveAndClamps) {
  window.client.settings.server_port = 0;
  window.SetFocusField(FocusField::Port);
  Type("8a2x");
  EXPECT_EQ(window.client.settings.server_port, 82) << "a port of 0 counts as empty";
  // The digits go in one at a time: 82 becomes 829, then 8299, then 82999, which is above the
  // highest port and is cut to 65535.
  Type("999");
  EXPECT_EQ(window.client.settings.server_port, 65535) << "82999 clamps";
  window.client.settings.server_port = 12345;
  // The digit count is checked before the clamp: if 123456 were accepted and then clamped, the
  // port would read 65535 instead of staying 12345.
  Type("6");
  EXPECT_EQ(window.client.settings.server_port, 12345) << "a sixth digit is refused";
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(window.client.settings.server_port, 1234);
  EXPECT_EQ(window.client.lobbyState.serverPort, 1234);
  window.client.settings.server_port = 7;
  Key(SDLK_DELETE);
  EXPECT_EQ(window.client.settings.server_port, 7) << "nothing after the caret";
  // With the caret moved in front of the 7, Delete removes the only digit, and the emptied field
  // is stored as 0.
  Key(SDLK_HOME);
  Key(SDLK_DELETE);
  EXPECT_EQ(window.client.settings.server_port, 0);
}

TEST_F(KeyboardTest, HostAndUserFollowIntoTheSession) {
  // Both fields are emptied first, since typing adds to the text already there and the comparisons
  // below expect only what was typed.
  window.client.settings.server_host.clear();
  window.client.settings.username.clear();
  window.SetFocusField(FocusField::Host);
  Type("127.0.0.1");
  EXPECT_EQ(window.client.lobbyState.serverHost, "127.0.0.1");
  window.SetFocusField(FocusField::Username);
  Type("alice");
  EXPECT_EQ(window.client.lobbyState.loginName, "alice");
}

// The digest is made anew from the whole typed text after each edit. A digest cannot be shortened
// by one letter, so the Backspace check also shows that the field still knows the text behind it.
TEST_F(KeyboardTest, PasswordReachesTheSettingsOnlyAsItsDigest) {
  window.SetFocusField(FocusField::Password);
  Type("s3cret");
  EXPECT_EQ(window.client.settings.password_digest, palvestrine::PasswordDigest("s3cret"));
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(window.client.settings.password_digest, palvestrine::PasswordDigest("s3cre"));
  EXPECT_FALSE(Key(SDLK_c, false, true)) << "Ctrl+C copies no field";
}

// Carets count bytes, while Backspace, Delete and the arrows move or remove whole characters: é is
// two bytes and € three. Cutting inside one would leave text that is not valid UTF-8.
TEST_F(KeyboardTest, BackspaceAndDeleteRemoveWholeCharacters) {
  window.SetFocusField(FocusField::Email);
  window.client.settings.registration_email = "a\xc3\xa9\xe2\x82\xac";  // a é €
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(window.client.settings.registration_email, "a\xc3\xa9");
  // Left steps over both bytes of é, from 3 to 1, so that Delete then has the whole letter after
  // the caret.
  Key(SDLK_LEFT);
  Key(SDLK_DELETE);
  EXPECT_EQ(window.client.settings.registration_email, "a") << "Delete takes the character after the caret";

  window.SetFocusField(FocusField::ChatInput);
  // The bytes are x at 0, é at 1 and 2, y at 3, € at 4 to 6 and z at 7. Backspace at 3 therefore
  // takes two bytes and leaves the caret at 1.
  window.chatInput = "x\xc3\xa9y\xe2\x82\xacz";
  window.chatCaret = 3;  // after é
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(window.chatInput, "xy\xe2\x82\xacz");
  EXPECT_EQ(window.chatCaret, 1);
  Key(SDLK_RIGHT);
  EXPECT_EQ(window.chatCaret, 2);
  Key(SDLK_DELETE);
  EXPECT_EQ(window.chatInput, "xyz");
  window.chatCaret = 2;
  window.chatInput = "\xe2\x82\xac\xe2\x82\xac";
  window.chatCaret = 4;  // inside the second €: treated as its start
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(window.chatInput, "\xe2\x82\xac");
  Key(SDLK_LEFT);
  EXPECT_EQ(window.chatCaret, 0);
  // End puts the caret at 3, the byte length of the one sign left, and not at 1.
  Key(SDLK_END);
  EXPECT_EQ(window.chatCaret, 3);
}

// Limits count bytes too: 64 for the user name and 480 for the chat line. A character that does
// not fit whole is dropped whole, and a shorter one typed after it can still go in.
TEST_F(KeyboardTest, LimitsNeverSplitATypedCharacter) {
  window.SetFocusField(FocusField::Username);
  window.client.settings.username = std::string(63, 'u');
  Type("\xc3\xa9");  // two bytes, one free: refused whole
  EXPECT_EQ(window.client.settings.username, std::string(63, 'u'));
  Type("x");
  EXPECT_EQ(window.client.settings.username.size(), 64u);
  Type("y");
  EXPECT_EQ(window.client.settings.username.size(), 64u) << "a full field takes nothing";

  window.SetFocusField(FocusField::ChatInput);
  window.chatInput = std::string(478, 'c');
  window.chatCaret = 0;
  Type("\xe2\x82\xac!");  // three bytes, two free: refused; then '!' fits
  EXPECT_EQ(window.chatInput, "!" + std::string(478, 'c'));
  EXPECT_EQ(window.chatCaret, 1);
}

// Enter and Escape act as key presses, so their character codes must not end up in the text as
// well.
TEST_F(KeyboardTest, ControlBytesAreNotTyped) {
  window.SetFocusField(FocusField::Email);
  EXPECT_FALSE(window.InsertFieldChar('\x1b'));
  EXPECT_FALSE(window.InsertFieldChar('\n'));
  EXPECT_TRUE(window.client.settings.registration_email.empty());
}

TEST_F(KeyboardTest, EnterInAFieldConnectsOrLogsIn) {
  // The session state is set directly, with no server exchange, so the only lines that could be
  // added to those sent would come from the Enter below.
  window.client.lobbyState.connected = true;
  window.client.lobbyState.loggedIn = true;
  window.client.lobbyState.loginName = "bob";
  window.SetFocusField(FocusField::Username);
  const size_t sent = Sent().size();
  EXPECT_TRUE(Key(SDLK_RETURN));
  EXPECT_EQ(window.Shown().focus, FocusField::None);
  // Logged in already: Login may not be used, and Enter only leaves the field.
  EXPECT_FALSE(window.actions.login.Enabled());
  EXPECT_EQ(Sent().size(), sent);
  window.SetFocusField(FocusField::MapSearch);
  Key(SDLK_KP_ENTER);
  EXPECT_EQ(window.Shown().focus, FocusField::None);
  window.SetFocusField(FocusField::Email);
  Key(SDLK_ESCAPE);
  EXPECT_EQ(window.Shown().focus, FocusField::None);
}

// Enter saves the labels only if the text yields at least one; otherwise the field is filled again
// from the settings.
TEST_F(KeyboardTest, TopButtonsEnterSavesLabelsOrRestoresTheField) {
  window.client.settings.lobby_top_buttons = {"One", "Two"};
  window.SetFocusField(FocusField::TopButtons);
  EXPECT_EQ(window.activeTab, LobbyTab::Settings);
  // Nothing but separators and blanks, so no label is left after splitting and the two saved ones
  // stay.
  window.topButtonsText = " ,; \n ";
  Key(SDLK_RETURN);
  EXPECT_EQ(window.topButtonsText, "One, Two");
  EXPECT_TRUE(LoggedLine("lobby top buttons unchanged: field is empty"));
  EXPECT_EQ(window.Shown().focus, FocusField::None);

  window.SetFocusField(FocusField::TopButtons);
  // Typed bytes that are not UTF-8 cannot make the save fail.
  window.topButtonsText.clear();
  // The semicolon splits the text into two labels. The blanks around Home are trimmed, and the two
  // stray bytes still count as a label, hence the size of 2 below.
  Type(" Home ;\xff\xfe");
  Key(SDLK_RETURN);
  ASSERT_EQ(window.client.settings.lobby_top_buttons.size(), 2u);
  EXPECT_EQ(window.client.settings.lobby_top_buttons[0], "Home");
  EXPECT_TRUE(LoggedLine("updated lobby top buttons"));
  const std::string saved = test::ReadFile(palvestrine::SettingsFilePath());
  EXPECT_NE(saved.find("\"Home\""), std::string::npos);
  EXPECT_EQ(saved.find("hunter2"), std::string::npos);
}

// The history is stored oldest first, and index -1 means that it is not being browsed. The first
// Up sets the typed line aside, and stepping down past the newest entry brings it back.
TEST_F(KeyboardTest, ChatHistoryWalksAndRestoresTheUnsentLine) {
  window.SetFocusField(FocusField::ChatInput);
  Key(SDLK_UP);
  EXPECT_EQ(window.chatInput, "") << "empty history: nothing";
  window.chatHistory = {"first", "second"};
  window.chatInput = "draft";
  Key(SDLK_UP);
  EXPECT_EQ(window.chatInput, "second");
  Key(SDLK_UP);
  EXPECT_EQ(window.chatInput, "first");
  Key(SDLK_UP);
  EXPECT_EQ(window.chatInput, "first") << "stops at the oldest";
  // From "first" one step down gives "second" and the next leaves the history, which restores
  // "draft" with the caret at its end, 5.
  Key(SDLK_DOWN);
  Key(SDLK_DOWN);
  EXPECT_EQ(window.chatInput, "draft");
  EXPECT_EQ(window.chatCaret, 5);
  EXPECT_EQ(window.HistoryWalk().index, -1);
}

// While the popup is open it claims keys before the page hotkeys see them: the 2 neither opens the
// Log page nor closes the popup.
TEST_F(KeyboardTest, PopupTakesEveryKeyAndClosesOnEscapeOrEnter) {
  window.popupOpen = true;
  window.popupTitle = "Sync failed";
  EXPECT_TRUE(Key('2'));
  EXPECT_EQ(window.activeTab, LobbyTab::Login);
  EXPECT_TRUE(window.popupOpen);
  EXPECT_TRUE(Key(SDLK_ESCAPE));
  EXPECT_FALSE(window.popupOpen);
  window.popupOpen = true;
  EXPECT_TRUE(Key(SDLK_RETURN));
  EXPECT_FALSE(window.popupOpen);
}

TEST_F(KeyboardTest, ChatInsertStopsAtTheChatLimitInWholeCharacters) {
  std::string chat = "ab";
  int caret = 1;
  palvestrine::InsertAtCaretCapped("XY", chat, caret);
  EXPECT_EQ(chat, "aXYb");
  EXPECT_EQ(caret, 3);
  chat = std::string(479, 'c');
  // A caret far beyond the text is brought back to its end, 479, even though nothing is inserted.
  caret = 99999;
  palvestrine::InsertAtCaretCapped("\xc3\xa9", chat, caret);
  EXPECT_EQ(chat.size(), 479u) << "one byte free: the two-byte letter does not go in";
  EXPECT_EQ(caret, 479);
}

// The field shows host and port as one text and is parsed again after each edit, so the settings
// follow without Enter.
TEST_F(KeyboardTest, ServerAddressFieldParsesBackIntoHostAndPort) {
  window.Run([&] { return window.client.account.ApplyServerAddress("lobby.example:8200"); });
  window.SetFocusField(FocusField::ServerAddress);
  EXPECT_EQ(window.Shown().serverAddressInput, "lobby.example:8200");
  // More presses than the 18 characters of the address: Backspace on an empty field has to be
  // harmless.
  for (int i = 0; i < 40; ++i) Key(SDLK_BACKSPACE);
  EXPECT_EQ(window.Shown().serverAddressInput, "");
  Type("127.0.0.1:8201");
  EXPECT_EQ(window.client.settings.server_host, "127.0.0.1");
  EXPECT_EQ(window.client.settings.server_port, 8201);
  EXPECT_EQ(window.client.lobbyState.serverHost, "127.0.0.1");
  // The text now ends in ":820", and the stored port follows at once.
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(window.client.settings.server_port, 820);
}

// No row is selected by hand here: the battle opened below is the one J joins. The page changes to
// Room as soon as the request is sent, before any answer from the server is fed in.
TEST_F(KeyboardTest, JJoinsTheSelectedBattleUnlessAFieldHasTheKey) {
  LogIn("Bob");
  window.Run([&] {
    return window.client.HandleServerLine(
        "BATTLEOPENED 7 0 0 Host 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tt\tVelmarch 1.4");
  });
  window.SetFocusField(FocusField::ChatInput);
  EXPECT_TRUE(Key(SDLK_j));
  EXPECT_TRUE(SentSinceLogin().empty());
  window.SetFocusField(FocusField::None);
  EXPECT_TRUE(Key(SDLK_j));
  ASSERT_EQ(SentSinceLogin().size(), 1u);
  EXPECT_EQ(SentSinceLogin()[0], "JOINBATTLE 7 * " + window.client.settings.last_script_password);
  EXPECT_EQ(window.activeTab, LobbyTab::Room);
}

// A page key runs the action its button holds: what the button's press
// says, the key says once; a key whose action may not be used does nothing
// at all, as its button takes no press; a focused field takes the key
// instead. Logged in with battle 7 selected and no room: Enter (Launch), L
// (Login) and C (Connect) may not be used, S and J may.
TEST_F(KeyboardTest, EachPageKeyRunsTheActionOfItsButton) {
  LogIn("bob");
  Feed({test::OpenedLine(7, "alice")});
  window.actions.selectBattle.Activate(7);
  const struct {
    int key;
    const Action& action;
    // Whether the action is enabled in the state set up above; it is checked before the key is
    // pressed.
    bool may;
    // A log line or the beginning of a line sent.
    std::string said;
  } cases[] = {{SDLK_RETURN, window.actions.launch, false, ""},
               {SDLK_KP_ENTER, window.actions.launch, false, ""},
               {SDLK_l, window.actions.login, false, ""},
               {SDLK_c, window.actions.connect, false, ""},
               {SDLK_s, window.actions.scanLocal, true, "local scan queued"},
               {SDLK_j, window.actions.join, true, "JOINBATTLE 7 "}};
  // Log lines have to equal the text, while sent lines are cut to its length first, so "JOINBATTLE
  // 7 " matches whatever password follows. With an empty text each sent line is cut to nothing and
  // counts, which turns the comparison for the disabled actions into a check that nothing was
  // sent.
  auto count = [&](const std::string& text) {
    std::vector<std::string> lines = Logged();
    for (const std::string& line : Sent()) lines.push_back(line.substr(0, text.size()));
    return std::count(lines.begin(), lines.end(), text);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action.Name());
    EXPECT_EQ(c.action.Enabled(), c.may);
    // Set again in each round, because an action may leave the page, as joining does.
    window.ShowPage(LobbyTab::Battles);
    window.SetFocusField(FocusField::ChatInput);
    const auto before = count(c.said);
    // Both totals are taken before the first press, so the checks for a disabled action cover the
    // press in the field as well as the one without focus.
    const size_t logged = window.client.lobbyState.protocolLog.Appended();
    const size_t sent = Sent().size();
    EXPECT_TRUE(Key(c.key));
    EXPECT_EQ(count(c.said), before) << c.said << ": the field has the key";
    window.SetFocusField(FocusField::None);
    // The key is claimed even when its action is disabled; only the effect is missing.
    EXPECT_TRUE(Key(c.key));
    if (c.may) {
      EXPECT_EQ(count(c.said), before + 1) << c.said;
    } else {
      EXPECT_EQ(window.client.lobbyState.protocolLog.Appended(), logged);
      EXPECT_EQ(Sent().size(), sent);
    }
  }
}

// Every field but the chat input edits as the framework's one-line input:
// a caret that the arrows, Home and End move, a selection (Shift, Ctrl+A)
// that typing or Backspace replaces.
TEST_F(KeyboardTest, LoginFieldsEditAtTheirCaret) {
  struct Press {
    int key;
    bool shift = false;
    bool ctrl = false;
  };
  struct Case {
    const char* name;
    FocusField field;
    std::string start;
    std::vector<Press> keys;
    std::string typed;  // after the keys
    std::string expected;
  };
  // Ctrl+A: the second value of a Press is Shift, the third Ctrl.
  const Press selectAll{SDLK_a, false, true};
  const std::vector<Case> cases = {
      {"Ctrl+A then typing replaces the default",
       FocusField::Host,
       "lobby.springrts.com",
       {selectAll},
       "10.0.0.2",
       "10.0.0.2"},
      {"Ctrl+A then Backspace empties", FocusField::Username, "guest", {selectAll, {SDLK_BACKSPACE}}, "", ""},
      {"Home inserts at the front", FocusField::Email, "me@x.org", {{SDLK_HOME}}, "you", "youme@x.org"},
      {"Left moves back by a whole character", FocusField::Username, "a\xc3\xa9", {{SDLK_LEFT}}, "b", "ab\xc3\xa9"},
      {"Shift+Home selects to the front",
       FocusField::Host,
       "old.host",
       {{SDLK_LEFT}, {SDLK_HOME, true}},
       "new",
       "newt"},
      {"End after Home appends", FocusField::VerificationCode, "12", {{SDLK_HOME}, {SDLK_END}}, "3", "123"},
      {"Delete takes what follows the caret", FocusField::Host, "xhost", {{SDLK_HOME}, {SDLK_DELETE}}, "", "host"},
      {"the port edits its digits", FocusField::Port, "8200", {{SDLK_LEFT}, {SDLK_BACKSPACE}}, "1", "8210"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without focus, so that focusing the field afterwards begins a new edit with
    // the caret at the end. The cases rely on that: in 8200, Left and Backspace remove the middle
    // 0, and typing 1 there gives 8210.
    window.SetFocusField(FocusField::None);
    // The port lives in the settings as a number, so it is converted on the way in and again when
    // the result is read.
    if (c.field == FocusField::Port) {
      window.client.settings.server_port = std::stoi(c.start);
    } else {
      *window.FieldText(c.field) = c.start;
    }
    window.SetFocusField(c.field);
    for (const Press& p : c.keys) Key(p.key, p.shift, p.ctrl);
    Type(c.typed);
    const std::string result =
        c.field == FocusField::Port ? std::to_string(window.client.settings.server_port) : *window.FieldText(c.field);
    EXPECT_EQ(result, c.expected);
  }
}
