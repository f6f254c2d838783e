#pragma once
// What the player trusts of each lobby server met (its host, lower-cased, and
// port): the SHA-256 fingerprint of the certificate it showed the first time,
// or the one the player accepted since, and whether the player allowed
// logging in to it without TLS. Kept in server_trust.json in the config
// folder, replaced whole at every change, owner-only.
//
// The file is the player's and may be edited: it is read only when it is a
// regular file of at most kMaxFileBytes, and one that cannot be read or does
// not hold what this file holds is said in Problem(), left as it is (never
// written in that run) and not used; what the player decides is then kept
// for the run only.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace palvestrine {

class ServerTrust {
 public:
  struct Server {
    // Empty: no certificate met or accepted yet.
    std::string fingerprint;
    bool withoutTls = false;
  };
  static constexpr size_t kMaxFileBytes = size_t{1} << 20;
  // As many servers as the file can hold at their longest (an entry takes
  // under 500 bytes), so a file this program writes is one it reads.
  static constexpr size_t kMaxServers = 1000;

  // The file's servers; a missing file holds none.
  void Load(const std::filesystem::path& file);
  // The key of a server: its host lower-cased, ':' and the port.
  static std::string Key(const std::string& host, int port);
  // Nullptr for a server never met.
  const Server* Find(const std::string& key) const;
  // Keeps the certificate, or the player's leave to log in without TLS, and
  // saves the file; false (`error` says why) when it could not be saved:
  // the change then holds for this run.
  bool KeepCertificate(const std::string& key, const std::string& fingerprint, std::string& error);
  bool AllowWithoutTls(const std::string& key, std::string& error);
  // Why the file could not be used; empty when it could (or is missing).
  const std::string& Problem() const { return problem_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  // Changes the server's entry and saves; one the file cannot hold (an
  // address it cannot write, one past kMaxServers) is kept for this run.
  bool Keep(const std::string& key, const std::function<void(Server&)>& change, std::string& error);
  bool Save(std::string& error);

  std::filesystem::path file_;
  // What the file holds, and what it cannot.
  std::map<std::string, Server> servers_;
  std::map<std::string, Server> runOnly_;
  std::string problem_;
};

std::filesystem::path ServerTrustFilePath();

}  // namespace palvestrine
