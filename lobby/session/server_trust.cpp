#include "lobby/session/server_trust.h"

#include <nlohmann/json.hpp>

#include "framework/core/ascii_text.h"
#include "framework/core/json_file.h"
#include "lobby/session/tls_client.h"
#include "lobby/session/user_folders.h"
#include "platform/regular_file.h"

namespace palvestrine {
namespace {

using nlohmann::json;

// A host name is at most 253 bytes; an address less.
constexpr size_t kMaxHostBytes = 255;

bool IsServerKey(const std::string& key) {
  const size_t colon = key.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon > kMaxHostBytes) return false;
  const std::string port = key.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  if (std::stoi(port) > 65535) return false;
  // A host is ASCII (a name beyond it is written in punycode); nothing json
  // would have to escape, so an entry's size is bounded and always writable.
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (c <= ' ' || c >= 0x7f || (c >= 'A' && c <= 'Z') || c == '"' || c == '\\') return false;
  }
  return true;
}

// The servers of the document, or the words of what is wrong with it.
std::string ReadServers(const json& doc, std::map<std::string, ServerTrust::Server>& servers) {
  if (!doc.is_object()) return "it is not a json object";
  const auto list = doc.find("servers");
  if (list == doc.end()) return "";
  if (!list->is_object()) return "\"servers\" is not an object";
  if (list->size() > ServerTrust::kMaxServers)
    return "it names more than " + std::to_string(ServerTrust::kMaxServers) + " servers";
  for (const auto& [key, entry] : list->items()) {
    const std::string where = "the server \"" + key.substr(0, kMaxHostBytes) + "\"";
    if (!IsServerKey(key)) return where + " is not written as host:port";
    if (!entry.is_object()) return where + " is not an object";
    ServerTrust::Server server;
    if (const auto f = entry.find("certificate_sha256"); f != entry.end()) {
      if (!f->is_string() || !IsCertificateFingerprint(f->get<std::string>()))
        return where + ": \"certificate_sha256\" is not a SHA-256 fingerprint (32 hex pairs joined by colons)";
      server.fingerprint = f->get<std::string>();
    }
    if (const auto w = entry.find("without_tls"); w != entry.end()) {
      if (!w->is_boolean()) return where + ": \"without_tls\" is not true or false";
      server.withoutTls = w->get<bool>();
    }
    servers[key] = server;
  }
  return "";
}

}  // namespace

std::filesystem::path ServerTrustFilePath() { return RoamingConfigDir() / "server_trust.json"; }

std::string ServerTrust::Key(const std::string& host, int port) {
  return AsciiLower(host) + ":" + std::to_string(port);
}

void ServerTrust::Load(const std::filesystem::path& file) {
  file_ = file;
  servers_.clear();
  runOnly_.clear();
  problem_.clear();
  const platform::FileContents read = platform::ReadRegularFile(file.string(), kMaxFileBytes);
  if (read.status == platform::FileOpenStatus::kMissing) return;
  std::string wrong;
  if (read.status == platform::FileOpenStatus::kFailed) {
    wrong = read.error;
  } else if (JsonNestingDepth(read.bytes) > 3) {
    wrong = "it is nested deeper than a trust file is";
  } else {
    const json doc = json::parse(read.bytes, nullptr, false);
    wrong = doc.is_discarded() ? "it is not json" : ReadServers(doc, servers_);
  }
  if (wrong.empty()) return;
  servers_.clear();
  problem_ = "the server trust file " + file.string() + " cannot be used (" + wrong +
             "): it is left as it is, and certificates met are kept for this run only";
}

const ServerTrust::Server* ServerTrust::Find(const std::string& key) const {
  for (const auto* servers : {&servers_, &runOnly_}) {
    const auto found = servers->find(key);
    if (found != servers->end()) return &found->second;
  }
  return nullptr;
}

bool ServerTrust::Keep(const std::string& key, const std::function<void(Server&)>& change, std::string& error) {
  if (const auto found = servers_.find(key); found != servers_.end()) {
    change(found->second);
    return Save(error);
  }
  if (IsServerKey(key) && servers_.size() < kMaxServers) {
    Server& server = servers_[key];
    if (const auto held = runOnly_.find(key); held != runOnly_.end()) {
      server = held->second;
      runOnly_.erase(held);
    }
    change(server);
    return Save(error);
  }
  change(runOnly_[key]);
  error = IsServerKey(key) ? "the server trust file holds " + std::to_string(kMaxServers) +
                                 " servers already, so this holds for this run only"
                           : "this server's address cannot be written in the server trust file, so this holds for "
                             "this run only";
  return false;
}

bool ServerTrust::KeepCertificate(const std::string& key, const std::string& fingerprint, std::string& error) {
  return Keep(
      key,
      [&](Server& server) {
        server.fingerprint = fingerprint;
        // A server met with TLS has it from now on: a leave to go without
        // ends here, so a later connection without TLS is asked about again.
        server.withoutTls = false;
      },
      error);
}

bool ServerTrust::AllowWithoutTls(const std::string& key, std::string& error) {
  return Keep(
      key, [](Server& server) { server.withoutTls = true; }, error);
}

bool ServerTrust::Save(std::string& error) {
  if (!problem_.empty()) {
    error = problem_;
    return false;
  }
  if (file_.empty()) file_ = ServerTrustFilePath();
  json list = json::object();
  for (const auto& [key, server] : servers_) {
    json entry = json::object();
    if (!server.fingerprint.empty()) entry["certificate_sha256"] = server.fingerprint;
    if (server.withoutTls) entry["without_tls"] = true;
    list[key] = std::move(entry);
  }
  json doc = json::object();
  doc["servers"] = std::move(list);
  std::string why;
  try {
    if (WriteJsonFileAtomic(file_.string(), doc, &why, 0600)) return true;
  } catch (const json::exception& e) {
    why = e.what();
  }
  error = "the server trust file " + file_.string() + " could not be saved (" + why + ")";
  return false;
}

}  // namespace palvestrine
