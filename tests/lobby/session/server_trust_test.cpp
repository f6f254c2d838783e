// The trust file's bounds: the fullest file the program writes is one it
// reads back, and a server it cannot write is kept for the run without
// spoiling the file for the others.
#include "lobby/session/server_trust.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

using palvestrine::ServerTrust;
using testing::HasSubstr;

namespace {

// 32 pairs of the digit.
std::string Fingerprint(char digit) {
  std::string text(2, digit);
  for (int i = 1; i < 32; ++i) text += ':' + std::string(2, digit);
  return text;
}

// The longest key there is: a 255-byte host, the largest port; `n` tells
// them apart.
std::string LongestKey(size_t n) {
  std::string host = std::to_string(n) + ".";
  host += std::string(255 - host.size(), 'h');
  return host + ":65535";
}

}  // namespace

TEST(ServerTrust, TheFullestFileItWritesIsOneItReads) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "server_trust.json";
  nlohmann::json servers = nlohmann::json::object();
  for (size_t n = 1; n < ServerTrust::kMaxServers; ++n)
    servers[LongestKey(n)] = {{"certificate_sha256", Fingerprint('A')}, {"without_tls", true}};
  test::WriteFile(file, nlohmann::json{{"servers", servers}}.dump(2));

  ServerTrust trust;
  trust.Load(file);
  ASSERT_EQ(trust.Problem(), "");
  std::string error;
  ASSERT_TRUE(trust.KeepCertificate(LongestKey(ServerTrust::kMaxServers), Fingerprint('B'), error)) << error;
  ASSERT_TRUE(trust.AllowWithoutTls(LongestKey(ServerTrust::kMaxServers), error)) << error;
  EXPECT_LE(test::ReadFile(file).size(), ServerTrust::kMaxFileBytes);

  ServerTrust again;
  again.Load(file);
  EXPECT_EQ(again.Problem(), "");
  ASSERT_NE(again.Find(LongestKey(ServerTrust::kMaxServers)), nullptr);
  EXPECT_EQ(again.Find(LongestKey(ServerTrust::kMaxServers))->fingerprint, Fingerprint('B'));

  // One more is kept for this run only.
  const std::string extra = "extra.example:8200";
  EXPECT_FALSE(again.KeepCertificate(extra, Fingerprint('C'), error));
  EXPECT_THAT(error, HasSubstr("holds 1000 servers already"));
  ASSERT_NE(again.Find(extra), nullptr);
  EXPECT_EQ(again.Find(extra)->fingerprint, Fingerprint('C'));
  EXPECT_THAT(test::ReadFile(file), testing::Not(HasSubstr(extra)));
}

TEST(ServerTrust, AServerTheFileCannotHoldIsKeptForTheRunAndTheFileStaysWritable) {
  const std::string kUnwritable[] = {"caf\xc3\xa9.example:8200",
                                     "bad\xff:8200",
                                     "a\"b:8200",
                                     "a\\b:8200",
                                     "Upper.example:8200",
                                     "a b:8200",
                                     ":8200",
                                     "host:65536",
                                     "host:",
                                     "host",
                                     std::string(256, 'h') + ":1"};
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "server_trust.json";
  ServerTrust trust;
  trust.Load(file);
  for (const std::string& key : kUnwritable) {
    SCOPED_TRACE(key);
    std::string error;
    EXPECT_FALSE(trust.KeepCertificate(key, Fingerprint('A'), error));
    EXPECT_THAT(error, HasSubstr("cannot be written in the server trust file"));
    ASSERT_NE(trust.Find(key), nullptr);
    // The servers it can hold are still saved.
    EXPECT_TRUE(trust.AllowWithoutTls("good.example:8200", error)) << error;
  }
  ServerTrust again;
  again.Load(file);
  EXPECT_EQ(again.Problem(), "");
  EXPECT_NE(again.Find("good.example:8200"), nullptr);
  for (const std::string& key : kUnwritable) EXPECT_EQ(again.Find(key), nullptr) << key;
}
