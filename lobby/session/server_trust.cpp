#include "lobby/session/server_trust.h"

#include <set>
#include <utility>
#include <vector>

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

// Room for a wrong value nested inside one entry to be skipped alone; a parsed
// document is walked recursively, so deeper is refused whole.
constexpr size_t kMaxDepth = 16;

// A file's text as a log line can carry it: the first 64 bytes, printable
// ASCII.
std::string Shown(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size() && i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    shown += c >= ' ' && c < 0x7f ? static_cast<char>(c) : '?';
  }
  return text.size() > 64 ? shown + "..." : shown;
}

// What Load learns of the file's entries.
struct Reading {
  std::string file;
  std::set<std::string> duplicates;
  std::map<std::string, ServerTrust::Server> servers;
  std::vector<std::string> lines;
  size_t skipped = 0;

  void Skip(const std::string& key, const std::string& why) {
    if (++skipped <= ServerTrust::kMaxSkippedLines)
      lines.push_back("the server trust file " + file + ": the entry \"" + Shown(key) + "\" is skipped (" + why + ")");
  }
};

// Why the entry cannot be used; empty when it can (`server` then holds it).
std::string ReadEntry(const std::string& key, const json& entry, ServerTrust::Server& server) {
  if (!IsServerKey(key)) return "it is not written as host:port in plain lower-case ASCII";
  if (!entry.is_object()) return "it is not an object";
  if (const auto f = entry.find("certificate_sha256"); f != entry.end()) {
    if (!f->is_string() || !IsCertificateFingerprint(f->get<std::string>()))
      return "\"certificate_sha256\" is not a SHA-256 fingerprint (32 hex pairs joined by colons)";
    server.fingerprint = f->get<std::string>();
  }
  if (const auto w = entry.find("without_tls"); w != entry.end()) {
    if (!w->is_boolean()) return "\"without_tls\" is not true or false";
    server.withoutTls = w->get<bool>();
  }
  return "";
}

// Reads the document's servers, skipping each entry that does not read;
// the words of what is wrong when the document as a whole is not one.
std::string ReadServers(const json& doc, Reading& reading) {
  if (!doc.is_object()) return "it is not a json object";
  const auto list = doc.find("servers");
  if (list == doc.end()) return "";
  if (!list->is_object()) return "\"servers\" is not an object";
  for (const auto& [key, entry] : list->items()) {
    ServerTrust::Server server;
    std::string why = reading.duplicates.contains(key) ? "it is named more than once" : ReadEntry(key, entry, server);
    if (why.empty() && reading.servers.size() >= ServerTrust::kMaxServers)
      why = "the file holds at most " + std::to_string(ServerTrust::kMaxServers) + " servers";
    if (why.empty())
      reading.servers[key] = server;
    else
      reading.Skip(key, why);
  }
  return "";
}

// A copy of the file moved aside before, which may name servers it lacks.
std::string CopyKeptAside(const std::string& file) {
  for (int n = 1; n < 100; ++n) {
    const std::string kept = file + ".bad" + (n == 1 ? "" : "." + std::to_string(n));
    std::error_code ec;
    if (std::filesystem::symlink_status(kept, ec).type() != std::filesystem::file_type::not_found) return kept;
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
  doubt_.clear();
  skipped_.clear();
  moveAside_ = false;
  keptAside_.clear();
  const std::string name = file.string();
  const platform::FileContents read = platform::ReadRegularFile(name, kMaxFileBytes);
  Reading reading;
  reading.file = name;
  std::string wrong;
  if (read.status == platform::FileOpenStatus::kMissing) {
  } else if (read.status == platform::FileOpenStatus::kFailed) {
    wrong = read.error;
  } else if (JsonNestingDepth(read.bytes) > kMaxDepth) {
    wrong = "it is nested deeper than a trust file is";
  } else {
    // json keeps the last of a name given twice: which one the player meant
    // is not known, so such a server is skipped.
    std::string topKey;
    std::set<std::string> seen;
    bool serversSeen = false;
    bool serversTwice = false;
    const json::parser_callback_t notice = [&](int depth, json::parse_event_t event, json& parsed) {
      if (event != json::parse_event_t::key) return true;
      const std::string& key = parsed.get_ref<const std::string&>();
      if (depth == 1) {
        if (key == "servers") {
          serversTwice = serversTwice || serversSeen;
          serversSeen = true;
        }
        topKey = key;
      } else if (depth == 2 && topKey == "servers" && !seen.insert(key).second) {
        reading.duplicates.insert(key);
      }
      return true;
    };
    const json doc = json::parse(read.bytes, notice, false);
    wrong = doc.is_discarded() ? "it is not json"
            : serversTwice     ? "it names \"servers\" more than once"
                               : ReadServers(doc, reading);
  }
  if (!wrong.empty()) {
    problem_ = "the server trust file " + name + " could not be read (" + wrong + ")";
    doubt_ = problem_;
    moveAside_ = true;
    return;
  }
  servers_ = std::move(reading.servers);
  skipped_ = std::move(reading.lines);
  if (reading.skipped > kMaxSkippedLines)
    skipped_.push_back("the server trust file " + name + ": " + std::to_string(reading.skipped - kMaxSkippedLines) +
                       " more entries are skipped");
  if (reading.skipped > 0) {
    doubt_ = std::to_string(reading.skipped) + (reading.skipped == 1 ? " entry" : " entries") +
             " of the server trust file " + name + " could not be read";
    moveAside_ = true;
    return;
  }
  if (const std::string kept = CopyKeptAside(name); !kept.empty())
    doubt_ = "a copy of the server trust file kept aside as " + kept +
             " may name servers the file lacks (remove it once you have looked at it)";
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
  if (file_.empty()) file_ = ServerTrustFilePath();
  if (moveAside_) {
    // What the player wrote is kept whole, never replaced by what of it read.
    std::error_code ec;
    if (std::filesystem::symlink_status(file_, ec).type() != std::filesystem::file_type::not_found) {
      std::string why;
      keptAside_ = KeepBrokenJsonFile(file_.string(), &why);
      if (keptAside_.empty()) {
        error = doubt_ + "; it could not be moved aside (" + why + "), so this holds for this run only";
        return false;
      }
      problem_ = "the server trust file that could not be read is kept as " + keptAside_ +
                 "; a new one holds what is kept from now on";
    }
    moveAside_ = false;
  }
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
