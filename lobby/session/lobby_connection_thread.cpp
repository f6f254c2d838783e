// The network thread of the lobby connection: the connect, STLS and the TLS
// handshake, the conversation, and its socket writes.

#include <algorithm>

#include "framework/core/ascii_text.h"
#include "lobby/session/chat_message.h"
#include "lobby/session/lobby_connection.h"
#include "lobby/session/send_pacer.h"
#include "lobby/session/server_line.h"

namespace palvestrine {

// Run owns the socket and closes it itself, since nothing here closes it on destruction. Negotiate
// leaves `tls` empty when it settles for a plain conversation, and the later steps choose between
// plain and TLS by testing this pointer.
struct LobbyConnection::Link {
  platform::SocketHandle socket = platform::kNoSocket;
  // None: the conversation is plain.
  std::unique_ptr<TlsClient> tls;
};

namespace {

using Clock = std::chrono::steady_clock;

// Steady time, so a change of the wall clock cannot stretch or cut an interval. The value has no
// calendar meaning; it is good for differences.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// A socket error as the system words it ("connection refused"), for the
// player to read.
std::string ErrorWords(int error) { return AsciiLower(platform::SocketErrorText(error)); }

// Whole seconds are shortened, other durations stay exact: 10000 ms gives "10 s", 1500 ms gives
// "1500 ms".
std::string SecondsText(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The server's yes to STLS: the next bytes on the socket are its TLS.
constexpr std::string_view kStlsAccepted = "OK cmd=STLS";
// Lines a server may send before it answers STLS; one that sends more is
// taken for a server that never will.
constexpr size_t kMaxLinesBeforeStlsAnswer = 64;

// The word must stand alone or be followed by a space, so "FAILED cmd=STLS" counts and "FAILEDX"
// does not. Searching backwards from position 0 tests the start of the line and nothing else.
bool IsRefusal(const std::string& line) { return line == "FAILED" || line.rfind("FAILED ", 0) == 0; }

}  // namespace

// False covers a timeout, a failed wait and a stop alike, so callers look at `running` or retry
// the socket call to tell them apart.
bool LobbyConnection::WaitWritable(platform::SocketHandle socket, int64_t timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (running) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const int64_t remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    int error = 0;
    // Waiting in slices of at most 100 ms lets a cleared `running` be noticed soon. The lower
    // bound of 1 matters at the end: 0.4 ms left truncates to 0, which would spin without waiting
    // until the deadline.
    const platform::WaitResult result =
        platform::WaitWritable(socket, static_cast<int>(std::clamp<int64_t>(remaining, 1, 100)), error);
    if (result == platform::WaitResult::Ready) return true;
    if (result == platform::WaitResult::Failed) return false;
  }
  return false;
}

// Loops over partial writes on the non-blocking socket until all bytes are handed over. `failure`
// is filled for Stalled and Failed but stays as it was for Stopped; the negotiation relies on that
// to end silently when the thread is being stopped.
LobbyConnection::Written LobbyConnection::WriteBytes(platform::SocketHandle socket, const std::string& data,
                                                     const LobbyTimings& timings, std::string& failure) {
  size_t sent = 0;
  auto stalledSince = Clock::now();
  while (sent < data.size()) {
    int error = 0;
    const long n = platform::SendBytes(socket, data.data() + sent, data.size() - sent, error);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      // Each bit of progress restarts the stall clock, so a slow server that keeps reading is not
      // cut off, however long the whole write takes.
      stalledSince = Clock::now();
    } else if (n == 0) {
      failure = "send failed: socket wrote zero bytes";
      return Written::Failed;
    } else if (platform::IsInterrupted(error)) {
      continue;
    } else if (platform::IsWouldBlock(error)) {
      // A false result is no verdict yet: after a failed wait the next SendBytes reports the real
      // error, and after a timeout the stall limit below decides.
      if (WaitWritable(socket, 100)) continue;
      if (!running) return Written::Stopped;
      if (Clock::now() - stalledSince < timings.writeStallTimeout) continue;
      // The count joins the rest of this write with the lines still queued behind it, so it covers
      // what is lost with the connection.
      failure = "server stopped reading; " + std::to_string(data.size() - sent + QueuedOutgoingBytes()) +
                " bytes could not be sent";
      return Written::Stalled;
    } else {
      failure = "send failed: " + ErrorWords(error);
      return Written::Failed;
    }
  }
  return Written::Whole;
}

// Writes one line and reports it as LineSent, which therefore also happens for the PING and PONG
// the thread sends itself. `wire` is set before the write, so it means something to the caller
// only when the result is true.
bool LobbyConnection::WriteLine(Link& link, const std::string& line, const LobbyTimings& timings, std::string& stall,
                                size_t& wire) {
  std::string data = line + '\n';
  if (link.tls) {
    if (!link.tls->WriteText(data)) {
      PushEvent(LobbyEventKind::Error, "send failed: " + link.tls->Error());
      return false;
    }
    // From here `data` is TLS output rather than the text, so its size, and with it the flood
    // accounting, includes what TLS adds.
    data = link.tls->TakeOutgoing();
  }
  std::string failure;
  wire = data.size();
  switch (WriteBytes(link.socket, data, timings, failure)) {
    case Written::Whole: PushEvent(LobbyEventKind::LineSent, line); return true;
    case Written::Stalled: stall = failure; return false;
    case Written::Failed: PushEvent(LobbyEventKind::Error, failure); return false;
    case Written::Stopped: return false;
  }
  return false;
}

// Returns after one successful read of at most 4096 bytes, which replace the contents of `bytes`;
// a line may therefore be split over several calls. The wait is sliced so that a stop is seen
// within about 100 ms.
LobbyConnection::Arrival LobbyConnection::ReceiveBefore(platform::SocketHandle socket, Clock::time_point deadline,
                                                        std::string& bytes, int& error) {
  while (running) {
    const auto now = Clock::now();
    if (now >= deadline) return Arrival::TimedOut;
    const int64_t remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    const platform::WaitResult wait =
        platform::WaitReadable(socket, static_cast<int>(std::clamp<int64_t>(remaining, 1, 100)), error);
    if (wait == platform::WaitResult::TimedOut) continue;
    if (wait == platform::WaitResult::Failed) return Arrival::Failed;
    char chunk[4096];
    const long n = platform::ReceiveBytes(socket, chunk, sizeof chunk, error);
    if (n == 0) return Arrival::Closed;
    if (n < 0) {
      // A socket reported readable may still have nothing to give. That is no failure, and the
      // loop waits again against the same deadline.
      if (platform::IsWouldBlock(error) || platform::IsInterrupted(error)) continue;
      return Arrival::Failed;
    }
    bytes.assign(chunk, static_cast<size_t>(n));
    return Arrival::Bytes;
  }
  return Arrival::Stopped;
}

// Works on its own copy of the timings, so a SetTimings during the connection does not reach this
// thread. Each way out closes an opened socket and clears `running`. A connection that fails
// before Connected ends with an Error event and no Disconnected.
void LobbyConnection::Run(LobbyTimings timings) {
  Link link;
  link.socket = OpenSocket(timings);
  if (link.socket == platform::kNoSocket) {
    running = false;
    return;
  }
  platform::SetKeepAlive(link.socket, 30, 15, 4);
  // One reader serves both the negotiation and the conversation. On a plain connection the start
  // of a line read during the negotiation is thus completed by later bytes; with TLS, Negotiate
  // has made sure that it holds nothing.
  ReceivedLines reader(timings.maxLineBytes, kChatLineBytes, &KeptServerLineBytes);
  auto security = std::make_shared<ConnectionSecurity>();
  security->host = host;
  security->port = port;
  std::vector<ReceivedLine> held;
  std::string text;
  if (!Negotiate(link, timings, reader, *security, held, text)) {
    platform::CloseSocket(link.socket);
    running = false;
    return;
  }
  // Set before the event is queued, so a consumer that reacts to Connected already finds
  // IsConnected true, unless the connection has ended meanwhile.
  connected = true;
  lastReceiveMs = NowMs();
  PushEvent(LobbyEventKind::Connected, host + ":" + std::to_string(port), std::move(security));
  // Without TLS the conversation goes on from the greeting read before.
  if (!link.tls) PushReceivedLines(held);

  const std::string stopReason = Converse(link, reader, std::move(text), timings);

  // Down before the peer can see the close, so no one who saw it reads "connected".
  connected = false;
  platform::CloseSocket(link.socket);
  running = false;
  // An empty reason means Converse has queued its own Disconnected event; pushing here as well
  // would report the end twice.
  if (!stopReason.empty()) PushEvent(LobbyEventKind::Disconnected, stopReason);
}

// Tries the addresses in the order the resolver gave them, each with a connect timeout of its own:
// three silent addresses at 5 s each take about 15 s. The error reported is the last one noted,
// not one for each address.
platform::SocketHandle LobbyConnection::OpenSocket(const LobbyTimings& timings) {
  std::vector<platform::SocketAddress> addresses;
  std::string resolveError;
  if (!platform::ResolveStreamAddresses(host, std::to_string(port), addresses, resolveError)) {
    PushEvent(LobbyEventKind::Error, "getaddrinfo failed: " + resolveError);
    return platform::kNoSocket;
  }

  platform::SocketHandle socket = platform::kNoSocket;
  int lastError = 0;
  for (const platform::SocketAddress& address : addresses) {
    if (!running) break;
    int error = 0;
    const platform::SocketHandle candidate = platform::OpenNonBlockingSocket(address, error);
    if (candidate == platform::kNoSocket) {
      lastError = error;
      continue;
    }
    const platform::ConnectStart start = platform::StartConnect(candidate, address, error);
    if (start == platform::ConnectStart::Connected) {
      socket = candidate;
      break;
    }
    lastError = error;
    if (start == platform::ConnectStart::Pending) {
      if (WaitWritable(candidate, timings.connectTimeout.count())) {
        int pending = 0;
        // A socket also becomes writable when its connect has failed, so writability alone proves
        // nothing; the pending error must be 0 before the socket is taken.
        if (platform::PendingSocketError(candidate, pending) && pending == 0) {
          socket = candidate;
          break;
        }
        lastError = pending;
      } else if (running) {
        lastError = platform::TimedOutError();
      }
    }
    // Reached by the candidates that lost; the one that connected has left the loop before this
    // and stays open for the caller.
    platform::CloseSocket(candidate);
  }
  if (socket == platform::kNoSocket) {
    PushEvent(LobbyEventKind::Error, "connect failed: " + ErrorWords(lastError));
  }
  return socket;
}

// True has two outcomes: with `link.tls` set, the handshake is complete and `text` holds what
// followed it; without it, the conversation goes on in plain text from `held`, and `security` says
// why.
bool LobbyConnection::Negotiate(Link& link, const LobbyTimings& timings, ReceivedLines& reader,
                                ConnectionSecurity& security, std::vector<ReceivedLine>& held, std::string& text) {
  const auto fail = [&](const std::string& reason) {
    // A wait cut short by Disconnect is no TLS failure, so nothing is reported once `running` is
    // cleared.
    if (running) PushEvent(LobbyEventKind::Error, "TLS failed: " + reason);
    return false;
  };
  std::vector<ReceivedLine> lines;
  std::string bytes;
  int error = 0;
  // More lines before `deadline`; the words of what ended the wait, or "".
  const auto readLines = [&](Clock::time_point deadline, const std::string& awaited) -> std::string {
    switch (ReceiveBefore(link.socket, deadline, bytes, error)) {
      case Arrival::Bytes:
        if (reader.Take(bytes, lines)) return "";
        return "the server sent a line longer than " + std::to_string(timings.maxLineBytes) + " bytes";
      case Arrival::TimedOut: return "timeout";
      case Arrival::Closed: return "the server closed the connection before " + awaited;
      case Arrival::Failed: return ErrorWords(error);
      case Arrival::Stopped: return "stopped";
    }
    return "stopped";
  };

  // The greeting: said again inside TLS; without TLS the first line read.
  for (const auto deadline = Clock::now() + timings.tlsTimeout; lines.empty();) {
    const std::string why = readLines(deadline, "its greeting");
    if (why == "timeout") return fail("no greeting from the server within " + SecondsText(timings.tlsTimeout));
    if (!why.empty()) return why == "stopped" ? false : fail(why);
  }
  std::string failure;
  if (WriteBytes(link.socket, "STLS\n", timings, failure) != Written::Whole)
    return failure.empty() ? false : fail(failure);

  // The greeting is kept aside for the plain case. It is also why judging starts at index 1 below:
  // `lines` keeps growing over the reads, and `next` marks the first line not yet looked at.
  held.push_back(lines.front());
  // One deadline for all the reads that follow, so a server that trickles unrelated lines cannot
  // keep pushing the end of the wait back.
  const auto deadline = Clock::now() + timings.stlsAnswerTimeout;
  for (size_t next = 1;;) {
    for (; next < lines.size(); ++next) {
      const ReceivedLine& line = lines[next];
      // The `dropped` test keeps a shortened line from passing for the exact answer.
      if (line.dropped == 0 && line.text == kStlsAccepted) {
        // Whatever came after the yes came before our handshake: a server
        // never sends it, and a man in the middle would.
        if (next + 1 < lines.size() || reader.Holding())
          return fail("the server sent more bytes right after agreeing to TLS, before the handshake");
        // What was said in the clear before it is not read.
        for (size_t i = 1; i < next; ++i) PushEvent(LobbyEventKind::Info, "before TLS (not read): " + lines[i].text);
        return Handshake(link, timings, security, text);
      }
      held.push_back(line);
      if (IsRefusal(line.text)) {
        security.withoutTlsReason = "the server answered STLS with \"" + line.text + "\"";
        return true;
      }
    }
    // The greeting counts too: with 64 lines held the wait goes on, with 65 it ends and the
    // conversation is plain. The check comes after a whole batch, so the number in the text can be
    // higher than 65.
    if (held.size() > kMaxLinesBeforeStlsAnswer) {
      security.withoutTlsReason = "the server sent " + std::to_string(held.size()) + " lines without answering STLS";
      return true;
    }
    const std::string why = readLines(deadline, "it answered STLS");
    // Silence here means a server without TLS and lets the connection go on, while a timeout
    // before the greeting ended it. A close or a socket error still ends it.
    if (why == "timeout") {
      security.withoutTlsReason = "the server did not answer STLS within " + SecondsText(timings.stlsAnswerTimeout);
      return true;
    }
    if (!why.empty()) return why == "stopped" ? false : fail(why);
  }
}

// Alternates between letting TLS advance, sending what it produced and feeding it what arrived,
// under one deadline for the whole exchange.
bool LobbyConnection::Handshake(Link& link, const LobbyTimings& timings, ConnectionSecurity& security,
                                std::string& text) {
  const auto fail = [&](const std::string& reason) {
    if (running) PushEvent(LobbyEventKind::Error, "TLS failed: " + reason);
    return false;
  };
  link.tls = std::make_unique<TlsClient>(host);
  const auto deadline = Clock::now() + timings.tlsTimeout;
  std::string bytes;
  for (;;) {
    // The step is judged only after the pending output has gone out. The last message of a
    // finished handshake would otherwise stay behind and leave the server waiting.
    const TlsClient::Step step = link.tls->Handshake();
    std::string failure;
    if (link.tls->HasOutgoing() &&
        WriteBytes(link.socket, link.tls->TakeOutgoing(), timings, failure) != Written::Whole)
      return failure.empty() ? false : fail(failure);
    if (step == TlsClient::Step::Failed) return fail(link.tls->Error());
    if (step == TlsClient::Step::Done) break;
    int error = 0;
    switch (ReceiveBefore(link.socket, deadline, bytes, error)) {
      case Arrival::Bytes: link.tls->Feed(bytes); break;
      case Arrival::TimedOut: return fail("the TLS handshake did not finish within " + SecondsText(timings.tlsTimeout));
      case Arrival::Closed: return fail("the server closed the connection during the TLS handshake");
      case Arrival::Failed: return fail(ErrorWords(error));
      case Arrival::Stopped: return false;
    }
  }
  // The TLS client's report replaces the whole struct, so the host and port that Run filled in are
  // carried over first.
  ConnectionSecurity secured = link.tls->Security();
  secured.host = security.host;
  secured.port = security.port;
  security = std::move(secured);
  // The server's first lines may have come with the end of the handshake.
  if (link.tls->ReadText(text) == TlsClient::Read::Failed) return fail(link.tls->Error());
  return true;
}

// Queues the lines in arrival order, splitting the batch at each PING. For "A", "PING", "B" it
// queues "A" and "PING", calls `pong`, then queues "B". When `pong` fails the rest of the batch is
// dropped and `tooLong` stays untouched, which is how the caller tells the two failures apart.
bool LobbyConnection::TakeText(std::string_view text, ReceivedLines& reader, const std::function<bool()>& pong,
                               bool& tooLong) {
  // The lines of one receive are queued together: one lock and one wake
  // for all of them. A server that never ends its line must not grow the
  // buffer without end.
  std::vector<ReceivedLine> received;
  const bool fits = reader.Take(text, received);
  size_t from = 0;
  for (size_t i = 0; i < received.size(); ++i) {
    if (received[i].dropped != 0 || received[i].text != "PING") continue;
    // Everything up to the PING is queued before the PONG goes out.
    std::vector<ReceivedLine> upToPing(std::make_move_iterator(received.begin() + static_cast<std::ptrdiff_t>(from)),
                                       std::make_move_iterator(received.begin() + static_cast<std::ptrdiff_t>(i) + 1));
    from = i + 1;
    PushReceivedLines(upToPing);
    if (!pong()) return false;
  }
  // The elements before `from` were moved out and queued above, so these husks must go before the
  // remainder is queued.
  received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(from));
  PushReceivedLines(received);
  tooLong = !fits;
  return fits;
}

// Each round writes what is queued, checks the heartbeat and the silence limits, and then waits up
// to 100 ms for bytes. Reading and writing share this one thread, so a line queued during the wait
// goes out in the next round.
std::string LobbyConnection::Converse(Link& link, ReceivedLines& reader, std::string text,
                                      const LobbyTimings& timings) {
  auto lastPing = Clock::now();
  auto pendingSince = lastPing;
  auto lastReceive = lastPing;
  bool pingPending = false;
  std::string stopReason;
  bool disconnectQueued = false;
  // Two ways to end: `endWith` queues the Disconnected event at once and makes the result empty,
  // while `stop` leaves the reason for Run to queue after the socket is closed. Using both for one
  // end lets `endWith` win.
  auto endWith = [&](std::string reason) {
    PushEvent(LobbyEventKind::Disconnected, std::move(reason));
    disconnectQueued = true;
  };
  const auto stop = [&](std::string reason) {
    stopReason = std::move(reason);
    running = false;
  };

  std::string stall;
  // Every line written counts against the flood limit, by the bytes it took
  // on the wire (TLS adds its own); the paced ones wait for room in it.
  SendPacer pacer(timings.floodWindow.count(), timings.pacedWindowBytes);
  const auto write = [&](const std::string& line) {
    size_t wire = 0;
    if (!WriteLine(link, line, timings, stall, wire)) return false;
    pacer.Wrote(NowMs(), wire);
    return true;
  };
  // A server repeating PING is answered once a second, never a PONG a line:
  // that alone would pass its flood limit.
  int64_t lastPongMs = NowMs() - kPongIntervalMs;
  const auto pong = [&] {
    const int64_t nowMs = NowMs();
    // A skipped PING still counts as success. With PINGs at 0, 400 and 1100 ms, the first and the
    // third get a PONG.
    if (nowMs - lastPongMs < kPongIntervalMs) return true;
    lastPongMs = nowMs;
    if (write("PONG")) return true;
    stop(stall.empty() ? "PONG send failed" : stall);
    return false;
  };
  // False when the conversation ends.
  const auto take = [&](std::string_view received) {
    bool tooLong = false;
    if (received.empty() || TakeText(received, reader, pong, tooLong)) return true;
    if (tooLong) endWith("server sent a line longer than " + std::to_string(timings.maxLineBytes) + " bytes");
    return false;
  };
  // Lines that came with the end of the handshake are handled before the first wait, as the socket
  // may not become readable again for them.
  if (!take(text)) running = false;
  while (running) {
    std::string line;
    bool flushed = true;
    while (flushed && NextLineToWrite(line, pacer, NowMs())) flushed = write(line);
    if (!flushed) {
      stop(stall);
      break;
    }

    const auto now = Clock::now();
    // PINGs go out on their own schedule, whether or not the server has been talking.
    if (now - lastPing >= timings.heartbeatInterval) {
      if (!write("PING")) {
        stop(stall.empty() ? "heartbeat send failed" : stall);
        break;
      }
      lastPing = now;
      // Later PINGs do not move the start of an unanswered wait. With the default timings and a
      // server silent from the start, PINGs go out at 20, 40 and 60 s, and the connection ends at
      // 65 s, counted from the first.
      if (!pingPending) pendingSince = now;
      pingPending = true;
    }
    if (pingPending && now - pendingSince >= timings.heartbeatTimeout) {
      endWith("heartbeat timeout: no server traffic after PING");
      break;
    }
    if (now - lastReceive >= timings.idleTimeout) {
      endWith("connection idle timeout");
      break;
    }

    // The main thread has not taken what was received: leave the bytes in the
    // socket so TCP pushes back, and do not count the wait as silence.
    if (!WaitForEventRoom(timings, 100)) {
      // Both clocks are moved because unread bytes may be waiting in the socket. The loop still
      // returns to the top, so outgoing lines and PINGs continue while reading is paused.
      lastReceive = Clock::now();
      pendingSince = lastReceive;
      continue;
    }

    int error = 0;
    std::string bytes;
    const Arrival arrival = ReceiveBefore(link.socket, Clock::now() + std::chrono::milliseconds(100), bytes, error);
    if (arrival == Arrival::TimedOut || arrival == Arrival::Stopped) continue;
    if (arrival != Arrival::Bytes) {
      endWith(arrival == Arrival::Closed ? "server closed connection" : platform::SocketErrorText(error));
      break;
    }
    // Raw bytes count as life, whatever they hold: any traffic answers a pending PING, not just a
    // PONG, and so do TLS bytes that yield no text yet.
    lastReceive = Clock::now();
    lastReceiveMs = NowMs();
    pingPending = false;
    if (!link.tls) {
      if (!take(bytes)) break;
      continue;
    }
    std::string end;
    text.clear();
    // `stop` clears `running` but does not leave the loop, so text decrypted before the failed
    // write is still queued below.
    if (!Decrypt(link, bytes, text, timings, end)) stop(end);
    // What came before an end is still read.
    if (!take(text) || !running) break;
    if (!end.empty()) {
      // Reached when TLS closed or failed while its output could be written; the event follows the
      // lines that came before it.
      endWith(end);
      break;
    }
  }
  if (disconnectQueued) return "";
  return stopReason.empty() ? "network thread stopped" : stopReason;
}

// Text and an end can come from the same bytes, so a set `end` does not make the result false; the
// caller takes the text first and then acts on `end`.
bool LobbyConnection::Decrypt(Link& link, const std::string& bytes, std::string& text, const LobbyTimings& timings,
                              std::string& end) {
  link.tls->Feed(bytes);
  const TlsClient::Read read = link.tls->ReadText(text);
  if (read == TlsClient::Read::Closed) end = "server closed connection";
  if (read == TlsClient::Read::Failed) end = link.tls->Error();
  // Reading may call for an answer (a new key, the end of TLS).
  std::string failure;
  if (!link.tls->HasOutgoing()) return true;
  switch (WriteBytes(link.socket, link.tls->TakeOutgoing(), timings, failure)) {
    case Written::Whole: return true;
    // The stall replaces a reason set by the read above.
    case Written::Stalled: end = failure; return false;
    case Written::Failed: PushEvent(LobbyEventKind::Error, failure); return false;
    case Written::Stopped: return false;
  }
  return false;
}

}  // namespace palvestrine
