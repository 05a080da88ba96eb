#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// An HTTP server on 127.0.0.1 (a free port) for the duration of a test.
//   POST /echo         200 with "echo:" and the request body
//   GET  /bytes/<n>    200 with n bytes of ByteBody(n)
//   GET  /empty        200 with an empty body
//   GET  /missing      404
//   any  /silent       accepts and says nothing until the server stops
//   any  /gated        200 "gated", held back until OpenGate() (or the stop)
//   GET  /cut/<n>      announces n bytes of ByteBody(n), sends half, then
//                      drops the connection
//   any  /redirect?to=<url>[&status=<code>]  302 (or <code>) to <url>
//   GET  /status/<code>  that status with the body "status <code>"
//   any  /served/<name>[?status=<code>][&pad=<n>[&chunked=1]]  the body
//                      given to Serve(name, ...) with status 200 or <code>;
//                      404 for a name never served. With pad: followed by
//                      blanks up to n bytes, announced as n bytes, or sent
//                      without a length with chunked.
//   any  /endless      200, bytes without end and without a length until the
//                      client leaves (bounded by kEndlessBytes)
class LoopbackHttpServer {
 public:
  struct Received {
    std::string method;
    std::string path;
    std::string body;
    std::string referer;       // "" when the request had none
    std::string content_type;  // "" when the request had none
  };

  LoopbackHttpServer();
  ~LoopbackHttpServer();

  std::string Url(const std::string& path) const;
  int port() const { return port_; }
  std::vector<Received> Requests() const;
  size_t RequestCount() const;
  // Lets every held /gated answer (and every later one) go.
  void OpenGate() { gate_open_ = true; }
  // The body of GET /served/<name> from now on.
  void Serve(const std::string& name, const std::string& body);

  static std::string ByteBody(size_t size);

  // Where /endless gives up, so that a client that never stops still ends.
  static constexpr size_t kEndlessBytes = size_t{256} << 20;

 private:
  void Record(const Received& received);
  void HoldUntil(const std::atomic<bool>& flag) const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> gate_open_{false};
  mutable std::mutex mutex_;
  std::vector<Received> received_;
  std::map<std::string, std::string> served_;
  int port_ = 0;
};

// A 127.0.0.1 port that is bound but not listening, so every connection to
// it is refused, for as long as the object lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  std::string Url(const std::string& path) const;

 private:
  int socket_ = -1;
  int port_ = 0;
};
