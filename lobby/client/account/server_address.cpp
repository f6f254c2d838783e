// Which lobby server: a typed address or one of the two presets.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "framework/core/ascii_text.h"
#include "lobby/client/account/account.h"

namespace palvestrine {

namespace {

// A port's digits: at most 65535; none when the text is not only digits or
// too large to read.
std::optional<int> ReadPortDigits(std::string_view digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return std::min(value, 65535);
}

}  // namespace

std::string Account::ServerAddressText() const {
  return wiring_.settings->server_host + ":" + std::to_string(wiring_.settings->server_port);
}

void Account::ApplyServerAddress(const std::string& text) {
  Settings& settings = *wiring_.settings;
  std::string address = AsciiTrim(text);
  if (address.empty()) {
    settings.server_host.clear();
    settings.server_port = 0;
  } else {
    const size_t scheme = address.find("://");
    if (scheme != std::string::npos) address.erase(0, scheme + 3);
    const size_t path = address.find('/');
    if (path != std::string::npos) address.erase(path);
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
      settings.server_host = address;
    } else {
      const std::string port = address.substr(colon + 1);
      if (port.find_first_not_of("0123456789") == std::string::npos) {
        settings.server_host = address.substr(0, colon);
        // No digits, or a number too large for an int, keeps the port.
        if (const std::optional<int> value = ReadPortDigits(port)) settings.server_port = *value;
      } else {
        // Not a port (an IPv6 address, "host:x"): the whole text is the host.
        settings.server_host = address;
      }
    }
  }
  wiring_.session->serverHost = settings.server_host;
  wiring_.session->serverPort = settings.server_port;
}

void Account::SetServerHost(std::string host) {
  wiring_.settings->server_host = std::move(host);
  wiring_.session->serverHost = wiring_.settings->server_host;
}

void Account::SetServerPort(std::string_view digits) {
  wiring_.settings->server_port = ReadPortDigits(digits).value_or(0);
  wiring_.session->serverPort = wiring_.settings->server_port;
}

void Account::ApplyServerPreset(int index) {
  ApplyServerAddress(std::string(ServerPresetHost(index)) + ":" + std::to_string(kServerPresetPort));
  wiring_.services->StoreSettings();
  wiring_.services->Log("lobby source set to " + ServerAddressText());
}

}  // namespace palvestrine
