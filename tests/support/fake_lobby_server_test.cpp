#include "tests/support/fake_lobby_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace {

// A client that takes what the server sends at a steady 2.5 MB a second,
// 128 KiB at a time; the bytes it got once the server closed.
size_t ReadSlowly(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  std::vector<char> chunk(128 << 10);
  size_t total = 0;
  for (;;) {
    size_t got = 0;
    while (got < chunk.size()) {
      const ssize_t n = ::recv(fd, chunk.data() + got, chunk.size() - got, 0);
      if (n <= 0) {
        ::close(fd);
        return total + got;
      }
      got += static_cast<size_t>(n);
    }
    total += got;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A client slower than the bytes a script pushes, which keeps taking them, is
// sent all of them: the server gives up only on a client that takes nothing
// for its patience (10 s, here scaled to 2 s), however long the whole send.
TEST(FakeLobbyServer, SendsAScriptLongerThanItsPatienceToAClientThatKeepsReading) {
  test::ScopedEnv env;
  env.Set("MARVOLUND_TEST_TIME_SCALE", "0.2");
  const std::string bytes(24u << 20, 'x');
  test::FakeLobbyServer server;
  // The reader speaks no STLS: the script plays from the first byte.
  server.Security(test::FakeLobbyServer::Tls::Refused).SendBytes(bytes).CloseConnection();
  EXPECT_EQ(ReadSlowly(server.port()), bytes.size());
}

}  // namespace
