#pragma once
// The backup records' revisions and history (docs/cloud-api.md): how a
// request names a revision, and what the service reads out of a stored
// record for the history list and the restore-count rule. The handlers
// themselves are AccountService's (records.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/router.h"

namespace orb::cloud {

// How many backups an account keeps: the current one and the older ones.
inline constexpr int kKeptBackups = 10;

// GET lists the history; GET and PATCH of kRevisionsPath + "/" + revision
// reach one backup.
inline constexpr const char* kRevisionsPath = "/v1/record/revisions";

// A revision as it travels: the decimal digits of a positive number below
// 10^18, no sign, no leading zero. Anything else names no revision.
bool ParseRevision(const std::string& text, int64_t* revision);
// The strong entity tag of a revision: "7" with its quotes.
std::string ETag(int64_t revision);

// The conditional headers of a write.
struct Preconditions {
  bool ifMatch = false;            // an If-Match header was sent
  std::vector<int64_t> revisions;  // the strong tags it names that can be ours
  bool ifNoneMatch = false;        // an If-None-Match header was sent
  bool ifNoneMatchAny = false;     // ... and it is "*"
  std::string error;               // a header that cannot be read: answer 400 with this
};
Preconditions ReadPreconditions(const Request& r);

// What the history list shows of a stored backup; the defaults where the
// body does not say (or is not a JSON object at all).
struct BackupSummary {
  std::string backupTimeStamp;
  std::string score = "0";   // "SCORE" as decimal text
  std::string bestCharaId;   // of the first "LEVEL_<ID>" with the strictly highest level above 0
  int64_t bestLevel = 0;
  int64_t backupCount = 0;
};
BackupSummary SummarizeBackup(const std::string& body);

// Whether a merge patch may be applied to the stored record as far as the
// restore count goes: "" when it leaves "backupCount" alone, or sets it to
// exactly one less than a stored whole number above 0; else why not.
std::string CheckCountChange(const std::string& storedBody, const std::string& patch);

}  // namespace orb::cloud
