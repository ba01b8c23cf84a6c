#pragma once
// Outgoing mail (the password-reset links). By default each message is written
// as a file into an outbox folder, which suits a single machine and the tests;
// with an SMTP server set it is sent through libcurl instead. Callers log
// where a message went, never what it says: the body holds a live link.
#include <memory>
#include <string>

namespace orb::cloud {

struct Mail {
  std::string to;  // one checked address
  std::string subject;
  std::string text;  // UTF-8 plain text
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // True when delivered (or written); *where names the file or the server.
  virtual bool Send(const Mail& mail, std::string* where, std::string* error) = 0;
};

// Files "<UTC time>-<random>.eml" (mode 0600) written through a temporary name
// and a rename, so a reader never sees half a message.
std::unique_ptr<Mailer> MakeOutboxMailer(std::string folder, std::string from);

struct SmtpSettings {
  std::string url;  // smtp://host:port (STARTTLS required when a login is set) or smtps://host:port
  std::string user, password;
  std::string from;
  std::string caFile;  // extra trusted CA for the server's certificate; "" for the system bundle
};
std::unique_ptr<Mailer> MakeSmtpMailer(SmtpSettings settings);

// The whole message as sent: headers (RFC 5322, UTF-8 subject encoded) and body.
std::string FormatMail(const Mail& mail, const std::string& from, const std::string& messageIdDomain);

}  // namespace orb::cloud
