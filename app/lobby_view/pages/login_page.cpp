// The Login page: server address and presets, the credentials, the status
// line, the account and scan commands and the help texts.
#include <algorithm>
#include <string>

#include "app/lobby_view/pages/login_page.h"

#include "app/lobby_view/text_layout.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_window/lobby_actions.h"
#include "app/lobby_window/view_commands.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/settings.h"

namespace palvestrine {

// Lays out the login page from the account, settings and window state it reads, and registers the
// fields and buttons that act on them. Draw places everything from the top left corner, then lets
// DrawSecurity add what is known about the server's certificate and takes back the y where the
// rest may start. Below that comes either the server's agreement, scrolled and wrapped through a
// cached row list, or the help texts. The agreement's scroll state links drawing to the wheel:
// DrawAgreement sets its area and limits, and WheelTarget tests a pointer against that area.
LoginPage::LoginPage(ViewControls& controls, const LobbyClient& client, const LobbyWindowShown& shown)
    : controls_(controls), client_(client), shown_(shown) {}

// Vertical positions fall as they go down the page, so each row subtracts from t. The rows as far
// as the command buttons sit at fixed offsets; what follows them flows from the y the previous
// part returns. The bottom edge matters to the agreement alone.
void LoginPage::Draw(double left, double top, double right, double bottom) {
  const auto& pal = Palette();
  const Settings& s = client_.settings;
  const double l = left;
  const double t = top;
  const double r = right;
  const double g = l + 0.59;
  // The presets as wide as their captions where the page has room: the
  // address field gives way to them.
  const std::string port = ":" + std::to_string(kServerPresetPort);
  const std::string preset0 = ServerPresetHost(0) + port;
  const std::string preset1 = ServerPresetHost(1) + port;
  const double presets = std::max({0.258, controls_.ButtonWidth(preset0), controls_.ButtonWidth(preset1)});
  // The presets' left edge: at g where they fit, further left on a narrow page, but at least 0.39
  // from the left so the address field keeps some width. With presets of 0.258, a page 1.0 wide
  // gives l + 0.59, one of 0.7 gives l + 0.442, and one of 0.6 would give 0.342 and is held at
  // 0.39; the buttons are then cut at r.
  const double f = std::max(std::min(g, r - presets), l + 0.39);

  // The fields' boxes start in one column, after the widest caption.
  const double captions = controls_.FieldCaptionRoom({"Lobby", "Host", "Port", "User", "Password", "Email", "Code"});
  // While the address is being edited the field shows the typed text, which need not be a valid
  // address yet; otherwise it shows the account's own form of it.
  const bool editingAddress = shown_.focus == FocusField::ServerAddress;
  controls_.AddTextField("Lobby", editingAddress ? shown_.serverAddressInput : client_.account.ServerAddressText(),
                         false, FocusField::ServerAddress, l, t, std::min(r, f - 0.018), captions);
  controls_.AddButton(preset0, f, t - 0.008, std::min(f + std::max(0.215, controls_.ButtonWidth(preset0)), r),
                      t - 0.048, controls_.Actions().serverPreset, 0);
  controls_.AddButton(preset1, f, t - 0.056, std::min(f + std::max(0.258, controls_.ButtonWidth(preset1)), r),
                      t - 0.096, controls_.Actions().serverPreset, 1);
  // Each field at its design width, wide enough for the hint an empty field
  // shows where the page has room.
  const double hinted = l + captions + 0.026 + controls_.TextWidth("(click to edit)", 15);
  // The page's edge is applied last, so it wins over both the design width and the hint. A design
  // edge of l + 0.26 with a hint reaching l + 0.45 gives l + 0.45, or r if that comes first.
  const auto fieldRight = [&](double designRight) { return std::min(std::max(designRight, hinted), r); };
  controls_.AddTextField("Host", s.server_host, false, FocusField::Host, l, t - 0.110, fieldRight(g), captions);
  controls_.AddTextField("Port", std::to_string(s.server_port), false, FocusField::Port, l, t - 0.162,
                         fieldRight(l + 0.26), captions);
  controls_.AddTextField("User", s.username, false, FocusField::Username, l, t - 0.214, fieldRight(l + 0.36), captions);
  // The password is taken from the window's input, while host, port, user and email come from the
  // settings.
  controls_.AddTextField("Password", shown_.passwordInput, true, FocusField::Password, l, t - 0.266,
                         fieldRight(l + 0.36), captions);
  controls_.AddTextField("Email", s.registration_email, false, FocusField::Email, l, t - 0.318, fieldRight(l + 0.48),
                         captions);
  controls_.AddTextField("Code", client_.account.VerificationCode(), false, FocusField::VerificationCode, l, t - 0.370,
                         fieldRight(l + 0.26), captions);

  const double statusY = t - 0.44;
  // The status a character's width after its caption.
  controls_.DrawText("Status", l, statusY, 16, pal.text);
  // The caption's measured width counts as well as the fixed 0.1, so a wide font can't push the
  // caption into the status text.
  controls_.DrawText(client_.account.ConnectionStatusText(),
                     l + std::max(0.1, controls_.TextWidth("Status", 16) + controls_.CellWidth(16)), statusY, 16,
                     client_.account.StatusIsFailure() ? pal.alert : pal.brightText);

  const double row1Top = t - 0.496, row1Bottom = t - 0.541;
  const double row2Top = t - 0.562, row2Bottom = t - 0.607;
  // The command rows at their design places, each button widened to hold
  // its caption while the page has room.
  controls_.AddButtonRow({{"Connect (C)", l, l + 0.14, controls_.Actions().connect},
                          {"Login (L)", l + 0.152, l + 0.28, controls_.Actions().login},
                          {"Logout", l + 0.292, l + 0.41, controls_.Actions().logout},
                          {"Scan Local (S)", l + 0.422, g, controls_.Actions().scanLocal}},
                         row1Top, row1Bottom, 0.012, r);
  controls_.AddButtonRow({{"Register", l, l + 0.14, controls_.Actions().register_},
                          {"Confirm Code", l + 0.152, l + 0.315, controls_.Actions().confirmCode}},
                         row2Top, row2Bottom, 0.012, r);

  static const char* const kHelp[] = {
      ("Email is optional for servers that allow it. Servers that require email send a verification code; enter "
       "it, then press Confirm Code."),
      "Click a field to edit. Tab changes field, Enter logs in or confirms code, Escape clears focus.",
  };
  const double width = std::max(r - l - 0.02, 0.06);
  // DrawSecurity returns its starting y when it has nothing to show, so the help or agreement
  // moves down just by what was drawn.
  double y = DrawSecurity(l, t - 0.632, r);
  const std::string& agreement = client_.account.AgreementText();
  // The agreement takes the place of the help texts, since it needs the space down to the page's
  // bottom.
  if (!agreement.empty()) {
    DrawAgreement(agreement, l, y, r, bottom);
    return;
  }
  for (const char* help : kHelp) y = controls_.WrapText(help, l, y, width, 13, pal.text, 2) - 0.01;
}

namespace {

// A fingerprint in two rows of 16 pairs, as the eye compares it.
std::pair<std::string, std::string> FingerprintRows(const std::string& fingerprint) {
  // The extra character keeps the separator with the first row. 32 pairs joined by single
  // separators are 95 characters: half is 48, giving 16 pairs with their separators, then 47
  // characters for the other 16.
  const size_t half = fingerprint.size() / 2 + 1;
  // Too short to split. An empty value must stop here, because half would be 1 and substr throws
  // when it starts past the end.
  if (fingerprint.size() < 4) return {fingerprint, ""};
  return {fingerprint.substr(0, half), fingerprint.substr(half)};
}

}  // namespace

// Draws downward from top with one running y, which the two lambdas and the buttons move. The
// order is the last note's verdict, its fingerprint and file problem, the standing permission to
// log in without TLS, then the open questions.
double LoginPage::DrawSecurity(double left, double top, double right) {
  using Verdict = ConnectionTrust::Verdict;
  const auto& pal = Palette();
  const Account& account = client_.account;
  const ConnectionTrust& trust = account.Trust();
  const std::string server = account.TrustKey();
  // The last note may be about a server used earlier; it is shown only if it names the current
  // one, or its verdict and fingerprint would be read as this server's.
  const bool noted = trust.Noted() && trust.LastNote().server == server;
  const ConnectionTrust::Note& note = trust.LastNote();
  const double width = std::max(right - left - 0.02, 0.06);
  const double step = controls_.LineStep(13);
  double y = top;
  const auto say = [&](const std::string& text, const GLColor* colour) {
    y = controls_.WrapText(text, left, y, width, 13, colour, 4);
  };
  // Draws the value in two rows that start in the same column, so they can be compared pair by
  // pair. It takes two line steps even if the second row is empty.
  const auto fingerprint = [&](const std::string& caption, const std::string& value) {
    const auto [first, second] = FingerprintRows(value);
    const double indent = controls_.TextWidth(caption, 13) + controls_.CellWidth(13);
    controls_.DrawText(caption, left, y, 13, pal.text);
    controls_.DrawText(first, left + indent, y, 13, pal.brightText);
    controls_.DrawText(second, left + indent, y - step, 13, pal.brightText);
    y -= 2 * step;
  };
  if (noted) {
    // Colour follows the outcome: plain for a certificate that is kept or vouched for, highlighted
    // for a first meeting, alert where the password was held back or would travel without TLS.
    switch (note.verdict) {
      case Verdict::Kept: say("TLS: the certificate of " + server + " is the one kept.", pal.text); break;
      case Verdict::Vouched:
        say("TLS: an authority on this system vouches for the certificate of " + server + ".", pal.text);
        break;
      case Verdict::FirstMeeting:
        say("TLS: first connection to " + server +
                ". Its certificate is kept from now on; a later one that differs "
                "stops the login.",
            pal.highlight);
        break;
      case Verdict::Changed:
        say("The certificate of " + server +
                " has changed, so your password was not sent. Accept the new one only "
                "if the server's operators announced it: otherwise someone may be "
                "between you and the server.",
            pal.alert);
        // Drawn inside the case so that the kept fingerprint stands directly above the new one,
        // which follows after the switch with the caption "Now".
        fingerprint("Kept", note.kept);
        break;
      case Verdict::Unverified:
        say("The certificate of " + server + " could not be checked, so your password was not sent: " + note.doubt +
                ", and it may have named this server. Accept the certificate only if the fingerprint below is the "
                "server's (its operators publish it): otherwise someone may be between you and the server.",
            pal.alert);
        break;
      case Verdict::WithoutTls:
        // A certificate known to have been shown before gives the firm warning; failing that, a
        // doubt gives the weaker one with its reason; with neither, nothing is added.
        say(server + " offers no TLS (" + note.withoutTlsReason +
                "): logging in would send your password's digest across the network unprotected, and whoever reads "
                "it can log in as you." +
                (note.hadTls          ? " It showed a certificate before: someone may be keeping TLS away."
                 : note.doubt.empty() ? ""
                                      : " It may have shown a certificate before (" + note.doubt +
                                            "): someone may be keeping TLS "
                                            "away."),
            pal.alert);
        break;
      // Nothing is said for the verdict itself: the warning further down depends on the permission
      // for this server and shows even without a note.
      case Verdict::WithoutTlsAllowed: break;
    }
    if (!note.fingerprint.empty()) fingerprint(note.verdict == Verdict::Changed ? "Now" : "SHA-256", note.fingerprint);
    // A file problem equal to the doubt is skipped, as the Unverified message already quotes the
    // doubt.
    if (!note.fileProblem.empty() && note.fileProblem != note.doubt) say(note.fileProblem, pal.alert);
  }
  if (trust.AllowedWithoutTls(server))
    say("You allowed logging in to " + server +
            " without TLS: the password's digest crosses the network "
            "unprotected.",
        pal.alert);
  // The question the last refusal asks, while it is open.
  for (const Action* question : {&controls_.Actions().acceptCertificate, &controls_.Actions().loginWithoutTls}) {
    // An action's enabled state decides whether its question is open, so the buttons disappear as
    // soon as the action is disabled. Open questions stack, each 0.045 high with 0.015 to the
    // next.
    if (!question->Enabled()) continue;
    const double buttonRight = std::min(left + controls_.ButtonWidth(question->Label()) + 0.02, right);
    controls_.AddButton(question->Label(), left, y + 0.004, buttonRight, y - 0.041, *question, 0);
    y -= 0.06;
  }
  // y moves only when something is drawn, so the exact comparison holds; the gap is added only
  // below real content.
  return y == top ? y : y - 0.01;
}

void LoginPage::DrawAgreement(const std::string& text, double left, double top, double right, double bottom) {
  const auto& pal = Palette();
  // An instruction, not a failure: the registration is going as it should.
  controls_.DrawText("Server agreement: read it, then enter the code and press Confirm Code to accept.", left, top, 13,
                     pal.highlight);
  const double barWidth = controls_.CellWidth(13);
  const double width = std::max(right - left - barWidth - 0.03, 0.06);
  // A reference into the page's cache, valid until AgreementRows wraps again.
  const std::vector<std::string>& rows = AgreementRows(text, controls_.CellWidth(13), width);
  const double step = controls_.LineStep(13);
  const double listTop = top - step;
  const double listBottom = bottom;
  // Whole rows only, and at least one, even if the security notices have used up the height. A
  // height of 0.5 with a step of 0.04 gives 12 rows; 30 rows in all then allow offsets 0 to 18.
  const int fitting = std::max(static_cast<int>((listTop - listBottom) / step), 1);
  const int count = static_cast<int>(rows.size());
  state_.agreement.wheelArea = {left, listTop + step / 2, right, listBottom};
  state_.agreement.maxOffset = std::max(count - fitting, 0);
  // Clamped at each draw, after the new limit is set: a wider page wraps into fewer rows and could
  // leave the old offset past the end.
  state_.agreement.offset = std::clamp(state_.agreement.offset, 0, state_.agreement.maxOffset);
  double y = listTop;
  // An empty row draws nothing but still moves y, which keeps the space between paragraphs.
  for (int i = state_.agreement.offset; i < count && i < state_.agreement.offset + fitting; ++i, y -= step)
    if (!rows[static_cast<size_t>(i)].empty())
      controls_.DrawText(rows[static_cast<size_t>(i)], left, y, 13, pal.brightText);
  controls_.DrawListScrollBar(state_.agreement, right - barWidth, listTop + step / 2, right, listBottom, fitting, count,
                              0.04, false);
}

// Wraps again only if the text, cell or width changed, since the page asks for the rows at each
// draw. Anything else that comes to affect the wrapping must join this comparison, or old rows
// stay on show.
const std::vector<std::string>& LoginPage::AgreementRows(const std::string& text, double cell, double width) {
  if (cell == wrappedCell_ && width == wrappedWidth_ && text == wrappedText_) return wrappedRows_;
  wrappedText_ = text;
  wrappedCell_ = cell;
  wrappedWidth_ = width;
  wrappedRows_.clear();
  // Word-wrapped paragraph by paragraph; an empty line stays between them.
  size_t start = 0;
  // The end position is included, so a text ending in a line break gets a last empty row; "a\n\nb"
  // gives "a", an empty row and "b". On the last paragraph end is text.size(), start passes it and
  // the loop stops.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string paragraph = text.substr(start, end - start);
    if (paragraph.empty()) {
      wrappedRows_.emplace_back();
    } else {
      for (std::string& row : WrapTextLines(paragraph, cell, width, 1 << 20)) wrappedRows_.push_back(std::move(row));
    }
    start = end + 1;
  }
  return wrappedRows_;
}

// Null when the pointer is outside the agreement's area, so the caller must check before
// scrolling.
ViewScrollList* LoginPage::WheelTarget(double x, double y) {
  return state_.agreement.InWheelArea(x, y) ? &state_.agreement : nullptr;
}

}  // namespace palvestrine
