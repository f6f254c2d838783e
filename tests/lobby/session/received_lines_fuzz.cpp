// One received stream cut into lines whole and in pieces, and behind TLS
// (written in records of sizes drawn from the input, their bytes handed to
// the program's TLS client cut where the input draws): the lines, what is
// kept of each and where the stream is refused must not depend on the
// pieces. Byte 0x01 of an input stands for 700 letters and 0x02 for 700
// blanks, so that short inputs reach the 2 KiB cut of a free text with long
// words before it; a smaller line limit than the connection's makes the
// refusal of an overlong line reachable too.

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/session/chat_message.h"
#include "lobby/session/received_lines.h"
#include "lobby/session/server_line.h"
#include "lobby/session/tls_client.h"
#include "tests/support/test_certificate.h"

using namespace palvestrine;

namespace {

constexpr size_t kMaxLineBytes = 64 << 10;

struct Result {
  std::vector<ReceivedLine> lines;
  bool fits = true;
};

// Feeds `stream` in pieces of the sizes `next` gives, until a receive is refused.
template <typename NextSize>
Result Feed(std::string_view stream, NextSize next) {
  ReceivedLines cutter(kMaxLineBytes, kChatLineBytes, &KeptServerLineBytes);
  Result result;
  for (size_t at = 0; at < stream.size() && result.fits;) {
    const size_t piece = std::min(next(), stream.size() - at);
    result.fits = cutter.Take(stream.substr(at, piece), result.lines);
    at += piece;
  }
  return result;
}

std::string TakeOutgoing(SSL* ssl) {
  BIO* out = SSL_get_wbio(ssl);
  std::string bytes(BIO_ctrl_pending(out), '\0');
  const int n = bytes.empty() ? 0 : BIO_read(out, bytes.data(), static_cast<int>(bytes.size()));
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// The program's TLS client and a server with the tests' certificate, in
// memory, their handshake made once: one per input would cost more than the
// lines. Each input's stream goes through whole, so the next starts on a
// record's edge.
class TlsPipe {
 public:
  TlsPipe() : client_("127.0.0.1") {
    SSL_CTX* context = test::NewServerContext(test::SelfSignedCertificate());
    server_ = SSL_new(context);
    SSL_CTX_free(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(in, -1);
    SSL_set_bio(server_, in, BIO_new(BIO_s_mem()));
    SSL_set_accept_state(server_);
    bool clientDone = false;
    bool serverDone = false;
    for (int round = 0; round < 20 && !(clientDone && serverDone); ++round) {
      clientDone = client_.Handshake() == TlsClient::Step::Done;
      const std::string hello = client_.TakeOutgoing();
      BIO_write(in, hello.data(), static_cast<int>(hello.size()));
      serverDone = SSL_do_handshake(server_) == 1;
      client_.Feed(TakeOutgoing(server_));
    }
    if (!clientDone || !serverDone) std::abort();
  }

  // The server writes `stream` in records of the sizes `record` gives; the
  // client is handed the bytes in pieces of the sizes `piece` gives, and
  // what it reads of each goes to `take`.
  template <typename NextRecord, typename NextPiece>
  void Send(std::string_view stream, NextRecord record, NextPiece piece,
            const std::function<void(std::string_view)>& take) {
    std::string wire;
    for (size_t at = 0; at < stream.size();) {
      const size_t size = std::min(record(), stream.size() - at);
      if (SSL_write(server_, stream.data() + at, static_cast<int>(size)) != static_cast<int>(size)) std::abort();
      wire += TakeOutgoing(server_);
      at += size;
    }
    for (size_t at = 0; at < wire.size();) {
      const size_t size = std::min(piece(), wire.size() - at);
      client_.Feed(std::string_view(wire).substr(at, size));
      std::string text;
      if (client_.ReadText(text) != TlsClient::Read::Open) std::abort();
      take(text);
      at += size;
    }
  }

 private:
  TlsClient client_;
  SSL* server_ = nullptr;
};

void CheckSame(const Result& a, const Result& b) {
  if (a.fits != b.fits || a.lines.size() != b.lines.size()) std::abort();
  for (size_t i = 0; i < a.lines.size(); ++i) {
    if (a.lines[i].text != b.lines[i].text || a.lines[i].dropped != b.lines[i].dropped) std::abort();
  }
}

std::string Expand(std::string_view input) {
  std::string stream;
  for (const char c : input) {
    if (c == '\x01') {
      stream.append(700, 'a');
    } else if (c == '\x02') {
      stream.append(700, ' ');
    } else {
      stream += c;
    }
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string stream = Expand(std::string_view(reinterpret_cast<const char*>(data), size));
  const Result whole = Feed(stream, [&] { return stream.size(); });
  for (const ReceivedLine& line : whole.lines) {
    // A kept line never grows past its words and the text a history keeps.
    if (line.text.empty() || line.text.size() + line.dropped > kMaxLineBytes) std::abort();
  }
  // Receives of the sizes a socket gives, drawn from the input itself.
  uint32_t state = 2166136261u;
  for (size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 16777619u;
  CheckSame(whole, Feed(stream, [&] {
              state = state * 1103515245u + 12345u;
              return size_t{1} + (state >> 8) % 4096;
            }));
  if (stream.size() <= (16 << 10)) CheckSame(whole, Feed(stream, [] { return size_t{1}; }));

  static TlsPipe tls;
  ReceivedLines cutter(kMaxLineBytes, kChatLineBytes, &KeptServerLineBytes);
  Result behindTls;
  const auto next = [&](size_t most) {
    state = state * 1103515245u + 12345u;
    return size_t{1} + (state >> 8) % most;
  };
  tls.Send(
      stream, [&] { return next(16384); }, [&] { return next(6000); },
      [&](std::string_view text) {
        if (behindTls.fits) behindTls.fits = cutter.Take(text, behindTls.lines);
      });
  CheckSame(whole, behindTls);
  return 0;
}
