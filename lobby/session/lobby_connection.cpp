/*
 * Runs a server connection on a worker thread and passes data between it and the caller through
 * locked queues. Outgoing lines wait in four queues under outgoingMutex, numbered by one shared
 * counter; events and received lines wait in one queue under eventMutex. TakeEvents drains that
 * queue and wakes a worker held back in WaitForEventRoom. Connect always stops the previous worker
 * before starting another.
 */
#include "lobby/session/lobby_connection.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "framework/core/printable_text.h"

namespace palvestrine {

LobbyConnection::LobbyConnection() = default;

// A std::thread destroyed while still joinable ends the program, so the worker is joined first.
LobbyConnection::~LobbyConnection() { Disconnect(); }

// Disconnect joins the old worker before host and port change. Unread lines of the old connection
// are dropped, while its other events stay queued for the caller.
bool LobbyConnection::Connect(const std::string& newHost, int newPort) {
  Disconnect();
  ClearOutgoing();
  DropUnreadLines();
  host = newHost;
  port = newPort;
  lastReceiveMs = 0;
  // Set before the thread starts, so that the new worker does not see the false left by
  // Disconnect.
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

// Clears running before the notify, so a worker waiting in WaitForEventRoom sees the stop and
// gives up. It must not be called on the worker thread, which cannot join itself. Lines not yet
// written are discarded, but queued events survive.
void LobbyConnection::Disconnect() {
  running = false;
  eventsTaken.notify_all();
  if (worker.joinable()) worker.join();
  connected = false;
  lastReceiveMs = 0;
  ClearOutgoing();
}

// An empty line is refused silently, the other refusals queue an Error event. The senders call
// this before locking outgoingMutex, so PushEvent and its wake callback run without that lock.
bool LobbyConnection::Sendable(const std::string& line) {
  if (line.empty()) return false;
  if (line.find_first_of("\r\n") != std::string::npos) {
    PushEvent(LobbyEventKind::Error, "refused to send a line holding a line break");
    return false;
  }
  if (HasControlCharacters(line, true)) {
    PushEvent(LobbyEventKind::Error, "refused to send a line holding a control character");
    return false;
  }
  if (line.size() > timings_.maxLineBytes) {
    PushEvent(LobbyEventKind::Error, "refused to send a line of " + std::to_string(line.size()) +
                                         " bytes; the limit is " + std::to_string(timings_.maxLineBytes));
    return false;
  }
  return true;
}

void LobbyConnection::SendLine(const std::string& line) {
  if (!Sendable(line)) return;
  std::lock_guard<std::mutex> lock(outgoingMutex);
  // The number is drawn under the lock, so it gives one order across all four queues, which
  // QueuedLines sorts by.
  outgoingLines.emplace_back(queuedCount_++, line);
}

void LobbyConnection::SendPacedLine(const std::string& line, Paced kind) {
  if (!Sendable(line)) return;
  std::lock_guard<std::mutex> lock(outgoingMutex);
  (kind == Paced::Kept ? keptPacedLines : pacedLines).emplace_back(queuedCount_++, line);
}

void LobbyConnection::SendNewestLine(const std::string& line, bool paced) {
  if (!Sendable(line)) return;
  const std::string_view word = std::string_view(line).substr(0, line.find(' '));
  std::lock_guard<std::mutex> lock(outgoingMutex);
  // Only newestPacedLines is searched: with "A 1" waiting there, sending "A 2" removes it and
  // joins at the back, not in the old place. This happens for an unpaced line too, so an older
  // paced one cannot follow it out.
  std::erase_if(newestPacedLines, [&](const std::pair<uint64_t, std::string>& waiting) {
    return std::string_view(waiting.second).substr(0, waiting.second.find(' ')) == word;
  });
  (paced ? newestPacedLines : outgoingLines).emplace_back(queuedCount_++, line);
}

void LobbyConnection::DropPacedLines() {
  std::lock_guard<std::mutex> lock(outgoingMutex);
  // Swapping with an empty deque also releases the memory. Kept and newest lines stay queued.
  decltype(pacedLines)().swap(pacedLines);
}

std::vector<std::string> LobbyConnection::QueuedLines() const {
  std::lock_guard<std::mutex> lock(outgoingMutex);
  std::vector<std::pair<uint64_t, std::string>> queued(outgoingLines.begin(), outgoingLines.end());
  queued.insert(queued.end(), keptPacedLines.begin(), keptPacedLines.end());
  queued.insert(queued.end(), newestPacedLines.begin(), newestPacedLines.end());
  queued.insert(queued.end(), pacedLines.begin(), pacedLines.end());
  // The numbers are unique, so the sort restores the order of sending and never compares texts.
  std::sort(queued.begin(), queued.end());
  std::vector<std::string> lines;
  lines.reserve(queued.size());
  for (auto& [order, line] : queued) lines.push_back(std::move(line));
  return lines;
}

std::vector<LobbyEvent> LobbyConnection::TakeEvents(size_t maxEvents, size_t maxBytes) {
  std::vector<LobbyEvent> out;
  {
    std::lock_guard<std::mutex> lock(eventMutex);
    const size_t n = std::min(maxEvents, eventQueue.size());
    out.reserve(n);
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) {
      bytes += eventQueue.front().text.size();
      // The first event is taken even if it alone exceeds maxBytes; otherwise an oversized one
      // would block the queue for good.
      if (i > 0 && bytes > maxBytes) break;
      // Only received lines count towards queuedLineBytes, so the subtraction mirrors
      // PushReceivedLines and must come before the text is moved out.
      if (eventQueue.front().kind == LobbyEventKind::LineReceived) queuedLineBytes -= eventQueue.front().text.size();
      out.push_back(std::move(eventQueue.front()));
      eventQueue.pop_front();
    }
    // A deque keeps its blocks; a drained flood gives its memory back.
    if (eventQueue.empty()) std::deque<LobbyEvent>().swap(eventQueue);
  }
  eventsTaken.notify_all();
  return out;
}

size_t LobbyConnection::QueuedEvents() {
  std::lock_guard<std::mutex> lock(eventMutex);
  return eventQueue.size();
}

// Waits up to ms milliseconds until both the event count and the line bytes are below their
// limits. The limits are checked only here, as the push methods add without looking.
bool LobbyConnection::WaitForEventRoom(const LobbyTimings& timings, int ms) {
  std::unique_lock<std::mutex> lock(eventMutex);
  const auto roomy = [&] {
    return eventQueue.size() < timings.maxQueuedEvents && queuedLineBytes < timings.maxQueuedBytes;
  };
  eventsTaken.wait_for(lock, std::chrono::milliseconds(ms), [&] { return roomy() || !running; });
  // Tested again because the wait also ends on a timeout or a stop.
  return roomy();
}

double LobbyConnection::SecondsSinceReceive() const {
  const int64_t last = lastReceiveMs.load();
  // Zero means nothing has been received on this connection, reported as infinitely long ago.
  if (last <= 0) return std::numeric_limits<double>::infinity();
  const int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  return static_cast<double>(now - last) / 1000.0;
}

void LobbyConnection::DropUnreadLines() {
  std::lock_guard<std::mutex> lock(eventMutex);
  std::erase_if(eventQueue, [](const LobbyEvent& event) { return event.kind == LobbyEventKind::LineReceived; });
  // Zero is exact, since the lines just erased were the only events counted.
  queuedLineBytes = 0;
}

void LobbyConnection::PushEvent(LobbyEventKind kind, std::string text,
                                std::shared_ptr<const ConnectionSecurity> security) {
  {
    std::lock_guard<std::mutex> lock(eventMutex);
    eventQueue.push_back(LobbyEvent{kind, std::move(text), 0, std::move(security)});
  }
  // Called after the lock is released, so the callback may itself call TakeEvents without
  // deadlocking on eventMutex.
  if (wake_) wake_();
}

// Takes the lock and wakes the receiver once per batch, not per line. The caller's vector comes
// back empty, ready for reuse.
void LobbyConnection::PushReceivedLines(std::vector<ReceivedLine>& lines) {
  if (lines.empty()) return;
  {
    std::lock_guard<std::mutex> lock(eventMutex);
    for (ReceivedLine& line : lines) {
      queuedLineBytes += line.text.size();
      eventQueue.push_back(LobbyEvent{LobbyEventKind::LineReceived, std::move(line.text), line.dropped});
    }
  }
  lines.clear();
  if (wake_) wake_();
}

bool LobbyConnection::PopOutgoing(std::string& line) {
  std::lock_guard<std::mutex> lock(outgoingMutex);
  if (outgoingLines.empty()) return false;
  line = std::move(outgoingLines.front().second);
  outgoingLines.pop_front();
  return true;
}

bool LobbyConnection::PopPaced(std::string& line, SendPacer& pacer, int64_t nowMs) {
  std::lock_guard<std::mutex> lock(outgoingMutex);
  // Kept lines go before newest ones, and those before plain paced ones. Only the front of the
  // chosen queue is offered to the pacer, so a refused line also holds back the queues after it.
  auto& queue = !keptPacedLines.empty() ? keptPacedLines : !newestPacedLines.empty() ? newestPacedLines : pacedLines;
  if (queue.empty() || !pacer.Allows(nowMs, queue.front().second.size() + 1)) return false;
  line = std::move(queue.front().second);
  queue.pop_front();
  return true;
}

bool LobbyConnection::NextLineToWrite(std::string& line, SendPacer& pacer, int64_t nowMs) {
  // The pacer is consulted only when no unpaced line is waiting.
  return PopOutgoing(line) || PopPaced(line, pacer, nowMs);
}

// Counts one byte more than each line's text, as PopPaced does when it asks the pacer.
size_t LobbyConnection::QueuedOutgoingBytes() const {
  std::lock_guard<std::mutex> lock(outgoingMutex);
  size_t bytes = 0;
  for (const auto& [order, line] : outgoingLines) bytes += line.size() + 1;
  for (const auto& [order, line] : keptPacedLines) bytes += line.size() + 1;
  for (const auto& [order, line] : newestPacedLines) bytes += line.size() + 1;
  for (const auto& [order, line] : pacedLines) bytes += line.size() + 1;
  return bytes;
}

void LobbyConnection::ClearOutgoing() {
  std::lock_guard<std::mutex> lock(outgoingMutex);
  outgoingLines.clear();
  keptPacedLines.clear();
  newestPacedLines.clear();
  pacedLines.clear();
}

}  // namespace palvestrine
