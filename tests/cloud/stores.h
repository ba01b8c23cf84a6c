#pragma once
// A fresh, empty store for a test: an SQLite file in a temporary folder, or a
// new database in the throwaway PostgreSQL that CTest starts for these tests
// (scripts/pg_test_cluster.sh; its folder is $ORB_TEST_PG_DIR or
// <build>/pg-test). Without that cluster the PostgreSQL cases skip, saying so.
#include <libpq-fe.h>
#include <sodium.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orb::testing {

inline std::string ReadFileText(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::string PgClusterDir() {
  const char* env = std::getenv("ORB_TEST_PG_DIR");
  return env && *env ? env : std::string(ORB_BINARY_DIR) + "/pg-test";
}

// The cluster's URL ("" when none runs); sets PGPASSFILE for this process and its children.
inline std::string PgClusterUrl() {
  const std::string dir = PgClusterDir();
  std::string url = ReadFileText(dir + "/url");
  while (!url.empty() && (url.back() == '\n' || url.back() == ' ')) url.pop_back();
  if (!url.empty()) setenv("PGPASSFILE", (dir + "/pgpass").c_str(), 1);
  return url;
}

class TempStore {
 public:
  // kind: "sqlite" or "postgres".
  explicit TempStore(const std::string& kind) : kind_(kind) {
    char tmpl[] = "/tmp/orb-cloud-test-XXXXXX";
    dir_ = mkdtemp(tmpl) ? tmpl : "/tmp";
    if (kind == "sqlite") {
      url_ = "sqlite:" + (dir_ / "cloud.db").string();
      return;
    }
    const std::string admin = PgClusterUrl();
    if (admin.empty()) return;
    unsigned char raw[6];
    randombytes_buf(raw, sizeof raw);
    char hex[13];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    dbName_ = std::string("orbtest_") + hex;
    if (!Admin("CREATE DATABASE " + dbName_)) return;
    url_ = admin.substr(0, admin.rfind('/') + 1) + dbName_;
    adminUrl_ = admin;
  }
  ~TempStore() {
    if (!dbName_.empty() && !adminUrl_.empty()) Admin("DROP DATABASE IF EXISTS " + dbName_ + " WITH (FORCE)");
    std::error_code ec;
    if (dir_ != "/tmp") std::filesystem::remove_all(dir_, ec);
  }
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  // "" when the kind is not available here.
  const std::string& url() const { return url_; }
  const std::filesystem::path& dir() const { return dir_; }
  const std::string& kind() const { return kind_; }

  // Every row of every table as text, to search for secrets.
  std::string Dump() const {
    std::string all;
    if (kind_ == "sqlite") {
      // The raw bytes, WAL and free pages included: stricter than any query.
      return ReadFileText(dir_ / "cloud.db") + ReadFileText(dir_ / "cloud.db-wal");
    }
    PGconn* c = PQconnectdb(url_.c_str());
    for (const char* t : {"accounts", "sessions", "reset_tokens", "records", "record_history", "device_keys",
                          "signin_failures", "rate_windows"}) {
      PGresult* r = PQexec(c, (std::string("SELECT * FROM ") + t).c_str());
      for (int i = 0; i < PQntuples(r); ++i)
        for (int j = 0; j < PQnfields(r); ++j) all += std::string(PQgetvalue(r, i, j)) + "\n";
      PQclear(r);
    }
    PQfinish(c);
    return all;
  }

 private:
  bool Admin(const std::string& sql) const {
    PGconn* c = PQconnectdb((adminUrl_.empty() ? PgClusterUrl() : adminUrl_).c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, sql.c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    PQfinish(c);
    return ok;
  }

  std::string kind_, url_, dbName_, adminUrl_;
  std::filesystem::path dir_;
};

}  // namespace orb::testing
