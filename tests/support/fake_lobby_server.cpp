#include "tests/support/fake_lobby_server.h"

#include "tests/support/test_time.h"
#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace test {
namespace {

using Clock = std::chrono::steady_clock;

// On `port`, or a free one when it is 0.
int ListenOnLoopback(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  // A server started again on its old port binds beside that one's closed
  // connections.
  const int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t size = sizeof address;
  // With port 0 the kernel picks the port during bind, so getsockname has to come after it; the
  // number then goes back to the caller through `port`.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Leading blanks are skipped and a blank line gives an empty word: "  JOIN main" has start 2 and
// end 6, which gives "JOIN".
std::string FirstWord(const std::string& line) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  const size_t end = line.find_first_of(" \t", start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The bytes OpenSSL has for the peer, taken.
std::string TakeOutgoing(SSL* ssl) {
  // The write side is a memory buffer, so the pending count is the exact size to take. Nothing
  // pending gives an empty string, which callers treat as nothing to send.
  BIO* out = SSL_get_wbio(ssl);
  std::string bytes(BIO_ctrl_pending(out), '\0');
  const int n = bytes.empty() ? 0 : BIO_read(out, bytes.data(), static_cast<int>(bytes.size()));
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

}  // namespace

// The socket listens before the thread starts, so a client may connect as soon as the constructor
// returns; it waits in the queue until accepted. `port_` then holds the real port, also when 0 was
// asked for.
FakeLobbyServer::FakeLobbyServer(int port) : port_(port) {
  listenFd_ = ListenOnLoopback(8, port_);
  // Both ends must not block: the drain loops read until the pipe is empty and would hang there,
  // and a full pipe would stop the test thread in Wake.
  if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  thread_ = std::thread(&FakeLobbyServer::Serve, this);
}

FakeLobbyServer::~FakeLobbyServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  // Woken after `stop_` is set, so the thread finds it on its next round. The descriptors are
  // closed only after the join, since the thread still polls them until then.
  Wake();
  thread_.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

FakeLobbyServer& FakeLobbyServer::SendLine(const std::string& line) { return SendBytes(line + "\n"); }

// Each connection copies the script when it starts, so a step added later is played only on later
// connections.
FakeLobbyServer& FakeLobbyServer::SendBytes(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(Step{Step::kSend, bytes, Ms(0)});
  return *this;
}

// The duration is taken as given, not stretched by the test time scale as the waits are.
FakeLobbyServer& FakeLobbyServer::Pause(Ms duration) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(Step{Step::kPause, {}, duration});
  return *this;
}

// Satisfied by any line of the same connection that begins with `prefix`, also one that came
// before this step. When the timeout passes the script goes on with the next step all the same.
FakeLobbyServer& FakeLobbyServer::AwaitLine(const std::string& prefix, Ms timeout) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(Step{Step::kAwait, prefix, timeout});
  return *this;
}

FakeLobbyServer& FakeLobbyServer::CloseConnection() {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(Step{Step::kClose, {}, Ms(0)});
  return *this;
}

// Sends only the first `bytes` bytes of the encrypted line, then closes. On a connection in the
// clear nothing is sent and the connection just closes.
FakeLobbyServer& FakeLobbyServer::SendCutRecord(const std::string& line, size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(Step{Step::kCutRecord, line + "\n", Ms(0), bytes});
  return *this;
}

FakeLobbyServer& FakeLobbyServer::Security(Tls tls) {
  std::lock_guard<std::mutex> lock(mutex_);
  tls_ = tls;
  return *this;
}

FakeLobbyServer& FakeLobbyServer::Certificate(const TestCertificate& certificate) {
  std::lock_guard<std::mutex> lock(mutex_);
  certificate_ = certificate;
  return *this;
}

// Entry i belongs to connection i, counted from 0; connections past the end of the list have no
// fault. An entry takes effect only once the client has sent STLS.
FakeLobbyServer& FakeLobbyServer::Faults(std::vector<Fault> faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = std::move(faults);
  return *this;
}

// Applies to what is sent under TLS after the handshake; 0 sends without cutting.
FakeLobbyServer& FakeLobbyServer::CutRecordsInto(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  recordPiece_ = bytes;
  return *this;
}

// A command has either fixed lines or an answerer, and the later call replaces the other kind. The
// serving loop copies both maps each round, so a change also reaches a connection already open.
FakeLobbyServer& FakeLobbyServer::Reply(const std::string& command, std::vector<std::string> lines) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.erase(command);
  replies_[command] = std::move(lines);
  return *this;
}

FakeLobbyServer& FakeLobbyServer::Answer(const std::string& command, Answerer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_.erase(command);
  answers_[command] = std::move(answer);
  return *this;
}

FakeLobbyServer& FakeLobbyServer::AnswerPing(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  answerPing_ = on;
  return *this;
}

// The bytes go out as they are, so a line needs its own "\n". They are sent while the connection
// is in a pause, a wait or past its script; pushes left over when a new connection is accepted are
// dropped.
void FakeLobbyServer::Push(const std::string& bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pushes_.push_back(bytes);
  }
  Wake();
}

// Ends the connection being served. The flag is cleared on the next accept, so a call made with no
// connection open does not cut the next one.
void FakeLobbyServer::CloseNow() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closeNow_ = true;
  }
  Wake();
}

// The lines of all connections in one list, oldest connection first, so an index into it keeps its
// meaning as more lines arrive.
std::vector<std::string> FakeLobbyServer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> all;
  for (const auto& lines : received_) all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

std::vector<std::string> FakeLobbyServer::ReceivedInTheClear(int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || index >= static_cast<int>(receivedInTheClear_.size())) return {};
  return receivedInTheClear_[static_cast<size_t>(index)];
}

std::vector<std::string> FakeLobbyServer::ReceivedOn(int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || index >= static_cast<int>(received_.size())) return {};
  return received_[static_cast<size_t>(index)];
}

int FakeLobbyServer::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

int FakeLobbyServer::ClientCloses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clientCloses_;
}

// `ready` runs with the mutex held, so it must read the members directly: calling Received() or
// another locking method from it would lock the same mutex twice.
bool FakeLobbyServer::WaitUntil(Ms timeout, const std::function<bool()>& ready) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, test_time::Scaled(timeout), ready);
}

// Compares the whole line, over all connections, and counts lines that came before the call.
bool FakeLobbyServer::WaitForLine(const std::string& line, Ms timeout) const {
  return WaitUntil(timeout, [&] {
    for (const auto& lines : received_)
      for (const auto& l : lines)
        if (l == line) return true;
    return false;
  });
}

bool FakeLobbyServer::WaitForLineStartingWith(const std::string& prefix, Ms timeout) const {
  return WaitUntil(timeout, [&] {
    for (const auto& lines : received_)
      for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
  });
}

bool FakeLobbyServer::WaitForConnections(int count, Ms timeout) const {
  return WaitUntil(timeout, [&] { return connections_ >= count; });
}

bool FakeLobbyServer::WaitForClientCloses(int count, Ms timeout) const {
  return WaitUntil(timeout, [&] { return clientCloses_ >= count; });
}

FakeLobbyServer& FakeLobbyServer::FloodLimit(size_t bytesPerSecond, int seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  floodBytesPerSecond_ = bytesPerSecond;
  floodSeconds_ = seconds;
  return *this;
}

int FakeLobbyServer::FloodCuts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return floodCuts_;
}

size_t FakeLobbyServer::MostBytesInFloodWindow() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mostInFloodWindow_;
}

// Counts bytes in one bucket per second and sums those of the last `floodSeconds_` seconds, the
// current one included. With 5 seconds at second 100, buckets up to 95 go and 96 to 100 stay; at
// 1000 bytes per second a sum of 5000 passes and 5001 is a cut.
bool FakeLobbyServer::WithinFloodLimit(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t second = std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
  if (floodBuckets_.empty() || floodBuckets_.back().first != second) floodBuckets_.emplace_back(second, 0);
  floodBuckets_.back().second += bytes;
  while (floodBuckets_.front().first <= second - floodSeconds_) floodBuckets_.pop_front();
  size_t sum = 0;
  for (const auto& bucket : floodBuckets_) sum += bucket.second;
  // Kept before the limit is looked at, so the peak can be read also when no limit is set (0).
  mostInFloodWindow_ = std::max(mostInFloodWindow_, sum);
  if (floodBytesPerSecond_ == 0 || sum <= floodBytesPerSecond_ * static_cast<size_t>(floodSeconds_)) return true;
  ++floodCuts_;
  return false;
}

void FakeLobbyServer::Wake() {
  const char byte = 1;
  // The result does not matter: if the pipe is full, the bytes already in it wake the poll.
  [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &byte, 1);
}

void FakeLobbyServer::Record(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Connections are served one at a time, so the last list is that of the current one. Without
    // TLS the line goes into both lists.
    received_.back().push_back(line);
    if (!ssl_) receivedInTheClear_.back().push_back(line);
  }
  changed_.notify_all();
}

// Used for an STLS line sent in the clear, which therefore shows up neither in Received() nor to
// an AwaitLine step.
void FakeLobbyServer::RecordInTheClear(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    receivedInTheClear_.back().push_back(line);
  }
  changed_.notify_all();
}

void FakeLobbyServer::Serve() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    // A timeout or an interrupted poll just goes back to the `stop_` check.
    if (::poll(fds, 2, 100) <= 0) continue;
    if (fds[1].revents) {
      char drain[64];
      while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
      }
    }
    if (!(fds[0].revents & POLLIN)) continue;
    // The socket is non-blocking so that a client that stops reading shows as EAGAIN in SendRaw,
    // where the give-up time and `stop_` are checked.
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    // Small pieces go out at once instead of being held back to be joined, which matters when
    // records are cut up.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
      // Both lists grow together with `connections_`, so connection number minus one is a valid
      // index in each. Flood counts, a close request and pushes meant for the connection before do
      // not carry over.
      std::lock_guard<std::mutex> lock(mutex_);
      ++connections_;
      received_.emplace_back();
      receivedInTheClear_.emplace_back();
      floodBuckets_.clear();
      closeNow_ = false;
      pushes_.clear();
    }
    changed_.notify_all();
    ServeConnection(fd);
    ::close(fd);
  }
}

void FakeLobbyServer::ServeConnection(int fd) {
  std::vector<Step> script;
  Tls tls;
  int index;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    script = script_;
    tls = tls_;
    index = connections_ - 1;
  }
  // Bytes received but not yet a whole line. It lives as long as the connection, so a line split
  // between two steps is still put together.
  std::string pending;
  const auto never = [] { return false; };
  Served state = tls == Tls::Offered ? StartTls(fd, index, pending) : Served::Open;
  for (const Step& step : script) {
    if (state != Served::Open) break;
    switch (step.kind) {
      case Step::kSend:
        if (!SendAll(fd, step.text)) state = Served::ClientClosed;
        break;
      // A pause still reads and answers lines and sends pushes; its condition never holds, so only
      // the deadline or a close ends it.
      case Step::kPause: state = Pump(fd, pending, Clock::now() + step.duration, never); break;
      case Step::kAwait: {
        // Pump calls this without the mutex, so it takes the lock itself, unlike the conditions
        // given to WaitUntil.
        const auto seen = [&] {
          std::lock_guard<std::mutex> lock(mutex_);
          for (const auto& line : received_[static_cast<size_t>(index)])
            if (line.rfind(step.text, 0) == 0) return true;
          return false;
        };
        // Waiting for the client is a hang guard: stretched on a busy machine.
        state = Pump(fd, pending, Clock::now() + test_time::Scaled(step.duration), seen);
        break;
      }
      case Step::kClose: state = Served::ServerClosed; break;
      case Step::kCutRecord:
        // The whole record is encrypted into memory first and only its beginning reaches the
        // socket; the close that follows leaves the client with an unfinished record.
        if (ssl_ && SSL_write(ssl_, step.text.data(), static_cast<int>(step.text.size())) > 0)
          SendRaw(fd, TakeOutgoing(ssl_).substr(0, step.bytes));
        state = Served::ServerClosed;
        break;
    }
  }
  while (state == Served::Open) state = Pump(fd, pending, Clock::time_point::max(), never);
  EndTls();
  // Only closes from the client's side count here; a scripted close, CloseNow and a flood cut end
  // as ServerClosed.
  if (state == Served::ClientClosed) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++clientCloses_;
    }
    changed_.notify_all();
  }
}

// Greets in the clear and looks at the client's first line. Open is returned both after a finished
// handshake and when no TLS was begun; `ssl_` tells the two apart.
FakeLobbyServer::Served FakeLobbyServer::StartTls(int fd, int index, std::string& pending) {
  if (!SendRaw(fd, std::string(kClearGreeting) + "\n")) return Served::ClientClosed;
  // The client's first line, in the clear: anything but STLS stays for the
  // script, which then plays in the clear.
  const auto deadline = Clock::now() + test_time::Scaled(std::chrono::seconds(10));
  while (pending.find('\n') == std::string::npos) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_ || closeNow_) return Served::ServerClosed;
    }
    // A client that sends no full line in time is served in the clear; any part of a line stays in
    // `pending`.
    if (Clock::now() >= deadline) return Served::Open;
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got == 0) return Served::ClientClosed;
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return Served::ClientClosed;
    }
    pending.append(chunk, static_cast<size_t>(got));
  }
  const size_t lf = pending.find('\n');
  std::string line = pending.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line != "STLS") return Served::Open;
  RecordInTheClear(line);
  // What followed the STLS line in the same read is already the start of the client's handshake
  // and is handed on to Handshake.
  pending.erase(0, lf + 1);
  Fault fault = Fault::None;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < static_cast<int>(faults_.size())) fault = faults_[static_cast<size_t>(index)];
  }
  // The extra line leaves in the same buffer as the OK, and no handshake follows: the script goes
  // on in the clear.
  if (fault == Fault::LineAfterYes)
    return SendRaw(fd, "OK cmd=STLS\nACCEPTED bob\n") ? Served::Open : Served::ClientClosed;
  if (!SendRaw(fd, "OK cmd=STLS\n")) return Served::ClientClosed;
  if (fault == Fault::Garbage) {
    // The client's hello is answered with what is not TLS: it gives up and
    // closes.
    pollfd entry{fd, POLLIN, 0};
    char hello[4096];
    if (::poll(&entry, 1, 10000) <= 0 || ::recv(fd, hello, sizeof hello, 0) <= 0) return Served::ClientClosed;
    return SendRaw(fd, "this is no TLS handshake at all\r\n") ? Served::Open : Served::ClientClosed;
  }
  const Served handshake = Handshake(fd, fault, pending);
  // Those bytes were fed to OpenSSL; left here they would later be read as lobby text.
  pending.clear();
  return handshake;
}

FakeLobbyServer::Served FakeLobbyServer::Handshake(int fd, Fault fault, const std::string& early) {
  TestCertificate certificate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    certificate = certificate_;
  }
  SSL_CTX* context = NewServerContext(certificate);
  SSL* ssl = SSL_new(context);
  // The SSL object holds its own reference to the context, which therefore lives until SSL_free.
  SSL_CTX_free(context);
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  // An empty input buffer then means "more to come" instead of end of stream, so OpenSSL reports
  // SSL_ERROR_WANT_READ when it runs dry.
  BIO_set_mem_eof_return(in, -1);
  // Hands both buffers over to `ssl`; SSL_free releases them too, so no path here frees them
  // separately.
  SSL_set_bio(ssl, in, out);
  SSL_set_accept_state(ssl);
  BIO_write(in, early.data(), static_cast<int>(early.size()));
  const auto deadline = Clock::now() + test_time::Scaled(std::chrono::seconds(10));
  for (;;) {
    const int result = SSL_do_handshake(ssl);
    // Output is sent before the result is examined, because a finished handshake may still have a
    // last message for the client and a failed one an alert.
    const std::string bytes = TakeOutgoing(ssl);
    // Cuts the first output that appears: of 1000 bytes the client gets 500, then the close.
    if (fault == Fault::CutHandshake && !bytes.empty()) {
      SendRaw(fd, bytes.substr(0, bytes.size() / 2));
      SSL_free(ssl);
      return Served::ServerClosed;
    }
    if (!bytes.empty() && !SendRaw(fd, bytes)) {
      SSL_free(ssl);
      return Served::ClientClosed;
    }
    if (result == 1) break;
    const int kind = SSL_get_error(ssl, result);
    pollfd entry{fd, POLLIN, 0};
    char chunk[4096];
    // Stays -1 when OpenSSL reports a real error or the deadline has passed, which leads to the
    // give-up branch below.
    ssize_t got = -1;
    if (kind == SSL_ERROR_WANT_READ && Clock::now() < deadline) {
      if (::poll(&entry, 1, 100) <= 0) continue;
      got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    }
    if (got <= 0) {
      // The client gave up on the handshake (or never finished it).
      SSL_free(ssl);
      return Served::ClientClosed;
    }
    BIO_write(in, chunk, static_cast<int>(got));
  }
  // Set only after success, so lines count as received in the clear until here and the failing
  // paths free just the local object.
  ssl_ = ssl;
  return Served::Open;
}

// Feeds wire bytes in and appends whatever text comes out, which may be no text, part of a line or
// several lines. Running out of input is the normal end; any other result, such as the client's
// close notice, returns false and ends the connection.
bool FakeLobbyServer::Decrypt(const char* bytes, size_t size, std::string& text) {
  BIO_write(SSL_get_rbio(ssl_), bytes, static_cast<int>(size));
  char chunk[16384];
  int n;
  while ((n = SSL_read(ssl_, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  return SSL_get_error(ssl_, n) == SSL_ERROR_WANT_READ;
}

void FakeLobbyServer::EndTls() {
  SSL_free(ssl_);
  ssl_ = nullptr;
}

// Builds the whole answer in a fixed order: PONG, then the fixed lines, then those of the
// answerer. An empty string means that nothing is sent.
std::string FakeLobbyServer::AnswerTo(const std::string& line,
                                      const std::map<std::string, std::vector<std::string>>& replies,
                                      const std::map<std::string, Answerer>& answers, bool answerPing) {
  std::string answer;
  if (answerPing && line == "PING") answer += "PONG\n";
  const std::string command = FirstWord(line);
  // Without TLS this refusal comes before any reply or answerer a test has set for OPENBATTLE.
  if (command == "OPENBATTLE" && !ssl_)
    return "SERVERMSG A TLS connection is required to host battles. Please upgrade your client.\n";
  if (command == "STLS" && !ssl_) {
    // Met here only when this server offers no TLS.
    std::lock_guard<std::mutex> lock(mutex_);
    return tls_ == Tls::Refused ? "FAILED TLS is not available on this server\n" : "";
  }
  const auto reply = replies.find(command);
  if (reply != replies.end())
    for (const std::string& r : reply->second) answer += r + "\n";
  if (const auto answerer = answers.find(command); answerer != answers.end()) {
    std::vector<std::string> connectionLines;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Copied so that the answerer runs without the mutex and may call the server's own methods.
      // The line being answered is already the last in the list, since it is recorded first.
      connectionLines = received_.back();
    }
    for (const std::string& r : answerer->second(connectionLines)) answer += r + "\n";
  }
  return answer;
}

// Serves the connection until `done` holds or the deadline passes, both giving Open so that the
// script can go on, or until a side closes. Each round sends pushes, checks the end conditions,
// then reads and answers.
FakeLobbyServer::Served FakeLobbyServer::Pump(int fd, std::string& pending, Clock::time_point deadline,
                                              const std::function<bool()>& done) {
  for (;;) {
    std::deque<std::string> pushes;
    bool answerPing;
    std::map<std::string, std::vector<std::string>> replies;
    std::map<std::string, Answerer> answers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_ || closeNow_) return Served::ServerClosed;
      // Taken under the lock but sent outside it, since SendAll locks the same mutex.
      pushes.swap(pushes_);
      answerPing = answerPing_;
      replies = replies_;
      answers = answers_;
    }
    for (const std::string& bytes : pushes) {
      if (!SendAll(fd, bytes)) return Served::ClientClosed;
    }
    if (done()) return Served::Open;
    const auto now = Clock::now();
    if (now >= deadline) return Served::Open;
    const auto left = std::chrono::duration_cast<Ms>(deadline - now).count();
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    // Whole milliseconds are cut off in `left`, so 0.4 ms would poll with 0 and spin; the added
    // one waits 1 ms. The cap of 100 also keeps the huge value of an endless deadline within an
    // int.
    const int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left + 1, 100)));
    if (n <= 0) continue;
    if (fds[1].revents) {
      char drain[64];
      while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
      }
    }
    // Tests for any event, not just POLLIN, so that a hang-up or error reaches recv and is
    // reported there.
    if (!fds[0].revents) continue;
    char chunk[4096];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got == 0) return Served::ClientClosed;
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return Served::ClientClosed;
    }
    // The bytes on the wire count, as the client's pacing counts them.
    const bool withinLimit = WithinFloodLimit(static_cast<size_t>(got));
    if (!ssl_) {
      pending.append(chunk, static_cast<size_t>(got));
    } else if (!Decrypt(chunk, static_cast<size_t>(got), pending)) {
      return Served::ClientClosed;
    }
    size_t lf;
    // One read may hold several lines or part of one: "PING\nLOG" gives PING now and leaves "LOG"
    // for the next read.
    while ((lf = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "STLS" && !ssl_) {
        RecordInTheClear(line);
      } else {
        Record(line);
      }
      const std::string answer = AnswerTo(line, replies, answers, answerPing);
      if (!answer.empty() && !SendAll(fd, answer)) return Served::ClientClosed;
    }
    // Acted on only after the lines of this read were recorded and answered, so a test can still
    // see what went over the limit.
    if (!withinLimit) {
      SendAll(fd, "SERVERMSG flood limit breached\n");
      return Served::ServerClosed;
    }
  }
}

bool FakeLobbyServer::SendAll(int fd, const std::string& bytes) {
  if (!ssl_) return SendRaw(fd, bytes);
  // Empty text skips SSL_write, as a result of 0 would count as a failure here. The encrypted
  // bytes land in memory and are sent below.
  if (!bytes.empty() && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) <= 0) return false;
  size_t piece;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    piece = recordPiece_;
  }
  return SendRaw(fd, TakeOutgoing(ssl_), piece);
}

// Returns true only when every byte was handed to the kernel. With `piece` 4, ten bytes go as 4, 4
// and 2; with 0 each send offers all that is left.
bool FakeLobbyServer::SendRaw(int fd, const std::string& bytes, size_t piece) {
  size_t sent = 0;
  // A client that takes nothing for 10 s is given up; a slow one that keeps
  // taking is not, however long the bytes.
  const auto patience = test_time::Scaled(std::chrono::seconds(10));
  auto giveUp = Clock::now() + patience;
  while (sent < bytes.size()) {
    const size_t size = piece == 0 ? bytes.size() - sent : std::min(piece, bytes.size() - sent);
    // A moment every few pieces: the client reads records in parts.
    if (piece != 0 && sent != 0 && (sent / piece) % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // MSG_NOSIGNAL makes a client that has gone show as an error; the SIGPIPE sent otherwise would
    // by default end the whole test process.
    const ssize_t n = ::send(fd, bytes.data() + sent, size, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      // Every bit of progress starts the 10 s again, so the limit is on standing still and not on
      // the total time.
      giveUp = Clock::now() + patience;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked so that the destructor's join does not have to wait out the patience of a
        // blocked send.
        if (stop_) return false;
      }
      if (Clock::now() > giveUp) return false;
      pollfd entry{fd, POLLOUT, 0};
      ::poll(&entry, 1, 100);
      continue;
    }
    return false;
  }
  return true;
}

// The kernel picks the port and the listener closes at once, so connecting there is refused for as
// long as nothing else takes the port.
int UnusedLoopbackPort() {
  int port = 0;
  const int fd = ListenOnLoopback(1, port);
  ::close(fd);
  return port;
}

StalledListener::StalledListener() {
  // With a backlog of 0 the queue holds one connection; once that one is in,
  // the kernel drops further connection requests unanswered.
  listenFd_ = ListenOnLoopback(0, port_);
  // This connection is never accepted; it is held for the object's lifetime only to keep the queue
  // full.
  heldFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  // The connect succeeds without an accept because the kernel completes connections that fit in
  // the queue. Once it returns, the place is taken and later clients are left waiting.
  if (heldFd_ < 0 || ::connect(heldFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot fill the listener's queue");
}

StalledListener::~StalledListener() {
  ::close(heldFd_);
  ::close(listenFd_);
}

}  // namespace test
