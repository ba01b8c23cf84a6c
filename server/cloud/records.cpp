/*
 * Serves an account's backup record and its history: reading, replacing, patching and listing
 * them, with revisions guarding against lost updates. A write first passes sign-in, shape, rate
 * and header checks, then runs one transaction that locks the account, loads the current record,
 * compares its revision with the one the client named, takes a fresh number and stores the result.
 * The transaction only fills an Outcome, which becomes the HTTP answer after the commit. Replacing
 * a record moves the old one into the history, while patching changes a backup where it stands.
 * For this, revision changes with each write, and first_revision keeps a backup's place in the
 * order.
 */
#include "cloud/records.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>

#include "cloud/accounts.h"
#include "cloud/answers.h"
#include "cloud/db.h"

namespace orb::cloud {
namespace {

using db::Connection;
using Ordered = nlohmann::ordered_json;

// Sent with each 412, whether the record was replaced, patched or is not there at all.
constexpr const char* kChanged = "the record has changed since it was read";

// Strips spaces and tabs, the only blanks allowed around items of a header list; text of nothing
// else becomes empty.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Every value of a header, joined as one comma-separated list (RFC 9110).
std::string HeaderList(const Request& r, const char* name, bool* present) {
  // *present is only ever set to true here, so the caller must start it at false. It tells a
  // header sent with an empty value from one not sent, which the returned text alone cannot.
  std::string all;
  const auto [from, to] = r.headers.equal_range(name);
  for (auto it = from; it != to; ++it) {
    *present = true;
    all += (all.empty() ? "" : ",") + it->second;
  }
  return all;
}

// A JSON whole number that fits 64 bits signed.
std::optional<int64_t> WholeNumber(const Ordered& v) {
  // Unsigned has to be tested first, because the library counts unsigned values as integers too:
  // 18446744073709551615 would pass the test below and come out as -1. Fractions fail both tests,
  // and so does 5.0, which is stored as floating point.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

// An empty result means no objection, also when the patch leaves backupCount alone. With 3 stored,
// only 2 is accepted; 3, 1 and null are refused, so a patch cannot remove the field either. A
// stored count that is absent, not whole or already 0 allows no change.
std::string CountChangeProblem(const Ordered& stored, const Ordered& patch) {
  if (!patch.is_object() || !patch.contains("backupCount")) return "";
  std::optional<int64_t> before;
  if (stored.is_object() && stored.contains("backupCount")) before = WholeNumber(stored["backupCount"]);
  if (!before || *before <= 0) return "this backup has no restores left";
  const std::optional<int64_t> after = WholeNumber(patch["backupCount"]);
  if (!after || *after != *before - 1) return "the restore count can only go down by one at a time";
  return "";
}

// Holds the account's row until the transaction ends, so that every write to
// one account's backups takes its turn (SQLite's write lock, taken at BEGIN,
// already does). False when the account is gone.
bool LockAccount(Connection& c, const std::string& id) {
  // This form of row lock makes writers of one account wait for each other, yet does not block the
  // foreign-key checks of rows that refer to it. SQLite has no such clause, so it is left out
  // there.
  return !c.Exec(std::string("SELECT id FROM accounts WHERE id = $1") + (c.postgres() ? " FOR NO KEY UPDATE" : ""),
                 {id})
              .rows.empty();
}

// The account's next revision; revisions are never handed out twice.
int64_t NextRevision(Connection& c, const std::string& id) {
  // Call it with the account locked in the same transaction: if the row is gone, nothing is
  // returned and at(0) throws. A rollback undoes the step as well, but then no client has seen the
  // number.
  return Int(c.Exec("UPDATE accounts SET last_revision = last_revision + 1 WHERE id = $1 RETURNING last_revision",
                    {id})
                 .rows.at(0)
                 .at(0));
}

// exists tells a missing record from one with an empty body; without a record the revision stays
// 0, which is never a real one.
struct Current {
  bool exists = false;
  int64_t revision = 0;
  std::string body;
};

// The current record, in a transaction that holds the account. A record
// stored before records had revisions gets its first one here.
Current LoadCurrent(Connection& c, const std::string& id) {
  Current cur;
  const auto res = c.Exec("SELECT body, revision, first_revision FROM records WHERE account_id = $1", {id});
  if (res.rows.empty()) return cur;
  cur.exists = true;
  cur.body = res.rows[0][0].value_or("");
  cur.revision = Int(res.rows[0][1]);
  // A record that has a revision but no first_revision spends no new number: at revision 5 it gets
  // 5 for both. COALESCE keeps a first_revision that is already set, so the backup does not move
  // in the history.
  if (cur.revision <= 0 || Int(res.rows[0][2]) <= 0) {
    if (cur.revision <= 0) cur.revision = NextRevision(c, id);
    c.Exec("UPDATE records SET revision = $2, first_revision = COALESCE(first_revision, $2) WHERE account_id = $1",
           {id, cur.revision});
  }
  return cur;
}

// What a write transaction decided, turned into the answer after it commits.
struct Outcome {
  // The default is success, so a transaction that runs to its end has only the new revision to
  // fill in.
  enum Kind { kDone, kGone, kConflict, kNotFound, kNotApplicable, kBadChange } kind = kDone;
  int64_t revision = 0;  // the new one when done; the current one (0: none) on a conflict
  std::string why;
};

Response Answer(const Outcome& o) {
  Response r;
  switch (o.kind) {
    case Outcome::kDone:
      r = NoContent();
      r.headers.emplace_back("ETag", ETag(o.revision));
      return r;
    case Outcome::kGone:
      return Error(401, "sign in first");
    case Outcome::kConflict:
      r = Error(412, kChanged);
      // The current revision goes along so that the client can tell what it collided with. It is
      // left out when there is no record, or when the backup that was addressed is gone.
      if (o.revision > 0) r.headers.emplace_back("ETag", ETag(o.revision));
      return r;
    case Outcome::kNotFound:
      return Error(404, "no such backup");
    case Outcome::kNotApplicable:
      return Error(409, o.why);
    case Outcome::kBadChange:
      return Error(400, "the change is " + o.why);
  }
  return Error(500, "internal error");
}

// If-Match may list several revisions and one hit is enough: "5", "7" matches revision 7. An empty
// list matches nothing.
bool Names(const Preconditions& p, int64_t revision) {
  return std::find(p.revisions.begin(), p.revisions.end(), revision) != p.revisions.end();
}

// Sends the stored text as it is, without parsing it, so the client gets back the same field order
// and number spelling.
Response WithBody(std::string body, int64_t revision) {
  Response out = JsonText(200, std::move(body));
  out.headers.emplace_back("ETag", ETag(revision));
  return out;
}

}  // namespace

// The one reader of revisions, used for both tags and paths. Refusing a leading zero rules out 0
// itself and gives each revision a single spelling, so 07 is not another name for 7. Eighteen
// digits stay below the 64-bit limit of about 9.2e18, so the sum cannot overflow.
bool ParseRevision(const std::string& text, int64_t* revision) {
  if (text.empty() || text.size() > 18 || text[0] == '0') return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *revision = v;
  return true;
}

std::string ETag(int64_t revision) { return "\"" + std::to_string(revision) + "\""; }

// Only reads the headers; comparing them with a record is left to the transactions, where the
// revision can no longer move. A malformed If-Match sets error, which callers must test before
// anything else in the result.
Preconditions ReadPreconditions(const Request& r) {
  Preconditions p;
  const std::string ifMatch = HeaderList(r, "if-match", &p.ifMatch);
  if (p.ifMatch) {
    size_t start = 0, tags = 0;
    // The end is included so that an empty header still gets one turn, which finds no tag. After
    // the last tag start is one past the length, and the loop stops.
    while (start <= ifMatch.size()) {
      size_t comma = ifMatch.find(',', start);
      if (comma == std::string::npos) comma = ifMatch.size();
      std::string tag = Trim(ifMatch.substr(start, comma - start));
      start = comma + 1;
      if (tag.empty()) continue;
      ++tags;
      // A weak tag never matches a strong comparison; it is well formed, though.
      const bool weak = tag.rfind("W/", 0) == 0;
      if (weak) tag = tag.substr(2);
      // The tag must be quoted and have no quote inside. A bare * fails here as well, as it names
      // no revision.
      if (tag.size() < 2 || tag.front() != '"' || tag.back() != '"' ||
          tag.find('"', 1) != tag.size() - 1) {
        p.error = "If-Match must name the revision read, quoted, as in If-Match: \"7\"";
        return p;
      }
      int64_t rev = 0;
      // A weak tag, or a quoted text that is no revision such as "abc", is dropped without an
      // error. The list then lacks it, and the write ends as a conflict, not as a bad request.
      if (!weak && ParseRevision(tag.substr(1, tag.size() - 2), &rev)) p.revisions.push_back(rev);
    }
    if (tags == 0) p.error = "If-Match is empty";
  }
  const std::string ifNoneMatch = HeaderList(r, "if-none-match", &p.ifNoneMatch);
  // Any other value leaves this false while ifNoneMatch is true, and the two write handlers treat
  // that case differently.
  p.ifNoneMatchAny = p.ifNoneMatch && Trim(ifNoneMatch) == "*";
  return p;
}

// Works on whatever is stored: text that does not parse, or is not an object, gives a summary of
// defaults, so one damaged backup cannot fail the whole list.
BackupSummary SummarizeBackup(const std::string& body) {
  BackupSummary s;
  const Ordered record = Ordered::parse(body, nullptr, false);
  if (!record.is_object()) return s;
  for (const auto& [key, value] : record.items()) {
    // The key needs at least one character after the prefix, as the rest becomes the id.
    if (key.size() <= 6 || key.compare(0, 6, "LEVEL_") != 0) continue;
    const std::optional<int64_t> level = WholeNumber(value);
    // Only a higher level replaces the best so far, so on a tie the field that comes first in the
    // record wins: levels 5, 9 and 9 give the second.
    if (level && *level > s.bestLevel) {
      s.bestLevel = *level;
      s.bestCharaId = key.substr(6);
    }
  }
  if (record.contains("SCORE")) {
    // Passed on as text so that large scores keep all their digits, even where a client holds
    // numbers as floating point. Testing unsigned first covers the values above the signed range.
    const Ordered& score = record["SCORE"];
    if (score.is_number_unsigned())
      s.score = std::to_string(score.get<uint64_t>());
    else if (score.is_number_integer())
      s.score = std::to_string(score.get<int64_t>());
  }
  if (record.contains("backupTimeStamp") && record["backupTimeStamp"].is_string())
    s.backupTimeStamp = record["backupTimeStamp"].get<std::string>();
  if (record.contains("backupCount")) s.backupCount = WholeNumber(record["backupCount"]).value_or(0);
  return s;
}

// The same rule for callers that hold plain text. A patch that does not parse raises no objection
// here, while an unreadable stored record counts as having no restores left.
std::string CheckCountChange(const std::string& storedBody, const std::string& patch) {
  return CountChangeProblem(Ordered::parse(storedBody, nullptr, false), Ordered::parse(patch, nullptr, false));
}

// ---- the handlers -----------------------------------------------------------

Response AccountService::ReadRecord(const Request& r) {
  const std::string id = Authenticate(r, "a record read");
  if (id.empty()) return Error(401, "sign in first");
  int64_t wait = 0;
  // The key is the same in each handler here, so reads, writes and history requests of one account
  // draw on a single allowance.
  if (!Allow("record:" + id, 120, 60, &wait)) return TooMany(wait, "too many record requests");
  std::optional<std::string> body;
  int64_t revision = 0;
  store_.WithConnection([&](Connection& c) {
    const auto res = c.Exec("SELECT body, revision FROM records WHERE account_id = $1", {id});
    if (res.rows.empty()) return;
    body = res.rows[0][0].value_or("");
    revision = Int(res.rows[0][1]);
  });
  // Only a record that never got a revision needs the second, locking step; without a number there
  // would be no usable ETag to send.
  if (body && revision <= 0) {
    store_.Transaction([&](Connection& c) {
      // The first read is dropped, because the record or the whole account may have gone before
      // the lock was taken; the answer is then 404.
      body.reset();
      if (!LockAccount(c, id)) return;
      const Current cur = LoadCurrent(c, id);
      if (cur.exists) body = cur.body;
      revision = cur.revision;
    });
  }
  if (!body) return Error(404, "no backup yet");
  return WithBody(std::move(*body), revision);
}

Response AccountService::WriteRecord(const Request& r) {
  const std::string id = Authenticate(r, "a record write");
  if (id.empty()) return Error(401, "sign in first");
  if (!IsJsonType(r)) return Error(415, "send the record as application/json");
  // A body of the wrong shape is turned away before Allow is asked, so it uses up none of the
  // account's allowance.
  const std::string why = CheckRecordShape(r.body, config_.maxRecordValues, config_.maxRecordDepth);
  if (!why.empty()) return Error(400, "the record is " + why);
  int64_t wait = 0;
  if (!Allow("record:" + id, 120, 60, &wait)) return TooMany(wait, "too many record requests");
  const Preconditions pre = ReadPreconditions(r);
  if (!pre.error.empty()) return Error(400, pre.error);
  // An older game sends neither: it cannot answer a conflict, so it may not
  // overwrite what another device wrote.
  if (!pre.ifMatch && !pre.ifNoneMatch)
    return Error(428, "send If-Match with the revision read, or If-None-Match: * for a first backup");
  if (pre.ifNoneMatch && !pre.ifNoneMatchAny) return Error(400, "If-None-Match takes only *");

  Outcome out;
  store_.Transaction([&](Connection& c) {
    out = Outcome{};
    if (!LockAccount(c, id)) {
      out.kind = Outcome::kGone;
      return;
    }
    const Current cur = LoadCurrent(c, id);
    // With revision 7 stored, If-Match "7" passes and "6" does not; If-None-Match: * passes only
    // while there is no record. Sending both can never succeed, since one needs a record and the
    // other its absence.
    const bool ok = (!pre.ifMatch || (cur.exists && Names(pre, cur.revision))) && (!pre.ifNoneMatch || !cur.exists);
    if (!ok) {
      out.kind = Outcome::kConflict;
      out.revision = cur.exists ? cur.revision : 0;
      return;
    }
    const int64_t fresh = NextRevision(c, id);
    const int64_t now = store_.Now();
    // Kept as the text it came as: the field order is part of the record.
    if (!cur.exists) {
      // A first backup starts with both numbers equal.
      c.Exec("INSERT INTO records (account_id, body, updated_at, revision, first_revision) VALUES ($1, $2, $3, $4, $4)",
             {id, r.body, now, fresh});
    } else {
      // Has to run before the update, which overwrites the very row it copies. The copy keeps its
      // revision, so a client can still reach it by the number it knows.
      c.Exec("INSERT INTO record_history (account_id, revision, first_revision, body, updated_at) "
             "SELECT account_id, revision, first_revision, body, updated_at FROM records WHERE account_id = $1",
             {id});
      // A replacement is a new backup, so first_revision moves too, unlike in a patch. The delete
      // after it keeps the newest kKeptBackups - 1 rows of history, which together with the
      // current record makes kKeptBackups; with fewer rows its subquery finds none and nothing is
      // deleted.
      c.Exec("UPDATE records SET body = $2, updated_at = $3, revision = $4, first_revision = $4 WHERE account_id = $1",
             {id, r.body, now, fresh});
      // The eleventh backup pushes the oldest out, in the same step.
      c.Exec("DELETE FROM record_history WHERE account_id = $1 AND first_revision <= "
             "(SELECT first_revision FROM record_history WHERE account_id = $1 "
             "ORDER BY first_revision DESC LIMIT 1 OFFSET $2)",
             {id, int64_t{kKeptBackups - 1}});
    }
    out.revision = fresh;
  });
  return Answer(out);
}

// Target 0 means the current record, whatever its revision. It cannot clash with a number from a
// path, as ParseRevision never yields 0.
Response AccountService::PatchRecord(const Request& r) { return PatchBackup(r, 0); }

Response AccountService::PatchRevision(const Request& r) {
  int64_t target = 0;
  if (!ParseRevision(r.path.substr(std::string(kRevisionsPath).size() + 1), &target)) {
    // Without this a caller who is not signed in would get 404 for a bad number but 401 for a good
    // one.
    if (Authenticate(r, "a backup change").empty()) return Error(401, "sign in first");
    return Error(404, "no such backup");
  }
  return PatchBackup(r, target);
}

// Shared by both patch routes. The transaction finds the backup, in the records or in the history,
// then checks the revision, what may be changed and the restore count, and only then merges and
// stores.
Response AccountService::PatchBackup(const Request& r, int64_t target) {
  const std::string id = Authenticate(r, "a record change");
  if (id.empty()) return Error(401, "sign in first");
  if (!IsJsonType(r)) return Error(415, "send the change as application/json");
  const std::string why = CheckRecordShape(r.body, config_.maxRecordValues, config_.maxRecordDepth);
  if (!why.empty()) return Error(400, "the change is " + why);
  int64_t wait = 0;
  if (!Allow("record:" + id, 120, 60, &wait)) return TooMany(wait, "too many record requests");
  const Preconditions pre = ReadPreconditions(r);
  if (!pre.error.empty()) return Error(400, pre.error);
  if (!pre.ifMatch && !pre.ifNoneMatch)
    return Error(428, "send If-Match with the revision read");
  // Unlike the parsing of stored text further down, this call throws on malformed JSON, so it
  // stays behind the shape check.
  const auto patch = Ordered::parse(r.body);

  Outcome out;
  store_.Transaction([&](Connection& c) {
    out = Outcome{};
    if (!LockAccount(c, id)) {
      out.kind = Outcome::kGone;
      return;
    }
    const Current cur = LoadCurrent(c, id);
    // Naming the current revision in the path is the same as patching the current record, so any
    // field may change; the limit to backupCount applies to history rows only.
    const bool current = target == 0 || (cur.exists && cur.revision == target);
    std::string body;
    int64_t revision = 0;
    if (current) {
      if (!cur.exists) {
        out.kind = Outcome::kConflict;
        return;
      }
      body = cur.body;
      revision = cur.revision;
    } else {
      const auto res =
          c.Exec("SELECT body FROM record_history WHERE account_id = $1 AND revision = $2", {id, target});
      if (res.rows.empty()) {
        // A revision handed out before and gone now was changed or pushed
        // out since it was read; one never handed out names nothing.
        const auto last = c.Exec("SELECT last_revision FROM accounts WHERE id = $1", {id});
        // With 12 as the last number handed out, a missing 9 is a conflict (412), while 40 never
        // existed (404).
        out.kind = target <= Int(last.rows.at(0).at(0)) ? Outcome::kConflict : Outcome::kNotFound;
        return;
      }
      body = res.rows[0][0].value_or("");
      revision = target;
    }
    // A patch needs an existing backup, so If-None-Match in any form is a conflict. Without
    // If-Match the list is empty and Names fails too.
    if (pre.ifNoneMatch || !Names(pre, revision)) {
      out.kind = Outcome::kConflict;
      out.revision = revision;
      return;
    }
    // An older backup is history: only its restore count may go down.
    if (!current && (patch.size() != 1 || !patch.contains("backupCount"))) {
      out.kind = Outcome::kBadChange;
      out.why = "not allowed: an older backup can only have its \"backupCount\" lowered";
      return;
    }
    auto record = Ordered::parse(body, nullptr, false);
    if (!record.is_object()) {
      // Changed behind the service's back; a whole new record mends it.
      out.kind = Outcome::kNotApplicable;
      out.why = "the change is not applicable: the stored record is not a JSON object (write it whole with PUT)";
      return;
    }
    // Compared before the merge, which would overwrite the old count.
    out.why = CountChangeProblem(record, patch);
    if (!out.why.empty()) {
      out.kind = Outcome::kNotApplicable;
      return;
    }
    // Fields keep their places; new ones go to the end; null removes one.
    record.merge_patch(patch);
    const std::string text = record.dump();
    // The patch passed this check alone, but the merged record can still exceed a limit: many
    // small patches that each add fields would otherwise grow it without end.
    out.why = CheckRecordShape(text, config_.maxRecordValues, config_.maxRecordDepth);
    if (!out.why.empty()) {
      out.kind = Outcome::kBadChange;
      return;
    }
    // The new number also makes a repeated request harmless: a patch sent twice with If-Match "7"
    // lowers the count once, and the second finds 8 and gets 412.
    const int64_t fresh = NextRevision(c, id);
    // The backup keeps its time and its place in the history.
    if (current)
      c.Exec("UPDATE records SET body = $2, revision = $3 WHERE account_id = $1", {id, text, fresh});
    else
      c.Exec("UPDATE record_history SET body = $3, revision = $4 WHERE account_id = $1 AND revision = $2",
             {id, revision, text, fresh});
    out.revision = fresh;
  });
  return Answer(out);
}

Response AccountService::ListRevisions(const Request& r) {
  const std::string id = Authenticate(r, "a history read");
  if (id.empty()) return Error(401, "sign in first");
  int64_t wait = 0;
  if (!Allow("record:" + id, 120, 60, &wait)) return TooMany(wait, "too many record requests");
  db::Result rows;
  // The leading 1 or 0 marks the current record and sorts it first. The rest follow by
  // first_revision, newest first, so a patched backup stays where it was although its revision is
  // now higher.
  auto read = [&](Connection& c) {
    // One statement, so a backup written meanwhile shows whole or not at all.
    rows = c.Exec(
        "SELECT 1, revision, body, updated_at, first_revision FROM records WHERE account_id = $1 "
        "UNION ALL SELECT 0, revision, body, updated_at, first_revision FROM record_history WHERE account_id = $1 "
        "ORDER BY 1 DESC, 5 DESC",
        {id});
  };
  store_.WithConnection(read);
  // Only the first row can be the current record, so looking at it alone is enough.
  if (!rows.rows.empty() && rows.rows[0][0] == "1" && Int(rows.rows[0][1]) <= 0) {
    store_.Transaction([&](Connection& c) {
      // Called for its side effect of numbering the record; the rows are then read again to pick
      // up the new number.
      if (LockAccount(c, id)) LoadCurrent(c, id);
    });
    store_.WithConnection(read);
  }
  nlohmann::json list = nlohmann::json::array();
  // Stays null when the account has no record, and the list is then sent with status 200, not as
  // 404.
  nlohmann::json current = nullptr;
  for (const auto& row : rows.rows) {
    const int64_t revision = Int(row[1]);
    if (row[0] == "1") current = std::to_string(revision);
    const BackupSummary s = SummarizeBackup(row[2].value_or(""));
    list.push_back({{"revision", std::to_string(revision)},
                    {"updatedAt", Int(row[3])},
                    {"backupTimeStamp", s.backupTimeStamp},
                    {"score", s.score},
                    {"bestCharaId", s.bestCharaId},
                    {"bestLevel", s.bestLevel},
                    {"backupCount", s.backupCount}});
  }
  return JsonText(200, nlohmann::json{{"current", current}, {"revisions", list}}.dump());
}

Response AccountService::ReadRevision(const Request& r) {
  const std::string id = Authenticate(r, "a history read");
  if (id.empty()) return Error(401, "sign in first");
  int64_t wait = 0;
  if (!Allow("record:" + id, 120, 60, &wait)) return TooMany(wait, "too many record requests");
  int64_t revision = 0;
  // Text that is no valid revision cannot name a backup, so it gets the same answer as an unknown
  // one.
  if (!ParseRevision(r.path.substr(std::string(kRevisionsPath).size() + 1), &revision))
    return Error(404, "no such backup");
  std::optional<std::string> body;
  store_.WithConnection([&](Connection& c) {
    // One statement covers both tables, so a backup that moves into the history meanwhile is not
    // missed between two reads. Revisions are unique within an account, so at most one row
    // matches; a number that a patch has replaced matches none.
    const auto res = c.Exec(
        "SELECT body FROM records WHERE account_id = $1 AND revision = $2 "
        "UNION ALL SELECT body FROM record_history WHERE account_id = $1 AND revision = $2",
        {id, revision});
    if (!res.rows.empty()) body = res.rows[0][0].value_or("");
  });
  if (!body) return Error(404, "no such backup");
  return WithBody(std::move(*body), revision);
}

}  // namespace orb::cloud
