#include "lobby/session/lobby_connection.h"

#include <limits>
#include <system_error>

namespace palvestrine {

LobbyConnection::LobbyConnection() = default;

LobbyConnection::~LobbyConnection() { Disconnect(); }

bool LobbyConnection::Connect(const std::string& newHost, int newPort) {
  Disconnect();
  ClearOutgoing();
  host = newHost;
  port = newPort;
  lastReceiveMs = 0;
  running = true;
  try {
    worker = std::thread(&LobbyConnection::Run, this, timings_);
  } catch (const std::system_error& e) {
    running = false;
    PushEvent(LobbyEventKind::Error, std::string("network thread could not start: ") + e.what());
    return false;
  }
  return true;
}

void LobbyConnection::Disconnect() {
  running = false;
  if (worker.joinable()) worker.join();
  connected = false;
  lastReceiveMs = 0;
  ClearOutgoing();
}

void LobbyConnection::SendLine(const std::string& line) {
  if (line.empty()) return;
  if (line.find_first_of("\r\n") != std::string::npos) {
    PushEvent(LobbyEventKind::Error, "refused to send a line holding a line break");
    return;
  }
  std::lock_guard<std::mutex> lock(outgoingMutex);
  outgoingLines.push_back(line);
}

std::vector<std::string> LobbyConnection::QueuedLines() const {
  std::lock_guard<std::mutex> lock(outgoingMutex);
  return {outgoingLines.begin(), outgoingLines.end()};
}

std::vector<LobbyEvent> LobbyConnection::TakeEvents() {
  std::lock_guard<std::mutex> lock(eventMutex);
  std::vector<LobbyEvent> out(std::make_move_iterator(eventQueue.begin()), std::make_move_iterator(eventQueue.end()));
  eventQueue.clear();
  return out;
}

double LobbyConnection::SecondsSinceReceive() const {
  const int64_t last = lastReceiveMs.load();
  if (last <= 0) return std::numeric_limits<double>::infinity();
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  return static_cast<double>(now - last) / 1000.0;
}

void LobbyConnection::PushEvent(LobbyEventKind kind, std::string text) {
  std::lock_guard<std::mutex> lock(eventMutex);
  eventQueue.push_back(LobbyEvent{kind, std::move(text)});
}

bool LobbyConnection::PopOutgoing(std::string& line) {
  std::lock_guard<std::mutex> lock(outgoingMutex);
  if (outgoingLines.empty()) return false;
  line = std::move(outgoingLines.front());
  outgoingLines.pop_front();
  return true;
}

void LobbyConnection::ClearOutgoing() {
  std::lock_guard<std::mutex> lock(outgoingMutex);
  outgoingLines.clear();
}

}  // namespace palvestrine
