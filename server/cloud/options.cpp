/*
 * Turns the command line into a ParsedOptions, holding the listener's settings, the service's
 * settings and either a help flag or an error text. One pass over the arguments fills in what was
 * given, taking each option together with the value after it. Checks on options that depend on
 * each other follow, and only then are the remaining defaults derived, since several of them build
 * on values the pass may have set. The first problem ends parsing, so a caller must look at the
 * error before it uses the options, which may be half filled by then.
 */
#include "cloud/options.h"

#include <cctype>
#include <cstdlib>
#include <thread>

namespace orb::cloud {
namespace {

// Reads digits only, so a sign, a space or a trailing letter is refused rather than skipped. The
// bounds are inclusive, and *out is written only on success, so a refused value leaves the earlier
// setting in place.
bool ParseInt(const std::string& text, long lo, long hi, int* out) {
  // Nine digits give at most 999999999, which fits even a 32-bit long and int, so neither the sum
  // below nor the final cast can overflow. The limit counts leading zeros too: 0000008787 has ten
  // characters and is refused.
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// Takes the first of the two variables that holds an absolute path; a relative or empty one counts
// as unset, so the folder never depends on the directory the service was started in. An empty
// result means there is no default, which ParseServerOptions turns into an error only when
// something needs the folder.
std::string DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/orbshrine-cloud";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/orbshrine-cloud";
  return "";
}

// One row for an option that is nothing but a bounded number in ServerOptions. The member pointer
// lets a single loop in ParseServerOptions store them all, so another such option needs only a row
// here and its line in UsageText.
struct IntOption {
  const char* name;
  long lo, hi;
  int ServerOptions::*field;
};

// These names are looked up only after the chain of comparisons in ParseServerOptions has found no
// match, so a name used there as well would never reach its row.
const IntOption kIntOptions[] = {
    {"--workers", 1, 256, &ServerOptions::workers},
    {"--header-timeout", 1, 3600, &ServerOptions::headerTimeout},
    {"--body-timeout", 1, 3600, &ServerOptions::bodyTimeout},
    {"--idle-timeout", 1, 3600, &ServerOptions::idleTimeout},
    {"--max-connections", 1, 1000000, &ServerOptions::maxConnections},
    {"--per-address", 0, 1000000, &ServerOptions::perAddressConnections},
};

}  // namespace

// For a setting that holds one value, the last use on the command line wins; --trusted-proxy and
// --allow-origin add to a list instead.
ParsedOptions ParseServerOptions(const std::vector<std::string>& args) {
  ParsedOptions out;
  ServerOptions& o = out.options;
  ServiceOptions& s = out.service;
  // Kept apart from the options because its default depends on the number of hash processes, known
  // only after the loop; 0 stands for not given, which the option's own range of 1 and up cannot
  // produce.
  int hashQueue = 0;
  // Returns a copy of the result with the message set, so that each check can report and leave in
  // one statement.
  auto fail = [&out](std::string message) {
    out.error = std::move(message);
    return out;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      // Help takes no value and does not end the pass, so later arguments and the closing checks
      // can still set an error beside the flag.
      out.help = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) return fail("unexpected argument: " + a);
    // This comes before the name is looked up, so an unknown option at the very end is reported as
    // lacking a value, not as unknown.
    if (i + 1 >= args.size()) return fail(a + " needs a value");
    const std::string& v = args[++i];
    bool known = true;
    if (a == "--host") {
      o.host = v;
    } else if (a == "--port") {
      if (!ParseInt(v, 0, 65535, &o.port)) return fail("--port must be a number from 0 to 65535, got \"" + v + "\"");
    } else if (a == "--cert") {
      o.certFile = v;
    } else if (a == "--key") {
      o.keyFile = v;
    } else if (a == "--pid-file") {
      o.pidFile = v;
    } else if (a == "--max-body") {
      int kib = 0;
      if (!ParseInt(v, 1, 1 << 20, &kib)) return fail("--max-body takes KiB from 1 to 1048576, got \"" + v + "\"");
      o.maxBodyBytes = static_cast<size_t>(kib) * 1024;
    } else if (a == "--trusted-proxy") {
      // CanonicalAddress gives an empty string for text that is not an address. Its result is what
      // gets stored, not the spelling that was typed.
      if (CanonicalAddress(v).empty()) return fail("--trusted-proxy takes an IPv4 or IPv6 address, got \"" + v + "\"");
      o.trustedProxies.push_back(CanonicalAddress(v));
    } else if (a == "--proxy-header") {
      if (v == "x-forwarded-for")
        o.proxyHeader = ProxyHeader::kXForwardedFor;
      else if (v == "forwarded")
        o.proxyHeader = ProxyHeader::kForwarded;
      else
        return fail("--proxy-header takes x-forwarded-for or forwarded, got \"" + v + "\"");
    } else if (a == "--data-dir") {
      if (v.empty()) return fail("--data-dir must not be empty");
      s.dataDir = v;
    } else if (a == "--db") {
      s.dbUrl = v;
    } else if (a == "--outbox") {
      s.outboxDir = v;
    } else if (a == "--smtp-url") {
      if (v.rfind("smtp://", 0) != 0 && v.rfind("smtps://", 0) != 0)
        return fail("--smtp-url must start with smtp:// or smtps://");
      s.smtpUrl = v;
    } else if (a == "--smtp-user") {
      s.smtpUser = v;
    } else if (a == "--smtp-password-file") {
      s.smtpPasswordFile = v;
    } else if (a == "--mail-from") {
      s.mailFrom = v;
    } else if (a == "--public-url") {
      if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
        return fail("--public-url must start with http:// or https://");
      s.publicUrl = v;
      while (!s.publicUrl.empty() && s.publicUrl.back() == '/') s.publicUrl.pop_back();
    } else if (a == "--allow-origin") {
      s.allowedOrigins.push_back(v);
    } else if (a == "--session-hours") {
      if (!ParseInt(v, 1, 24 * 365, &s.sessionHours)) return fail("--session-hours takes 1 to 8760");
    } else if (a == "--db-connections") {
      if (!ParseInt(v, 1, 1000, &s.dbConnections)) return fail("--db-connections takes 1 to 1000");
    } else if (a == "--db-connect-timeout") {
      if (!ParseInt(v, 0, 3600, &s.dbConnectTimeout)) return fail("--db-connect-timeout takes 0 to 3600");
    } else if (a == "--db-statement-timeout") {
      if (!ParseInt(v, 0, 3600, &s.dbStatementTimeout)) return fail("--db-statement-timeout takes 0 to 3600");
    } else if (a == "--db-tcp-timeout") {
      if (!ParseInt(v, 0, 3600, &s.dbTcpTimeout)) return fail("--db-tcp-timeout takes 0 to 3600");
    } else if (a == "--metrics-listen") {
      if (v == "off") {
        s.metricsPort = -1;
      } else {
        // The last colon splits host from port, as an IPv6 host has colons of its own: [::1]:9100
        // gives [::1] and 9100, and the brackets then come off to leave ::1.
        const auto colon = v.rfind(':');
        std::string host = colon == std::string::npos ? "" : v.substr(0, colon);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        // The host is tested first, so text without a colon, whose host was set empty above, fails
        // before its port is looked at.
        if (host.empty() || !ParseInt(v.substr(colon + 1), 0, 65535, &s.metricsPort))
          return fail("--metrics-listen takes HOST:PORT (or off), got \"" + v + "\"");
        s.metricsHost = host;
      }
    } else if (a == "--drain-seconds") {
      if (!ParseInt(v, 0, 3600, &s.drainSeconds)) return fail("--drain-seconds takes 0 to 3600");
    } else if (a == "--hash-processes") {
      if (!ParseInt(v, 1, 1024, &s.hashProcesses)) return fail("--hash-processes takes 1 to 1024");
    } else if (a == "--hash-queue") {
      if (!ParseInt(v, 1, 1000000, &hashQueue)) return fail("--hash-queue takes 1 to 1000000");
    } else if (a == "--sweep-seconds") {
      if (!ParseInt(v, 1, 86400, &s.sweepSeconds)) return fail("--sweep-seconds takes 1 to 86400");
    } else if (a == "--reset-minutes") {
      if (!ParseInt(v, 1, 7 * 24 * 60, &s.resetLinkMinutes)) return fail("--reset-minutes takes 1 to 10080");
    } else {
      // The chain had no match, so the table decides whether the name exists at all.
      known = false;
      for (const IntOption& io : kIntOptions) {
        if (a != io.name) continue;
        known = true;
        if (!ParseInt(v, io.lo, io.hi, &(o.*io.field)))
          return fail(a + " takes a number from " + std::to_string(io.lo) + " to " + std::to_string(io.hi));
      }
    }
    if (!known) return fail("unknown option: " + a);
  }
  if (o.host.empty()) return fail("--host must not be empty");
  if (o.certFile.empty() != o.keyFile.empty()) return fail("--cert and --key go together");
  if (s.smtpUser.empty() != s.smtpPasswordFile.empty())
    return fail("--smtp-user and --smtp-password-file go together");
  if (s.dataDir.empty()) s.dataDir = DefaultDataDir();
  // The folder is needed only as the base of the default store and outbox. With both --db and
  // --outbox given, a machine without HOME can still start.
  if (s.dataDir.empty() && (s.dbUrl.empty() || s.outboxDir.empty()))
    return fail("no data folder: give --data-dir (or set XDG_DATA_HOME or HOME)");
  if (s.dbUrl.empty()) s.dbUrl = "sqlite:" + s.dataDir + "/cloud.db";
  // -2 means --metrics-listen was not given, while -1 (off) and an explicit port stay as they are.
  // Port 8787 leads to 8788; 65535 has no next port and 0 is not yet a real one, so both lead to
  // 0, a free port.
  if (s.metricsPort == -2) s.metricsPort = o.port == 0 || o.port == 65535 ? 0 : o.port + 1;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one process.
  if (s.hashProcesses == 0) s.hashProcesses = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // A few more threads than workers, so that a worker never idles while
  // its thread does the request's database work.
  o.hashThreads = s.hashProcesses + std::max(2, s.hashProcesses / 2);
  // Must follow the process default above: 8 processes give 12 hash threads and a queue of 128, a
  // single process 3 threads and a queue of 16.
  o.hashQueueLimit = hashQueue > 0 ? hashQueue : 16 * s.hashProcesses;
  if (s.outboxDir.empty()) s.outboxDir = s.dataDir + "/outbox";
  return out;
}

// The defaults and ranges in this text are typed by hand, so a change to an initialiser, a table
// row or a derived default has to be repeated here.
std::string UsageText() {
  return "usage: orbshrine-cloud [options]\n"
         "  --host ADDR              address to listen on (default 127.0.0.1)\n"
         "  --port N                 port to listen on (default 8787; 0 picks a free one)\n"
         "  --cert FILE --key FILE   PEM certificate and private key: serve HTTPS instead of HTTP\n"
         "  --pid-file FILE          write the process id here once listening; removed on a clean stop\n"
         "  --data-dir DIR           the backend's folder (default $XDG_DATA_HOME/orbshrine-cloud)\n"
         "  --db URL                 sqlite:PATH (default sqlite:DIR/cloud.db) or postgresql://...\n"
         "  --db-connections N       the store's connection pool, apart from the handler threads\n"
         "                           (default 8; one more for the readiness probe)\n"
         "  --db-connect-timeout S   PostgreSQL: give up connecting after S seconds (default 5)\n"
         "  --db-statement-timeout S PostgreSQL: cancel a statement unanswered after S seconds (default 10)\n"
         "  --db-tcp-timeout S       PostgreSQL: drop a connection whose data goes unacknowledged for\n"
         "                           S seconds, and probe idle ones (default 10); 0 turns any of these off\n"
         "  --outbox DIR             mails are written here as files (default DIR/outbox)\n"
         "  --smtp-url URL           send mails through smtp://HOST:PORT or smtps://HOST:PORT instead\n"
         "  --smtp-user NAME --smtp-password-file FILE\n"
         "                           SMTP login; the file holds the password on its first line\n"
         "  --mail-from ADDR         sender of the password-reset mails\n"
         "  --public-url URL         base of the links in mails (default the listening address)\n"
         "  --allow-origin ORIGIN    a browser origin allowed to call the API (repeatable;\n"
         "                           default: http(s)://localhost, 127.0.0.1 and [::1] on any port)\n"
         "  --trusted-proxy ADDR     a load balancer whose forwarding header is believed (repeatable)\n"
         "  --proxy-header NAME      the header those proxies write: x-forwarded-for (default) or\n"
         "                           forwarded; the other one is ignored\n"
         "  --session-hours N        sign-in lifetime (default 24)\n"
         "  --reset-minutes N        lifetime of a password-reset link (default 60)\n"
         "  --sweep-seconds S        drop expired sessions, links and old counters every S seconds\n"
         "                           (default 60)\n"
         "  --workers N              handler threads for everything but password hashing (default 4)\n"
         "  --hash-processes N       password-hashing worker processes (default: one per core)\n"
         "  --hash-queue N           sign-ins and sign-ups waiting for a hash before the answer is 503\n"
         "                           (default 16 per hashing process)\n"
         "  --header-timeout S       request line and headers must arrive within S seconds (default 10)\n"
         "  --body-timeout S         the body within S seconds of the headers (default 20)\n"
         "  --idle-timeout S         a connection silent for S seconds is closed (default 15)\n"
         "  --max-connections N      open connections in all (default 2000)\n"
         "  --per-address N          open connections per client address, 0 for no cap (default 32)\n"
         "  --max-body KIB           largest request body (default 256)\n"
         "  --metrics-listen HOST:PORT  serve GET /metrics (Prometheus) there, or off (default\n"
         "                           127.0.0.1 on the port after --port; a free one with --port 0)\n"
         "  --drain-seconds S        on a stop signal, answer /readyz with 503 for S seconds first\n"
         "                           (default 0)\n"
         "Stops cleanly on SIGTERM or SIGINT. Each request is logged to stderr.\n"
         "A PostgreSQL password belongs in ~/.pgpass or PGPASSFILE, not in the URL.\n";
}

}  // namespace orb::cloud
