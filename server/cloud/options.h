#pragma once
// orbshrine-cloud's command line. Everything has a default that serves a
// single machine on loopback with an SQLite store; see UsageText().
#include <string>
#include <vector>

#include "cloud/server.h"

namespace orb::cloud {

struct ServiceOptions {
  std::string dataDir;    // the backend's own folder: the SQLite store and the outbox
  std::string dbUrl;      // "sqlite:PATH" or "postgresql://..."; default sqlite:<dataDir>/cloud.db
  std::string outboxDir;  // mail goes here as files unless an SMTP server is set
  std::string smtpUrl;    // smtp://host:port or smtps://host:port
  std::string smtpUser;
  std::string smtpPasswordFile;  // read at start; never on the command line
  std::string mailFrom = "no-reply@orbshrine.invalid";
  std::string publicUrl;  // base of the links in mails; default the listening address
  std::vector<std::string> allowedOrigins;  // browser origins; empty: loopback ones
  int sessionHours = 24;
  int resetLinkMinutes = 60;
  int sweepSeconds = 60;  // how often old sessions, links and counters are dropped
  int drainSeconds = 0;   // on a stop signal, /readyz fails this long before the listener closes
  // The metrics' own listener (never the public one); metricsPort -1: none.
  // Unless given, loopback on the port after --port (a free one with --port 0).
  std::string metricsHost = "127.0.0.1";
  int metricsPort = -2;  // -2 until parsed
  int hashProcesses = 0;
  // PostgreSQL's connect, statement and TCP timeouts, in seconds (0: none).
  int dbConnections = 8;  // the store's pool, whatever the handler threads
  int dbConnectTimeout = 5;
  int dbStatementTimeout = 10;
  int dbTcpTimeout = 10;  // password-hashing worker processes; 0 until parsed: one per core
};

struct ParsedOptions {
  ServerOptions options;
  ServiceOptions service;
  bool help = false;
  std::string error;  // non-empty: the command line is wrong
};

// dataDir is filled from XDG_DATA_HOME or HOME when --data-dir is not given.
ParsedOptions ParseServerOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace orb::cloud
