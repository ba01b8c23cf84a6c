// orbshrine-cloud: the game's backend service: the time endpoint, accounts
// and the backup records, on one router.
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/accounts.h"
#include "cloud/db.h"
#include "cloud/health.h"
#include "cloud/mail.h"
#include "cloud/metrics.h"
#include "cloud/options.h"
#include "cloud/passwords.h"
#include "cloud/router.h"
#include "cloud/server.h"
#include "cloud/time_routes.h"

namespace {

std::mutex g_logMutex;  // worker threads log concurrently; keep lines whole

void LogLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Uses gmtime_r because gmtime shares one static result between threads. The text takes 20
// characters (10 for the date, T, 8 for the time, Z), well within buf.
std::string UtcStamp() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

// Exit codes: 2 for wrong usage, 1 for a failed start or listener, 0 for help or a normal stop; a
// hashing worker returns what RunHashWorker gives.
int main(int argc, char** argv) {
  using namespace orb::cloud;
  // A hashing worker the service started (see passwords.h): nothing else.
  if (argc == 2 && std::string(argv[1]) == kHashWorkerFlag) {
    // Descriptor 3 has to be a SOCK_SEQPACKET socket. When the flag is typed by hand, 3 is
    // normally closed or something else, so the check fails and the process ends instead of
    // reading from it.
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(3, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET) {
      std::fprintf(stderr, "orbshrine-cloud: %s is started by the service itself\n", kHashWorkerFlag);
      return 2;
    }
    return RunHashWorker(3);
  }
  const ParsedOptions parsed = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
  // Help is tested before the error, so a command line that sets both prints the usage to stdout
  // and exits with 0.
  if (parsed.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "orbshrine-cloud: %s\n%s", parsed.error.c_str(), UsageText().c_str());
    return 2;
  }

  // Stop signals are taken by one waiting thread instead of a handler, so the
  // stop runs as ordinary code. The mask is set before any worker starts and
  // is inherited by all of them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGUSR1);  // internal: wakes the waiter when serving ends by itself
  // sigwait needs the signals blocked in every thread. In a thread that left SIGTERM unblocked,
  // its default action would end the process without a drain.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, a write to a connection the peer has closed fails with EPIPE instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);

  // Both references point into parsed, which lives until main returns, so the lambdas below can
  // hold on to them.
  const ServerOptions& opt = parsed.options;
  const ServiceOptions& svc = parsed.service;
  std::string error;

  // The workers start before any thread does.
  std::unique_ptr<PasswordHasher> hasher = MakeProcessHasher({"/proc/self/exe", "orbshrine-cloud", kHashWorkerFlag}, svc.hashProcesses, &error);
  if (!hasher) {
    LogLine("orbshrine-cloud: " + error);
    return 1;
  }
  db::Options storeOptions;
  storeOptions.poolSize = svc.dbConnections;
  storeOptions.connectTimeout = svc.dbConnectTimeout;
  storeOptions.statementTimeout = svc.dbStatementTimeout;
  storeOptions.tcpTimeout = svc.dbTcpTimeout;
  // The store opens before any port is bound, so a store that cannot be opened ends the start
  // before a client can connect.
  std::unique_ptr<db::Database> store = db::Database::Open(svc.dbUrl, storeOptions, &error);
  if (!store) {
    LogLine("orbshrine-cloud: " + error);
    return 1;
  }
  std::unique_ptr<Mailer> mailer;
  if (!svc.smtpUrl.empty()) {
    SmtpSettings smtp;
    smtp.url = svc.smtpUrl;
    smtp.from = svc.mailFrom;
    smtp.user = svc.smtpUser;
    if (!svc.smtpPasswordFile.empty()) {
      std::ifstream f(svc.smtpPasswordFile);
      // Only the first line is the password, and getline drops its newline. An empty file fails
      // here just like an unreadable one.
      if (!f || !std::getline(f, smtp.password)) {
        LogLine("orbshrine-cloud: cannot read the SMTP password from " + svc.smtpPasswordFile);
        return 1;
      }
    }
    mailer = MakeSmtpMailer(std::move(smtp));
  } else {
    mailer = MakeOutboxMailer(svc.outboxDir, svc.mailFrom);
  }

  Router router;
  // The store's clock, so that every copy tells the game the same time.
  AddTimeRoutes(router, [&store] { return store->NowSeconds(); });
  Readiness readiness(*store);
  readiness.AddRoutes(router);
  CorsPolicy cors;
  cors.origins = svc.allowedOrigins;
  router.SetCors(cors);

  CloudServer server(router, LogLine);
  // Bind comes before the account settings because the default public URL needs the server's port
  // and whether it uses TLS.
  if (!server.Bind(opt, &error)) {
    LogLine("orbshrine-cloud: " + error);
    return 1;
  }
  AccountConfig accounts;
  // The conversion comes before the multiplication, so the product is worked out in 64 bits: 720
  // hours give 2592000 seconds.
  accounts.sessionSeconds = int64_t{svc.sessionHours} * 3600;
  accounts.resetLinkSeconds = int64_t{svc.resetLinkMinutes} * 60;
  // A colon in the host means an IPv6 address, which a URL needs in brackets to keep its colons
  // apart from the one before the port.
  const std::string host = opt.host.find(':') != std::string::npos ? "[" + opt.host + "]" : opt.host;
  const std::string base = std::string(server.tls() ? "https://" : "http://") + host + ":" + std::to_string(server.port());
  accounts.publicUrl = svc.publicUrl.empty() ? base : svc.publicUrl;
  AccountService service(*store, *mailer, accounts, [](const std::string& line) { LogLine(UtcStamp() + " " + EscapeForLog(line)); },
                         hasher.get());
  // One sweep is done before serving starts; the later ones get their interval from the options.
  service.Sweep();
  service.StartSweeping(svc.sweepSeconds);

  // What operators watch, on a listener of its own.
  Metrics metrics;
  server.SetMetrics(&metrics);
  service.SetMetrics(&metrics);
  // The callbacks hold references and read the current value at each call. What they capture are
  // locals of main, so the metrics listener has to end before main returns.
  metrics.AddGauge("orbshrine_hash_queue_length", "Sign-ins and sign-ups waiting for a password check.",
                   [&server] { return server.Queued(Lane::kHash); });
  metrics.AddGauge("orbshrine_hash_queue_limit", "The length at which the hashing queue answers 503.",
                   [&opt] { return opt.hashQueueLimit; });
  metrics.AddGauge("orbshrine_queue_length", "Other requests waiting for a handler thread.",
                   [&server] { return server.Queued(Lane::kGeneral); });
  metrics.AddGauge("orbshrine_hash_processes", "Password-hashing worker processes.", [&svc] { return svc.hashProcesses; });
  metrics.AddCounter("orbshrine_password_checks_total", "Password hashes made or checked by the workers.",
                     [&hasher] { return static_cast<double>(hasher->totals().checks); });
  metrics.AddCounter("orbshrine_password_check_seconds_total", "Time the workers took for them, in all.",
                     [&hasher] { return hasher->totals().seconds; });
  metrics.AddGauge("orbshrine_db_connections_open", "Connections of the store's pool open now.",
                   [&store] { return store->poolStats().open; });
  metrics.AddGauge("orbshrine_db_connections_in_use", "Of those, the ones a request holds.",
                   [&store] { return store->poolStats().inUse; });
  metrics.AddGauge("orbshrine_db_connections_limit", "The pool's size.", [&store] { return store->poolStats().limit; });
  metrics.AddCounter("orbshrine_db_connection_waits_total", "Times a request found every connection taken.",
                     [&store] { return static_cast<double>(store->poolStats().waits); });
  metrics.AddCounter("orbshrine_db_connection_wait_seconds_total", "How long those requests waited, in all.",
                     [&store] { return store->poolStats().waitSeconds; });
  metrics.AddGauge("orbshrine_ready", "1 while /readyz answers 200.", [&readiness] { return readiness.ready() ? 1 : 0; });
  // A router of its own keeps the metrics route off the main listener and the account routes off
  // the metrics one.
  Router metricsRouter;
  metrics.AddRoute(metricsRouter);
  CloudServer metricsServer(metricsRouter, LogLine);
  // A negative port turns the metrics listener off: nothing is bound here and no thread is started
  // for it below.
  if (svc.metricsPort >= 0) {
    ServerOptions mo;
    mo.host = svc.metricsHost;
    mo.port = svc.metricsPort;
    mo.workers = 1;
    mo.hashThreads = 0;
    if (!metricsServer.Bind(mo, &error)) {
      LogLine("orbshrine-cloud: metrics: " + error + " (give --metrics-listen HOST:PORT, or off)");
      return 1;
    }
  }
  // Routes are complete before the first request reaches a handler thread.
  service.AddRoutes(router);
  // Written once both listeners are bound, so a start that fails on a port leaves no pid file
  // behind.
  if (!opt.pidFile.empty() && !WritePidFile(opt.pidFile, static_cast<long>(getpid()), &error)) {
    LogLine("orbshrine-cloud: " + error);
    return 1;
  }

  // Set by main after server.Run() has returned and read by the waiter's loop, hence atomic.
  std::atomic<bool> served{false};
  // Ends in one of two ways: SIGUSR1 from main while it still waits, or, after a stop signal, once
  // served is true. It captures locals by reference, so main joins it before leaving.
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (sig == SIGUSR1) return;
    LogLine(std::string("orbshrine-cloud: stopping on ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT"));
    // The balancer sees /readyz fail and sends nothing new; what it sent
    // before still gets its answer.
    readiness.Drain();
    // With 30 drain seconds the listener goes on answering for 30 s after readiness fails. A
    // second stop signal does not shorten this: it stays pending, because this thread is the one
    // that takes them.
    if (svc.drainSeconds > 0) {
      LogLine("orbshrine-cloud: not ready any more; stopping in " + std::to_string(svc.drainSeconds) + " s");
      std::this_thread::sleep_for(std::chrono::seconds(svc.drainSeconds));
    }
    // The listener may not have started yet; keep asking until it has ended.
    while (!served) {
      server.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  LogLine("orbshrine-cloud: store " + store->description() + ", mail " +
          (svc.smtpUrl.empty() ? "into " + svc.outboxDir : "through " + db::RedactUrl(svc.smtpUrl)) + ", " +
          std::to_string(svc.hashProcesses) + " hashing processes");
  std::thread metricsThread;
  if (svc.metricsPort >= 0) {
    // Run blocks until the listener stops, so the metrics listener needs a thread beside the main
    // one.
    metricsThread = std::thread([&metricsServer] { metricsServer.Run(); });
    const std::string mhost = svc.metricsHost.find(':') != std::string::npos ? "[" + svc.metricsHost + "]" : svc.metricsHost;
    LogLine("orbshrine-cloud: metrics on http://" + mhost + ":" + std::to_string(metricsServer.port()) + "/metrics");
  }
  LogLine("orbshrine-cloud listening on " + base + " (pid " + std::to_string(getpid()) + ")");
  const bool ok = server.Run();
  // The metrics stay readable through the drain, as their listener stops only after the main one.
  // Stop has to come before join, or join would wait for a Run that goes on.
  metricsServer.Stop();
  if (metricsThread.joinable()) metricsThread.join();
  served = true;
  // If the listener ended by itself, the waiter still sits in sigwait and this wakes it. If the
  // waiter did the stopping, the blocked signal just stays pending and the loop ends through
  // served.
  pthread_kill(waiter.native_handle(), SIGUSR1);
  waiter.join();

  if (!opt.pidFile.empty()) std::remove(opt.pidFile.c_str());
  LogLine(ok ? "orbshrine-cloud: stopped" : "orbshrine-cloud: listener failed");
  return ok ? 0 : 1;
}
