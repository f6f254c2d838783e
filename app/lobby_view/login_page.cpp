// The Login page: server address and presets, the credentials, the status
// line, the account and scan commands and the help texts.
#include <algorithm>
#include <string>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_view/text_layout.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/settings.h"

using palvestrine::FocusField;
using palvestrine::ViewAction;

void PalvestrineView::DrawLoginPage(double left, double top, double right, double bottom) {
  const auto& pal = palvestrine::Palette();
  const palvestrine::Settings& s = client.settings;
  const double l = left;
  const double t = top;
  const double r = right;
  const double g = l + 0.59;
  // The presets as wide as their captions where the page has room: the
  // address field gives way to them.
  const std::string port = ":" + std::to_string(palvestrine::kServerPresetPort);
  const std::string preset0 = palvestrine::ServerPresetHost(0) + port;
  const std::string preset1 = palvestrine::ServerPresetHost(1) + port;
  const double presets = std::max({0.258, ButtonWidth(preset0), ButtonWidth(preset1)});
  // The left edge of the preset column: its design place l + 0.59, moved left when the wider
  // preset would not fit before r, but never past l + 0.39. With l = -0.9, r = -0.1 and presets
  // 0.3 wide, it moves from -0.31 to -0.4.
  const double f = std::max(std::min(g, r - presets), l + 0.39);

  const bool editingAddress = windowShown.focus == FocusField::ServerAddress;
  // While the field has the focus it shows the text being typed; otherwise it shows the address
  // the account reports. Its right edge follows f, so it shrinks as the presets move left.
  AddTextField("Lobby", editingAddress ? windowShown.serverAddressInput : client.account.ServerAddressText(), false,
               FocusField::ServerAddress, l, t, std::min(r, f - 0.018));
  AddButton(preset0, f, t - 0.008, std::min(f + std::max(0.215, ButtonWidth(preset0)), r), t - 0.048,
            +ViewAction::ServerPreset, 0);
  AddButton(preset1, f, t - 0.056, std::min(f + std::max(0.258, ButtonWidth(preset1)), r), t - 0.096,
            +ViewAction::ServerPreset, 1);
  // Each field at its design width, wide enough for the hint an empty field
  // shows where the page has room.
  const double hinted = l + 0.152 + TextWidth("(click to edit)", 15);
  // The page's edge is applied last, so it wins over both the design width and the room for the
  // hint.
  const auto fieldRight = [&](double designRight) { return std::min(std::max(designRight, hinted), r); };
  AddTextField("Host", s.server_host, false, FocusField::Host, l, t - 0.110, fieldRight(g));
  AddTextField("Port", std::to_string(s.server_port), false, FocusField::Port, l, t - 0.162, fieldRight(l + 0.26));
  AddTextField("User", s.username, false, FocusField::Username, l, t - 0.214, fieldRight(l + 0.36));
  // The password shown comes from the window's own input, unlike the host, port, user and email,
  // which are read from the settings.
  AddTextField("Password", windowShown.passwordInput, true, FocusField::Password, l, t - 0.266, fieldRight(l + 0.36));
  AddTextField("Email", s.registration_email, false, FocusField::Email, l, t - 0.318, fieldRight(l + 0.48));
  AddTextField("Code", client.account.VerificationCode(), false, FocusField::VerificationCode, l, t - 0.370,
               fieldRight(l + 0.26));

  const double statusY = t - 0.44;
  // The status a character's width after its caption.
  DrawText("Status", l, statusY, 16, pal.text);
  // The text starts at least 0.1 from the left, and further right when the caption is wider than
  // that.
  DrawText(client.account.ConnectionStatusText(), l + std::max(0.1, TextWidth("Status", 16) + CellWidth(16)), statusY,
           16, client.account.StatusIsFailure() ? pal.alert : pal.brightText);

  const double row1Top = t - 0.496, row1Bottom = t - 0.541;
  const double row2Top = t - 0.562, row2Bottom = t - 0.607;
  // The command rows at their design places, each button widened to hold
  // its caption while the page has room.
  AddButtonRow({{"Connect (C)", l, l + 0.14, +ViewAction::Connect},
                {"Login (L)", l + 0.152, l + 0.28, +ViewAction::Login},
                {"Logout", l + 0.292, l + 0.41, +ViewAction::Logout},
                {"Scan Local (S)", l + 0.422, g, +ViewAction::ScanLocal}},
               row1Top, row1Bottom, 0.012, r);
  AddButtonRow({{"Register", l, l + 0.14, +ViewAction::Register},
                {"Confirm Code", l + 0.152, l + 0.315, +ViewAction::ConfirmCode}},
               row2Top, row2Bottom, 0.012, r);

  static const char* const kHelp[] = {
      ("Email is optional for servers that allow it. Servers that require email send a verification code; enter "
       "it, then press Confirm Code."),
      "Click a field to edit. Tab changes field, Enter logs in or confirms code, Escape clears focus.",
      "SPRING_ENGINE and SPRING_CONTENT_PATH are still read from the environment for now.",
  };
  // The floor keeps the wrap width positive on a very narrow page.
  const double width = std::max(r - l - 0.02, 0.06);
  const std::string& agreement = client.account.AgreementText();
  // An agreement takes the place of the help texts and starts at the same height, with everything
  // down to the page's bottom for its list.
  if (!agreement.empty()) {
    DrawAgreement(agreement, l, t - 0.632, r, bottom);
    return;
  }
  double y = t - 0.632;
  // WrapText returns the height at which the next text can go on, so each help text starts below
  // the lines the one before it really took.
  for (const char* help : kHelp) y = WrapText(help, l, y, width, 13, pal.text, 2) - 0.01;
}

// Splits the text into rows, works out how many fit, and then draws only those from the scroll
// offset on. The rows are built anew on each call; only the wheel area and the offsets stay in
// login.agreement between drawings.
void PalvestrineView::DrawAgreement(const std::string& text, double left, double top, double right, double bottom) {
  const auto& pal = palvestrine::Palette();
  DrawText("Server agreement: read it, then enter the code and press Confirm Code to accept.", left, top, 13,
           pal.alert);
  const double barWidth = CellWidth(13);
  // Leaves room at the right for the scroll bar, one character wide, and a gap, so that rows do
  // not run under it.
  const double width = std::max(right - left - barWidth - 0.03, 0.06);
  // Word-wrapped paragraph by paragraph; an empty line stays between them.
  std::vector<std::string> rows;
  size_t start = 0;
  // The <= lets a text that ends in a newline give a last empty row. The loop still ends, because
  // the last paragraph sets start to size + 1. For example, "a", two newlines and "b" give three
  // rows, the middle one empty.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string paragraph = text.substr(start, end - start);
    if (paragraph.empty()) {
      rows.emplace_back();
    } else {
      for (std::string& row : palvestrine::WrapTextLines(paragraph, CellWidth(13), width, 1 << 20))
        rows.push_back(std::move(row));
    }
    start = end + 1;
  }
  const double step = LineStep(13);
  const double listTop = top - step;
  const double listBottom = bottom;
  // At least one row is shown even when the page is too short for it, so the list can still be
  // scrolled through.
  const int fitting = std::max(static_cast<int>((listTop - listBottom) / step), 1);
  const int count = static_cast<int>(rows.size());
  // The wheel area and the scroll bar both begin half a step above the first row's text position.
  login.agreement.wheelX1 = left;
  login.agreement.wheelY1 = listTop + step / 2;
  login.agreement.wheelX2 = right;
  login.agreement.wheelY2 = listBottom;
  login.agreement.maxOffset = std::max(count - fitting, 0);
  // The range must be set before this clamp, since a wider page or a new text can leave fewer rows
  // than the kept offset allows. With 30 rows and 8 fitting the range ends at 22, so an offset of
  // 25 becomes 22 and rows 22 to 29 are shown.
  login.agreement.offset = std::clamp(login.agreement.offset, 0, login.agreement.maxOffset);
  double y = listTop;
  // Empty rows draw nothing but still move y down, which keeps the space between paragraphs.
  for (int i = login.agreement.offset; i < count && i < login.agreement.offset + fitting; ++i, y -= step)
    if (!rows[static_cast<size_t>(i)].empty()) DrawText(rows[static_cast<size_t>(i)], left, y, 13, pal.brightText);
  DrawListScrollBar(login.agreement, right - barWidth, listTop + step / 2, right, listBottom, fitting, count, 0.04,
                    false);
}
