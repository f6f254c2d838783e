#pragma once
// The one TCP connection to a lobby server. A network thread resolves,
// connects, asks for TLS (STLS after the server's greeting, then the
// handshake), keeps the link alive with PING, writes queued lines and cuts
// the received bytes into lines; the main thread queues lines and drains
// events.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "lobby/session/received_lines.h"
#include "lobby/session/send_pacer.h"
#include "lobby/session/tls_client.h"
#include "platform/socket.h"

namespace palvestrine {

enum class LobbyEventKind : int {
  // text: host ":" port; `security`: TLS or why not. Sent once the server
  // answered STLS (or did not) and TLS is up, before any line.
  Connected = 0,
  Disconnected = 1,  // text: the reason
  LineReceived = 2,  // text: the line without LF and one trailing CR; never empty
  LineSent = 3,      // text: the line as queued, once written completely
  Error = 4,
  Info = 5,  // never emitted by the connection; consumers accept it
};

struct LobbyEvent {
  LobbyEventKind kind = LobbyEventKind::Info;
  std::string text;
  // LineReceived: the bytes of the line after `text` that the connection did
  // not keep (KeptServerLineBytes); 0 for a whole line.
  size_t dropped = 0;
  // Connected: what the connection's security came to.
  std::shared_ptr<const ConnectionSecurity> security = nullptr;
};

// The connection's durations and limits; tests shorten them.
struct LobbyTimings {
  std::chrono::milliseconds connectTimeout{5000};
  // The server's greeting, and then the TLS handshake, each within this.
  std::chrono::milliseconds tlsTimeout{10000};
  // A server that has not answered STLS by then offers no TLS.
  std::chrono::milliseconds stlsAnswerTimeout{5000};
  std::chrono::nanoseconds heartbeatInterval{std::chrono::seconds(20)};
  std::chrono::nanoseconds heartbeatTimeout{std::chrono::seconds(45)};
  std::chrono::nanoseconds idleTimeout{std::chrono::seconds(75)};
  // A server line longer than this ends the connection; an outgoing line
  // longer than this is refused. Of a shorter one, only what is worth
  // keeping reaches the main thread (KeptServerLineBytes).
  size_t maxLineBytes = size_t{1} << 20;
  // A socket that stays unwritable this long ends the connection: the server
  // stopped reading.
  std::chrono::milliseconds writeStallTimeout{10000};
  // Received lines waiting for the main thread, by count and by bytes. At
  // either limit the socket is not read until the main thread catches up, so
  // TCP pushes back on the server instead of memory growing. The count holds
  // what one frame of the lobby window may take (64,000): at a slow frame
  // rate a smaller queue, not the frame's budget, would pace a flood.
  size_t maxQueuedEvents = 64000;
  size_t maxQueuedBytes = size_t{8} << 20;
  // Lines sent with SendPacedLine go out while every line written in the
  // last `floodWindow` leaves them room in `pacedWindowBytes` (send_pacer.h):
  // half the real server's 20,000 bytes in 10 s.
  std::chrono::milliseconds floodWindow{10000};
  size_t pacedWindowBytes = 10000;
};

class LobbyConnection {
 public:
  LobbyConnection();
  ~LobbyConnection();
  LobbyConnection(const LobbyConnection&) = delete;
  LobbyConnection& operator=(const LobbyConnection&) = delete;

  // Stops any previous thread, drops queued lines and the lines the previous
  // connection received and nobody read (a greeting of the server left must
  // not log in on the next one before it is judged), and starts a new
  // network thread. Failures arrive as events.
  bool Connect(const std::string& host, int port);
  // Stops and joins the thread; queued lines are dropped, queued events stay.
  void Disconnect();
  // Queues a line (the LF is added when writing). Empty lines are ignored; a
  // line holding CR or LF (so text pasted into chat cannot add protocol
  // commands), NUL or another control character but TAB, or longer than the
  // line limit is refused with an Error event.
  void SendLine(const std::string& line);
  // Queues a line the client sends on its own, refused as SendLine refuses:
  // it waits behind the other lines and is written only while the flood
  // limit leaves it room (LobbyTimings::pacedWindowBytes). A kept line (a
  // login's burst) goes before the droppable ones and is never dropped.
  enum class Paced { Droppable, Kept };
  void SendPacedLine(const std::string& line, Paced kind = Paced::Droppable);
  // Queues a line of which only the newest counts (the own status), refused
  // as SendLine refuses: a line of the same command still waiting is dropped
  // (it would be stale), and this one goes at once (`paced` false) or waits,
  // paced, after the kept lines and before the droppable ones. However many
  // arrive, at most one of each command waits.
  void SendNewestLine(const std::string& line, bool paced);
  // Drops the droppable paced lines not yet written (they would bring
  // nothing).
  void DropPacedLines();
  // The next line the network thread writes at `nowMs`: a line sent with
  // SendLine, else a paced one that `pacer` leaves room for. The caller
  // counts it in `pacer` once written; tests drive it on their own clock.
  bool NextLineToWrite(std::string& line, SendPacer& pacer, int64_t nowMs);
  // The queued events, oldest first, at most `maxEvents` of them and, past
  // the first, no more than `maxBytes` of text together; the rest stay
  // queued.
  std::vector<LobbyEvent> TakeEvents(size_t maxEvents = std::numeric_limits<size_t>::max(),
                                     size_t maxBytes = std::numeric_limits<size_t>::max());
  // Events queued and not yet taken.
  size_t QueuedEvents();
  // The lines queued and not yet written, in the order they were queued
  // (a copy).
  std::vector<std::string> QueuedLines() const;
  // Seconds since bytes last arrived; +infinity when none since the connect.
  double SecondsSinceReceive() const;
  // True from the Connected event until the thread ends or Disconnect.
  bool IsConnected() const { return connected.load(); }
  // Takes effect at the next Connect.
  void SetTimings(const LobbyTimings& timings) { timings_ = timings; }
  // Called from the network thread after each event it queues (to wake a
  // waiting main loop). Set before Connect.
  void SetEventWake(std::function<void()> wake) { wake_ = std::move(wake); }

 private:
  // One connection's socket and, once the server agreed to it, its TLS.
  struct Link;
  enum class Arrival { Bytes, TimedOut, Closed, Stopped, Failed };
  enum class Written { Whole, Stalled, Failed, Stopped };

  // The thread body: connect, secure, converse, close.
  void Run(LobbyTimings timings);
  // Resolves the host and connects to the first address that answers;
  // kNoSocket (with an Error event) when none does.
  platform::SocketHandle OpenSocket(const LobbyTimings& timings);
  // Reads the server's greeting, sends STLS and takes the answer: "OK
  // cmd=STLS" starts the handshake; a refusal, silence or a long wait means
  // no TLS (said in `security`), and the plain lines read so far, the
  // greeting first, are in `held`. False (with an Error event) when the
  // connection cannot go on.
  bool Negotiate(Link& link, const LobbyTimings& timings, ReceivedLines& reader, ConnectionSecurity& security,
                 std::vector<ReceivedLine>& held, std::string& text);
  // The TLS handshake; `text` is what the server sent after it.
  bool Handshake(Link& link, const LobbyTimings& timings, ConnectionSecurity& security, std::string& text);
  // Sends queued lines and heartbeats and receives lines until the connection
  // ends; the reason when it ended without a Disconnected event yet. `text`:
  // what arrived with the end of the handshake.
  std::string Converse(Link& link, ReceivedLines& reader, std::string text, const LobbyTimings& timings);
  // Cuts received text into lines and queues them, answering PING with
  // `pong`. False when the connection must end: `pong` failed, or a line
  // was too long (`tooLong` is then set).
  bool TakeText(std::string_view text, ReceivedLines& reader, const std::function<bool()>& pong, bool& tooLong);
  // Waits until `deadline` for bytes and reads what came, in `bytes`.
  Arrival ReceiveBefore(platform::SocketHandle socket, std::chrono::steady_clock::time_point deadline,
                        std::string& bytes, int& error);
  // TLS's share of a receive: the text that `bytes` complete, and the end
  // of TLS or a failure in `end`. False when writing TLS's answer failed
  // (`end` holds a stall's reason; an Error event said other failures).
  bool Decrypt(Link& link, const std::string& bytes, std::string& text, const LobbyTimings& timings, std::string& end);
  // Every event but a received line (PushReceivedLines counts their bytes).
  void PushEvent(LobbyEventKind kind, std::string text, std::shared_ptr<const ConnectionSecurity> security = nullptr);
  void DropUnreadLines();
  // Queues the lines as LineReceived events, in order, and empties `lines`.
  void PushReceivedLines(std::vector<ReceivedLine>& lines);
  // Waits (at most `ms`) until the received lines queued for the main thread
  // are below both limits; false while they are not.
  bool WaitForEventRoom(const LobbyTimings& timings, int ms);
  // False (with an Error event) for a line that must not be sent.
  bool Sendable(const std::string& line);
  bool PopOutgoing(std::string& line);
  // The next paced line, kept ones first, when `pacer` leaves room for its
  // bytes (its LF counted) at `nowMs`.
  bool PopPaced(std::string& line, SendPacer& pacer, int64_t nowMs);
  size_t QueuedOutgoingBytes() const;
  // False when the line could not be written; `stall` then holds the reason
  // when the socket stayed unwritable (an Error event said why otherwise).
  // `wire`: the bytes it took on the wire.
  bool WriteLine(Link& link, const std::string& line, const LobbyTimings& timings, std::string& stall, size_t& wire);
  // Writes all of `data`; what went wrong in `failure` otherwise.
  Written WriteBytes(platform::SocketHandle socket, const std::string& data, const LobbyTimings& timings,
                     std::string& failure);
  bool WaitWritable(platform::SocketHandle socket, int64_t timeoutMs);
  void ClearOutgoing();

  // At most one PONG in this many ms answers the server's PINGs.
  static constexpr int64_t kPongIntervalMs = 1000;

  std::atomic<bool> running{false};
  std::function<void()> wake_;
  std::atomic<bool> connected{false};
  std::atomic<int64_t> lastReceiveMs{0};
  std::thread worker;
  mutable std::mutex outgoingMutex;
  // Each queued line with its place in the order of queueing.
  std::deque<std::pair<uint64_t, std::string>> outgoingLines;
  std::deque<std::pair<uint64_t, std::string>> keptPacedLines;
  // The newest paced line of each command sent with SendNewestLine.
  std::deque<std::pair<uint64_t, std::string>> newestPacedLines;
  std::deque<std::pair<uint64_t, std::string>> pacedLines;
  uint64_t queuedCount_ = 0;
  std::mutex eventMutex;
  std::condition_variable eventsTaken;
  std::deque<LobbyEvent> eventQueue;
  size_t queuedLineBytes = 0;  // text bytes of the queued LineReceived events
  std::string host;
  int32_t port = 0;
  LobbyTimings timings_;
};

}  // namespace palvestrine
