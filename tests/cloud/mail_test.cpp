// Mail: a loopback SMTP server that takes one message, and the outbox.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "cloud/mail.h"
#include "stores.h"

namespace orb::cloud {
namespace {

// Speaks just enough SMTP for one session and keeps what it was told.
class FakeSmtp {
 public:
  // Binds to port 0 and reads the chosen port back. The socket is listening before the thread
  // starts, so a client can connect as soon as the constructor returns.
  FakeSmtp() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 1);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The shutdown wakes an accept() that is still waiting, without which join() would hang when no
  // client came. A session under way is waited for until the client quits or disconnects.
  ~FakeSmtp() {
    shutdown(listen_, SHUT_RDWR);
    close(listen_);
    thread_.join();
  }
  int port() const { return port_; }
  const std::string& transcript() const { return transcript_; }
  const std::string& message() const { return message_; }

 private:
  // Serves one connection and returns. Input is read as command lines until DATA, then as message
  // text until the line with a single dot, then as commands again.
  void Serve() {
    const int c = accept(listen_, nullptr, nullptr);
    if (c < 0) return;
    // MSG_NOSIGNAL keeps a client that has hung up from ending the whole test process with
    // SIGPIPE.
    auto say = [c](const std::string& s) { send(c, s.data(), s.size(), MSG_NOSIGNAL); };
    say("220 fake.test ESMTP\r\n");
    std::string buf;
    bool inData = false;
    char chunk[4096];
    for (;;) {
      const ssize_t n = recv(c, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      buf.append(chunk, static_cast<size_t>(n));
      if (inData) {
        // The search covers all of buf, since the end mark may be split between two reads.
        const auto end = buf.find("\r\n.\r\n");
        if (end == std::string::npos) continue;
        // Keeps the last line break and drops the dot line: for "a\r\n.\r\n" end is 1, the message
        // is "a\r\n", and all 6 bytes leave buf.
        message_ = buf.substr(0, end + 2);
        buf.erase(0, end + 5);
        inData = false;
        say("250 queued\r\n");
      }
      size_t eol;
      // One read may bring several commands or part of one; an unfinished line waits in buf. The
      // loop stops once DATA is seen, so message text is not taken for commands.
      while (!inData && (eol = buf.find("\r\n")) != std::string::npos) {
        const std::string line = buf.substr(0, eol);
        buf.erase(0, eol + 2);
        transcript_ += line + "\n";
        // Offers a login but no STARTTLS, which the second SMTP case below depends on.
        if (line.rfind("EHLO", 0) == 0) say("250-fake.test\r\n250 AUTH PLAIN\r\n");
        else if (line == "DATA") {
          say("354 go on\r\n");
          inData = true;
        } else if (line == "QUIT") {
          say("221 bye\r\n");
          close(c);
          return;
        } else {
          say("250 ok\r\n");
        }
      }
    }
    close(c);
  }
  int listen_ = -1, port_ = 0;
  std::thread thread_;
  std::string transcript_, message_;
};

TEST(CloudMail, SmtpDeliversTheMessageWithDotsStuffed) {
  // The subject is not ASCII, so it has to be encoded, and one body line starts with a dot, which
  // SMTP requires to be doubled.
  Mail mail{"player@example.com", "Orb Shrine：パスワード", "line one\n.starts with a dot\nhttps://x/reset?token=abc\n"};
  std::string where, error;
  {
    FakeSmtp smtp;
    SmtpSettings s;
    s.url = "smtp://127.0.0.1:" + std::to_string(smtp.port());
    s.from = "Orb Shrine <no-reply@orbshrine.test>";
    auto mailer = MakeSmtpMailer(s);
    ASSERT_TRUE(mailer->Send(mail, &where, &error)) << error;
    EXPECT_EQ(where, "127.0.0.1:" + std::to_string(smtp.port()));
    EXPECT_NE(smtp.transcript().find("MAIL FROM:<no-reply@orbshrine.test>"), std::string::npos) << smtp.transcript();
    EXPECT_NE(smtp.transcript().find("RCPT TO:<player@example.com>"), std::string::npos);
    const std::string& m = smtp.message();
    EXPECT_NE(m.find("To: <player@example.com>\r\n"), std::string::npos) << m;
    EXPECT_NE(m.find("Subject: =?UTF-8?B?"), std::string::npos);
    EXPECT_NE(m.find("\r\n..starts with a dot\r\n"), std::string::npos);  // so it cannot end the message early
    EXPECT_NE(m.find("Content-Type: text/plain; charset=UTF-8"), std::string::npos);
  }
  {
    // A login over a server that offers no STARTTLS is not attempted in the clear.
    FakeSmtp smtp;
    SmtpSettings s;
    s.url = "smtp://127.0.0.1:" + std::to_string(smtp.port());
    s.from = "no-reply@orbshrine.test";
    s.user = "orb";
    s.password = "smtp-secret";
    auto mailer = MakeSmtpMailer(s);
    EXPECT_FALSE(mailer->Send(mail, &where, &error));
    // The error names the server so that the failure can be traced, but must not repeat the
    // password.
    EXPECT_NE(error.find("mail server 127.0.0.1"), std::string::npos) << error;
    EXPECT_EQ(error.find("smtp-secret"), std::string::npos);
    EXPECT_EQ(smtp.transcript().find("AUTH"), std::string::npos) << smtp.transcript();
    EXPECT_TRUE(smtp.message().empty());
  }
  {
    SmtpSettings s;
    // Nothing is expected to listen here; a failed connection has to come back as false.
    s.url = "smtp://127.0.0.1:1";
    s.from = "no-reply@orbshrine.test";
    EXPECT_FALSE(MakeSmtpMailer(s)->Send(mail, &where, &error));
  }
}

TEST(CloudMail, TheOutboxReportsAFolderItCannotWrite) {
  testing::TempStore temp("sqlite");
  // A regular file stands where the folder should be. Unlike permission bits, this also stops a
  // test run as root.
  const auto blocked = temp.dir() / "not-a-folder";
  { std::ofstream(blocked) << "x"; }
  std::string where, error;
  EXPECT_FALSE(MakeOutboxMailer(blocked.string(), "a@b.example")->Send({"p@example.com", "s", "t"}, &where, &error));
  EXPECT_NE(error.find("outbox"), std::string::npos);
  // This folder does not exist yet, so it has to be created on the way to a successful send.
  auto ok = MakeOutboxMailer((temp.dir() / "out").string(), "a@b.example");
  ASSERT_TRUE(ok->Send({"p@example.com", "s", "t"}, &where, &error)) << error;
  EXPECT_EQ(std::filesystem::path(where).extension(), ".eml");
  // Nothing half-written is left beside it.
  int files = 0;
  // Each regular file adds 1, so a leftover temporary file would make the count 2.
  for (const auto& e : std::filesystem::directory_iterator(temp.dir() / "out")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace orb::cloud
