// The tutorial's steps as data: the built-in table reads without a problem,
// a row reads as its actions in order, and the reader names what is wrong
// with a file and leaves that row out.
#include "data/tutorial_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/tutorial_lines.h"

namespace orb {
namespace {

constexpr const char* kHeader = "No\tActions\tNote\n";

TEST(TutorialSteps, TheBuiltInTableReadsAndWaitsWhereTheScriptWaits) {
  // The streamed front() is evaluated only when the assertion fails, so it is never called on an
  // empty list.
  ASSERT_TRUE(TutorialStepProblems().empty()) << TutorialStepProblems().front();
  const TutorialSteps& steps = BuiltInTutorialSteps();
  ASSERT_EQ(steps.byStep.size(), static_cast<size_t>(CmnTutorial::kSteps));
  // The two lessons that wait for the practice score, and the end.
  EXPECT_EQ(steps.Of(26), (std::vector<TutorialAction>{{TutorialVerb::WaitScore}}));
  EXPECT_EQ(steps.Of(65), (std::vector<TutorialAction>{{TutorialVerb::WaitTaps}}));
  EXPECT_EQ(steps.Of(75), (std::vector<TutorialAction>{{TutorialVerb::Finish}}));
  EXPECT_TRUE(steps.Of(0).empty()) << "the first line only speaks";
  // kSteps is one past the last step; Of must answer with no actions there instead of reading
  // beyond byStep.
  EXPECT_TRUE(steps.Of(CmnTutorial::kSteps).empty());
}

TEST(TutorialSteps, ARowIsItsActionsInOrder) {
  std::vector<std::string> problems;
  // Extra spaces around commas and between words are dropped, a \r\n line end is accepted, and the
  // Note cell may be empty, as for step 7. The argument 10 is the number of steps, so 0 to 9 are
  // valid.
  const TutorialSteps s = ReadTutorialSteps(
      std::string(kHeader) + "3\tremove-arrow1,  enable ButtonFclty ,arrow2 LanternOrb, hide-box\twhy\r\n7\tfinish\t\n",
      10, problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(s.Of(3), (std::vector<TutorialAction>{{TutorialVerb::RemoveArrow1},
                                                   {TutorialVerb::Enable, TutorialControl::ButtonFclty},
                                                   {TutorialVerb::Arrow2, TutorialControl::LanternOrb},
                                                   {TutorialVerb::HideBox}}));
  EXPECT_EQ(s.Of(7), (std::vector<TutorialAction>{{TutorialVerb::Finish}}));
  EXPECT_EQ(TutorialVerbName(TutorialVerb::KeepOnly), std::string("keep-only"));
  EXPECT_EQ(TutorialControlName(TutorialControl::MainToggleBackground), std::string("MainToggleBackground"));
}

TEST(TutorialSteps, TheReaderNamesWhatIsWrongAndLeavesTheRowOut) {
  struct Case {
    const char* rows;
    const char* problem;
  };
  const Case cases[] = {
      {"4\tjump TextScore\t\n", "tutorial_steps.tsv:2: step 4: no action \"jump\""},
      {"4\tarrow1 TextScroe\t\n", "step 4: no control \"TextScroe\""},
      {"4\tarrow1\t\n", "step 4: arrow1 takes one control"},
      {"4\thide-box TextScore\t\n", "step 4: hide-box takes no control"},
      {"4\tarrow1 TextScore GachaYes\t\n", "step 4: arrow1 takes one control"},
      {"4\tshow-box,\t\n", "step 4: an empty action"},
      {"4\twait-score, show-box\t\n", "step 4: wait-score must be the step's last action"},
      {"10\tshow-box\t\n", "\"10\" is no step of the tutorial (0 to 9)"},
      {"-1\tshow-box\t\n", "\"-1\" is no step of the tutorial"},
      {"04\tshow-box\t\n", "\"04\" is no step of the tutorial"},
      {"+4\tshow-box\t\n", "\"+4\" is no step of the tutorial"},
      {"5\tshow-box\t\n4\tshow-box\t\n", "tutorial_steps.tsv:3: step 4 comes after step 5"},
      {"4\tshow-box\n", "want 3 cells, found 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    std::vector<std::string> problems;
    const TutorialSteps s = ReadTutorialSteps(std::string(kHeader) + c.rows, 10, problems);
    // Exactly one problem is wanted, so a bad row must not set off further messages. The list may
    // be empty when this fails, hence the check before back().
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems.back());
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    EXPECT_TRUE(s.Of(4).empty()) << "a row with a problem is left out";
  }
  std::vector<std::string> problems;
  ReadTutorialSteps("No\tActions\n", 10, problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("the header must be No, Actions, Note"), std::string::npos) << problems[0];
  // Emptied so that the count below covers the next read alone.
  problems.clear();
  ReadTutorialSteps("", 10, problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("missing"), std::string::npos) << problems[0];
}

}  // namespace
}  // namespace orb
