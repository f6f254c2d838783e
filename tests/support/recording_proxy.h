#pragma once
// A TCP proxy on 127.0.0.1 between a client and a server on another loopback
// port: it forwards every byte both ways and keeps them, so a test can read
// what crossed the wire. One connection at a time, each to a new connection
// to the server.

#include <mutex>
#include <string>
#include <thread>

namespace test {

class RecordingProxy {
 public:
  explicit RecordingProxy(int serverPort);
  ~RecordingProxy();
  RecordingProxy(const RecordingProxy&) = delete;
  RecordingProxy& operator=(const RecordingProxy&) = delete;

  int port() const { return port_; }
  // Every byte of every connection so far, in each direction.
  std::string FromClient() const;
  std::string FromServer() const;

 private:
  void Serve();
  // Forwards between the two until either closes or the proxy stops.
  void Relay(int client, int server);

  int serverPort_;
  int listenFd_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  bool stop_ = false;
  std::string fromClient_;
  std::string fromServer_;
};

}  // namespace test
