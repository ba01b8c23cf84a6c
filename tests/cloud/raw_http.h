#pragma once
// Plain sockets for the backend tests: clients that misbehave on purpose and a
// blocking HTTP/1.1 request, each from a chosen loopback source address so
// that the per-address cap can be told apart from the server's overall health.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace orb::testing {

class RawConn {
 public:
  RawConn(const std::string& source, int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &src.sin_addr);
    bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(static_cast<uint16_t>(port));
    dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&dst), sizeof dst) == 0;
    int yes = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  }
  ~RawConn() {
    if (fd_ >= 0) close(fd_);
  }
  RawConn(const RawConn&) = delete;
  RawConn& operator=(const RawConn&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  bool Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads what has arrived within waitMs; false once the peer has closed.
  bool Drain(int waitMs, std::string* into = nullptr) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return true;
    char buf[4096];
    const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (into) into->append(buf, static_cast<size_t>(n));
    return true;
  }

  // Reads until the peer closes or timeoutMs passes; the bytes read.
  std::string ReadToEnd(int timeoutMs) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (!Drain(20, &out)) break;
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

struct RawAnswer {
  int status = 0;  // 0: no answer
  std::string head, body;
  double seconds = 0;
};

// One request with "Connection: close"; reads the answer to the end.
inline RawAnswer RawRequest(int port, const std::string& method, const std::string& path,
                            const std::string& extraHeaders = "", const std::string& body = "",
                            const std::string& source = "127.0.0.1", int timeoutMs = 5000) {
  const auto start = std::chrono::steady_clock::now();
  RawAnswer a;
  RawConn c(source, port);
  if (!c.connected()) return a;
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders;
  if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH")
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n" + body;
  if (!c.Send(req)) return a;
  const std::string all = c.ReadToEnd(timeoutMs);
  a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto split = all.find("\r\n\r\n");
  if (all.rfind("HTTP/1.", 0) != 0 || split == std::string::npos) return a;
  a.status = std::stoi(all.substr(9, 3));
  a.head = all.substr(0, split);
  a.body = all.substr(split + 4);
  return a;
}

}  // namespace orb::testing
