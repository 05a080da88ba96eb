#include "framework/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>


namespace {

// Longest a silent answer is held back, so a test that forgets to stop
// still ends.
constexpr auto kSilenceBound = std::chrono::seconds(30);

std::string Header(const httplib::Request& request, const char* name) {
  return request.has_header(name) ? request.get_header_value(name) : std::string();
}

constexpr size_t kPieceBytes = 64 * 1024;

// `body`, then blanks up to `total` bytes, from `offset` on, one piece at a
// time: a large answer is never held whole.
bool WritePadded(const std::string& body, size_t total, size_t offset, httplib::DataSink& sink) {
  // Worked example: for body "abc", total 5 and offset 0, end is 5, the piece is five blanks, and
  // its first three become "abc", giving "abc  ". A piece past the body stays all blanks.
  const size_t end = std::min(total, offset + kPieceBytes);
  std::string piece(end - offset, ' ');
  if (offset < body.size()) piece.replace(0, std::min(body.size(), end) - offset, body, offset);
  return sink.write(piece.data(), piece.size());
}

void SetPaddedContent(httplib::Response& response, const std::string& body, size_t total, bool chunked) {
  if (!chunked) {
    response.set_content_provider(total, "application/octet-stream",
                                  [body, total](size_t offset, size_t, httplib::DataSink& sink) {
                                    return WritePadded(body, total, offset, sink);
                                  });
    return;
  }
  response.set_chunked_content_provider("application/octet-stream",
                                        [body, total](size_t offset, httplib::DataSink& sink) {
                                          // The chunked provider's offset grows by what has been
                                          // written, so reaching `total` ends the stream.
                                          if (offset >= total) {
                                            sink.done();
                                            return true;
                                          }
                                          return WritePadded(body, total, offset, sink);
                                        });
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() : server_(std::make_unique<httplib::Server>()) {
  // Handlers run on the server's threads, so Record takes mutex_.
  auto record = [this](const httplib::Request& request) {
    Record({request.method, request.path, request.body, Header(request, "Referer"), Header(request, "Content-Type")});
  };
  server_->Post("/echo", [record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.set_content("echo:" + request.body, "application/json");
  });
  server_->Get(R"(/bytes/(\d+))", [record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    // stoul throws on a number too large for unsigned long, which ends the handler without a
    // normal reply.
    response.set_content(ByteBody(std::stoul(request.matches[1].str())), "application/octet-stream");
  });
  server_->Get("/empty", [record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.set_content("", "text/plain");
  });
  server_->Get("/missing", [record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.status = 404;
    response.set_content("not here", "text/plain");
  });
  auto silent = [this, record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    HoldUntil(stopping_);
    response.set_content("late", "text/plain");
  };
  server_->Get("/silent", silent);
  server_->Post("/silent", silent);
  auto gated = [this, record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    HoldUntil(gate_open_);
    response.set_content("gated", "text/plain");
  };
  server_->Get("/gated", gated);
  server_->Post("/gated", gated);
  server_->Get(R"(/cut/(\d+))", [record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    const size_t size = std::stoul(request.matches[1].str());
    response.set_content_provider(size, "application/octet-stream",
                                  [size](size_t offset, size_t, httplib::DataSink& sink) {
                                    // Worked example: for size 10 the first call writes 5 bytes,
                                    // and the next call sees offset 5 and returns false. The
                                    // client therefore gets 5 of the 10 announced bytes before the
                                    // connection drops.
                                    if (offset >= size / 2) return false;  // drops the connection
                                    const std::string half = ByteBody(size).substr(0, size / 2);
                                    sink.write(half.data(), half.size());
                                    return true;
                                  });
  });
  auto redirect = [record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    const std::string status = request.get_param_value("status");
    // Without a status parameter the redirect uses 302; a value that is not a number makes stoi
    // throw.
    response.set_redirect(request.get_param_value("to"), status.empty() ? 302 : std::stoi(status));
  };
  server_->Get("/redirect", redirect);
  server_->Post("/redirect", redirect);
  server_->Get(R"(/status/(\d+))", [record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.status = std::stoi(request.matches[1].str());
    response.set_content("status " + request.matches[1].str(), "text/plain");
  });
  auto served = [this, record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    std::lock_guard lock(mutex_);
    const auto found = served_.find(request.matches[1].str());
    if (found == served_.end()) {
      response.status = 404;
      return;
    }
    if (request.has_param("pad")) {
      // Worked example: a 10-byte body with pad=100 sends 100 bytes, the body followed by 90
      // blanks. A pad smaller than the body changes nothing.
      const size_t total = std::max<size_t>(found->second.size(), std::stoull(request.get_param_value("pad")));
      // The provider lambdas capture the body by value, so they do not need mutex_ after this
      // handler returns.
      SetPaddedContent(response, found->second, total, request.has_param("chunked"));
    } else {
      response.set_content(found->second, "application/octet-stream");
    }
    // Applied last, so it overrides the 200 set with the content.
    if (request.has_param("status")) response.status = std::stoi(request.get_param_value("status"));
  };
  server_->Get(R"(/served/(.+))", served);
  server_->Post(R"(/served/(.+))", served);
  auto endless = [this, record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
      if (stopping_ || offset >= kEndlessBytes) {
        sink.done();
        return true;
      }
      // Built once on first use and shared by every endless stream. The stream stops when
      // stopping_ is set or after kEndlessBytes.
      static const std::string piece = ByteBody(kPieceBytes);
      return sink.write(piece.data(), piece.size());
    });
  };
  server_->Get("/endless", endless);
  server_->Post("/endless", endless);
  // With a limit of one request per connection, each connection is closed after one request.
  server_->set_keep_alive_max_count(1);

  // bind_to_any_port returns the port it picked, or a value of zero or below when binding fails.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("no loopback port for the test server");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop that comes before the accept loop runs would be missed, and the
  // loop would then never end.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The thread is joined before throwing, because an exception in a constructor skips the
  // destructor, and a joinable std::thread destroyed that way calls std::terminate.
  if (!server_->is_running()) {
    server_->stop();
    thread_.join();
    throw std::runtime_error("the test server did not start");
  }
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Setting the flag first releases handlers held in HoldUntil and ends endless streams, so the
  // listen thread can finish and join.
  stopping_ = true;
  server_->stop();
  thread_.join();
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LoopbackHttpServer::Received> LoopbackHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so the caller can read it while handlers keep appending.
  return received_;
}

size_t LoopbackHttpServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

std::string LoopbackHttpServer::ByteBody(size_t size) {
  std::string body(size, '\0');
  // Each byte is (i * 7) % 251. For example byte 1 is 7 and byte 36 is 252 % 251 = 1, so values
  // stay below 251 and the pattern repeats every 251 bytes.
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7) % 251);
  return body;
}

void LoopbackHttpServer::HoldUntil(const std::atomic<bool>& flag) const {
  const auto give_up = std::chrono::steady_clock::now() + kSilenceBound;
  // Checks every 10 ms. It returns when the flag is set, when the server is stopping, or after
  // kSilenceBound, whichever comes first.
  while (!flag && !stopping_ && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void LoopbackHttpServer::Serve(const std::string& name, const std::string& body) {
  std::lock_guard lock(mutex_);
  served_[name] = body;
}

void LoopbackHttpServer::Record(const Received& received) {
  std::lock_guard lock(mutex_);
  received_.push_back(received);
}

RefusingPort::RefusingPort() {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port is zero from the value-initialisation, so bind picks a free port, and getsockname
  // then reads which one.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no loopback port to refuse connections on");
  }
  // The socket is bound but never listens, so connections to this port are refused while the port
  // stays reserved for as long as the object lives.
  port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
  if (socket_ >= 0) ::close(socket_);
}

std::string RefusingPort::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}
