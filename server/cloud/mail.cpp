/*
 * Turns a Mail into a complete message and delivers it either as a file in a folder or over SMTP
 * through libcurl. Both mailers take their text from FormatMail, which uses the small helpers at
 * the top for the Message-ID and the encoded subject. The caller picks the route by the factory it
 * calls and then sees only the Mailer interface. Send changes no member: it reads the settings
 * fixed at construction, fills *where on success or *error on failure, and releases what it
 * opened.
 */
#include "cloud/mail.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace orb::cloud {
namespace {

// libsodium ends the hex text with a NUL, so the buffer holds one byte more than the digits and
// pop_back drops it: 6 bytes need 13 and give 12 characters.
std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  return hex;
}

// The encoded length counts the closing NUL too: for 3 bytes it is 5, and 4 characters come back.
std::string Base64(const std::string& s) {
  std::string out(sodium_base64_encoded_len(s.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// Strips closing brackets after the last @, so "Orb <a@host>" and "a@host" both give "host".
// Without an @ a fixed domain keeps the Message-ID complete.
std::string DomainOf(const std::string& address) {
  const auto at = address.rfind('@');
  std::string d = at == std::string::npos ? "orbshrine.invalid" : address.substr(at + 1);
  while (!d.empty() && d.back() == '>') d.pop_back();
  return d;
}

class OutboxMailer : public Mailer {
 public:
  OutboxMailer(std::string folder, std::string from) : folder_(std::move(folder)), from_(std::move(from)) {}

  bool Send(const Mail& mail, std::string* where, std::string* error) override {
    std::error_code ec;
    // The error code keeps this call from throwing; a folder that could not be made shows up as a
    // failed open below.
    std::filesystem::create_directories(folder_, ec);
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    const std::string name = std::string(stamp) + "-" + RandomHex(6) + ".eml";
    const std::string path = (std::filesystem::path(folder_) / name).string();
    const std::string tmp = (std::filesystem::path(folder_) / ("." + name + ".tmp")).string();
    const std::string text = FormatMail(mail, from_, DomainOf(from_));
    // The temporary file sits in the target folder so the rename stays within one file system.
    // O_EXCL refuses an existing name instead of overwriting it.
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      *error = "cannot write into the outbox " + folder_;
      return false;
    }
    // A short write counts as failure. The fsync comes before the rename, so the final name is not
    // given to data still unflushed.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    close(fd);
    if (!written || std::rename(tmp.c_str(), path.c_str()) != 0) {
      std::remove(tmp.c_str());
      *error = "cannot write into the outbox " + folder_ + " (disk full?)";
      return false;
    }
    *where = path;
    return true;
  }

 private:
  std::string folder_, from_;
};

class SmtpMailer : public Mailer {
 public:
  explicit SmtpMailer(SmtpSettings s) : s_(std::move(s)) {}

  bool Send(const Mail& mail, std::string* where, std::string* error) override {
    CURL* curl = curl_easy_init();
    if (!curl) {
      *error = "cannot start a mail transfer";
      return false;
    }
    struct Reader {
      std::string data;
      size_t at = 0;
    } reader{FormatMail(mail, s_.from, DomainOf(s_.from)), 0};
    // libcurl keeps only pointers to this list and to the reader, so both must outlive the
    // transfer; string options are copied.
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + mail.to + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, s_.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + BareAddress(s_.from) + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    // The plus makes the lambda a plain function pointer, which the variadic setopt needs. With
    // 2500 bytes left and room for 1000, successive calls return 1000, 1000, 500 and then 0, which
    // ends the upload.
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, +[](char* buf, size_t size, size_t n, void* p) -> size_t {
      auto* r = static_cast<Reader*>(p);
      const size_t len = std::min(size * n, r->data.size() - r->at);
      std::memcpy(buf, r->data.data() + r->at, len);
      r->at += len;
      return len;
    });
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!s_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, s_.caFile.c_str());
    if (!s_.user.empty()) {
      // A login never crosses the wire in the clear: STARTTLS or nothing.
      curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
      curl_easy_setopt(curl, CURLOPT_USERNAME, s_.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, s_.password.c_str());
    } else {
      curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    }
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
      *error = std::string("mail server ") + HostOf(s_.url) + ": " + curl_easy_strerror(rc);
      return false;
    }
    *where = HostOf(s_.url);
    return true;
  }

 private:
  // The envelope sender must be the address alone: "Orb <a@host>" gives "a@host", and text without
  // a bracket pair comes back whole.
  static std::string BareAddress(const std::string& from) {
    const auto lt = from.find('<');
    const auto gt = from.find('>');
    if (lt != std::string::npos && gt != std::string::npos && gt > lt) return from.substr(lt + 1, gt - lt - 1);
    return from;
  }
  static std::string HostOf(const std::string& url) {
    const auto s = url.find("://");
    return s == std::string::npos ? url : url.substr(s + 3);
  }
  SmtpSettings s_;
};

}  // namespace

std::string FormatMail(const Mail& mail, const std::string& from, const std::string& messageIdDomain) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  std::string body;
  // CRLF line ends. A line starting with a dot is left alone: libcurl doubles
  // it on the wire, and an outbox file is not an SMTP stream.
  size_t lineStart = 0;
  // The loop runs one step past the end so a last line without a newline is flushed too: "a\nb"
  // becomes "a\r\nb\r\n", and empty text becomes a single "\r\n".
  for (size_t i = 0; i <= mail.text.size(); ++i) {
    if (i == mail.text.size() || mail.text[i] == '\n') {
      std::string line = mail.text.substr(lineStart, i - lineStart);
      // Drops the CR of input that already has CRLF ends, which would otherwise be doubled.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      body += line + "\r\n";
      lineStart = i + 1;
    }
  }
  return "Date: " + std::string(date) + "\r\n" + "From: " + from + "\r\n" + "To: <" + mail.to + ">\r\n" +
         "Message-ID: <" + RandomHex(16) + "@" + messageIdDomain + ">\r\n" + "Subject: =?UTF-8?B?" +
         Base64(mail.subject) + "?=\r\n" + "MIME-Version: 1.0\r\n" + "Content-Type: text/plain; charset=UTF-8\r\n" +
         "Content-Transfer-Encoding: 8bit\r\n" + "\r\n" + body;
}

std::unique_ptr<Mailer> MakeOutboxMailer(std::string folder, std::string from) {
  return std::make_unique<OutboxMailer>(std::move(folder), std::move(from));
}

std::unique_ptr<Mailer> MakeSmtpMailer(SmtpSettings settings) {
  return std::make_unique<SmtpMailer>(std::move(settings));
}

}  // namespace orb::cloud
