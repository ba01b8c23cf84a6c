// The platform's own text element standing in for the focused field (the
// browser's hidden <input>): what it holds brought into the game's field,
// what the game's field holds told back, and the kinds of the shipped fields.
#include "frontend/field_proxy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "support/game_fixture.h"

namespace orb::frontend {
namespace {

using engine::App;
using engine::InputPart;
using engine::Node;

TEST(FieldProxyUnits, Utf16OffsetsBecomeWholeCharactersOfUtf8) {
  // a (1 byte, 1 unit), 日 (3, 1), 😀 (4, a pair of units), b.
  const std::string s = "a日😀b";
  struct Case {
    size_t units, bytes;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 4}, {3, 4} /* inside the pair */, {4, 8}, {5, 9}, {99, 9}};
  for (const Case& c : cases) EXPECT_EQ(Utf8OffsetOfUtf16(s, c.units), c.bytes) << c.units;
  for (const Case& c : cases) {
    if (c.units != 3 && c.units != 99) {
      EXPECT_EQ(Utf16Units(s, c.bytes), c.units) << c.bytes;
    }
  }
}

class FieldProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.AddScene("Test", [this](engine::Scene& s) {
      Node* canvas = s.root().AddChild("Canvas");
      canvas->stretch = true;
      mail = AddField(canvas, "InputMail", 300);
      mail->input->purpose = InputPart::Purpose::Email;
      pw = AddField(canvas, "InputPw", 600);
      pw->input->password = true;
      Node* ok = canvas->AddChild("ButtonOk");
      ok->size = {200, 100};
      ok->position = canvas->CanvasToLocal({360, 900});
      ok->Button();
      return engine::LoadResult{};
    });
    app.LoadScene("Test");
    app.ApplyPendingLoad();
  }
  Node* AddField(Node* canvas, const std::string& name, float y) {
    Node* n = canvas->AddChild(name);
    n->size = {400, 60};
    n->position = canvas->CanvasToLocal({360, y});
    n->input = std::make_unique<InputPart>();
    n->AddChild("Text");
    n->input->onValueChanged = [this, name](const std::string& v) { changed.push_back(name + "=" + v); };
    n->input->onEndEdit = [this, name](const std::string& v) { ended.push_back(name + "=" + v); };
    return n;
  }
  void Tap(float y) {
    app.PointerDown({360, y});
    app.PointerUp({360, y});
  }
  static ProxyEdit Edit(const Node* f, std::string value, size_t from, size_t to, size_t compFrom = 0,
                        size_t compTo = 0) {
    ProxyEdit e;
    e.path = f->Path();
    e.value = std::move(value);
    e.selFrom = from;
    e.selTo = to;
    e.compFrom = compFrom;
    e.compTo = compTo;
    return e;
  }
  App app;
  Node* mail = nullptr;
  Node* pw = nullptr;
  std::vector<std::string> changed, ended;
};

// Each step starts from the field's text and caret and brings in what the
// element holds after one edit.
TEST_F(FieldProxyTest, TheFieldFollowsTheElementThroughTypingDeletionSelectionAndComposition) {
  struct Step {
    const char* what;
    ProxyEdit edit;  // path filled in below
    const char* text;
    size_t caret, anchor;
    const char* composing;
    const char* shown;
  };
  auto edit = [](std::string v, size_t from, size_t to, size_t cf = 0, size_t ct = 0, bool back = false) {
    ProxyEdit e;
    e.value = std::move(v);
    e.selFrom = from;
    e.selTo = to;
    e.compFrom = cf;
    e.compTo = ct;
    e.backward = back;
    return e;
  };
  const Step steps[] = {
      {"typed", edit("plyr", 4, 4), "plyr", 4, 4, "", "plyr"},
      {"a letter typed inside", edit("plyer", 4, 4), "plyer", 4, 4, "", "plyer"},
      {"the caret moved", edit("plyer", 2, 2), "plyer", 2, 2, "", "plyer"},
      {"typed at the caret", edit("player", 3, 3), "player", 3, 3, "", "player"},
      {"selected backwards", edit("player", 0, 3, 0, 0, true), "player", 0, 3, "", "player"},
      {"typed over the selection", edit("Xyer", 1, 1), "Xyer", 1, 1, "", "Xyer"},
      {"deleted before the caret", edit("yer", 0, 0), "yer", 0, 0, "", "yer"},
      {"composing at the end", edit("yerかぐ", 5, 5, 3, 5), "yer", 3, 3, "かぐ", "yerかぐ"},
      {"the composition grows", edit("yerかぐら", 6, 6, 3, 6), "yer", 3, 3, "かぐら", "yerかぐら"},
      {"committed as letters", edit("yerkagura", 9, 9), "yerkagura", 9, 9, "", "yerkagura"},
      {"composing inside", edit("yer神kagura", 4, 4, 3, 4), "yerkagura", 3, 3, "神", "yer神kagura"},
      {"committed inside", edit("yer神楽kagura", 5, 5), "yer神楽kagura", 9, 9, "", "yer神楽kagura"},
      // Two kana that share their first bytes: the whole character changes.
      {"one kana for another", edit("yer神楽kaguraあ", 12, 12), "yer神楽kaguraあ", 18, 18, "", "yer神楽kaguraあ"},
      {"and back", edit("yer神楽kaguraい", 12, 12), "yer神楽kaguraい", 18, 18, "", "yer神楽kaguraい"},
      {"a pair of units", edit("😀", 2, 2), "😀", 4, 4, "", "😀"},
      {"emptied", edit("", 0, 0), "", 0, 0, "", ""},
  };
  Tap(300);
  ASSERT_EQ(app.focusedInput(), mail);
  for (const Step& s : steps) {
    ProxyEdit e = s.edit;
    e.path = mail->Path();
    ApplyProxyEdit(app, e);
    EXPECT_EQ(mail->input->text, s.text) << s.what;
    EXPECT_EQ(mail->input->caret, s.caret) << s.what;
    EXPECT_EQ(mail->input->anchor, s.anchor) << s.what;
    EXPECT_EQ(mail->input->composition, s.composing) << s.what;
    EXPECT_EQ(mail->Child("Text")->text->text, s.shown) << s.what;
  }
  // The field's own handler heard each change of its text, and only those.
  EXPECT_EQ(changed.front(), "InputMail=plyr");
  EXPECT_EQ(changed.back(), "InputMail=");
  EXPECT_EQ(changed.size(), 11u);
}

TEST_F(FieldProxyTest, TheFieldsLimitHoldsAndAnEditForAnotherFieldIsIgnored) {
  mail->input->maxLength = 4;
  Tap(300);
  ApplyProxyEdit(app, Edit(mail, "日本語ab", 5, 5));  // a paste longer than the room
  EXPECT_EQ(mail->input->text, "日本語a");
  // Told back, the element is brought in line.
  EXPECT_EQ(DescribeField(*mail, true).text, "日本語a");

  ApplyProxyEdit(app, Edit(pw, "secret", 6, 6));
  EXPECT_EQ(pw->input->text, "");
  EXPECT_EQ(mail->input->text, "日本語a");
}

TEST_F(FieldProxyTest, APasswordIsEditedMaskedAndDescribedToTheElementOnly) {
  Tap(600);
  ApplyProxyEdit(app, Edit(pw, "abc12", 5, 5));
  ApplyProxyEdit(app, Edit(pw, "abc12かな", 7, 7, 5, 7));
  EXPECT_EQ(pw->input->text, "abc12");
  EXPECT_EQ(pw->Child("Text")->text->text, "*******");
  const ProxyField f = DescribeField(*pw, true);
  EXPECT_EQ(f.kind, "password");
  EXPECT_EQ(f.text, "abc12");
}

TEST_F(FieldProxyTest, TheElementIsToldTheKindPlaceTextAndSelection) {
  mail->input->text = "me@例え.jp";
  mail->input->maxLength = 254;
  // Not focused yet: as the tap will leave it, the caret after the text.
  ProxyField f = DescribeField(*mail, false);
  EXPECT_EQ(f.path, mail->Path());
  EXPECT_EQ(f.kind, "email");
  EXPECT_FLOAT_EQ(f.rect.x, 160);
  EXPECT_FLOAT_EQ(f.rect.y, 270);
  EXPECT_FLOAT_EQ(f.rect.w, 400);
  EXPECT_FLOAT_EQ(f.rect.h, 60);
  EXPECT_EQ(f.selFrom, 8u);
  EXPECT_EQ(f.selTo, 8u);
  EXPECT_EQ(f.maxLength, 254);
  Tap(300);
  app.Select(3, 9);  // bytes: "me@" | "例え" ends at byte 9
  f = DescribeField(*mail, true);
  EXPECT_EQ(f.selFrom, 3u);
  EXPECT_EQ(f.selTo, 5u);
  EXPECT_TRUE(f.backward);

  struct Kind {
    bool password;
    InputPart::Purpose purpose;
    const char* kind;
  };
  const Kind kinds[] = {{false, InputPart::Purpose::Text, "text"},
                        {false, InputPart::Purpose::Email, "email"},
                        {true, InputPart::Purpose::Text, "password"},
                        {true, InputPart::Purpose::Email, "password"},
                        {true, InputPart::Purpose::NewPassword, "new-password"}};
  for (const Kind& k : kinds) {
    pw->input->password = k.password;
    pw->input->purpose = k.purpose;
    EXPECT_EQ(DescribeField(*pw, false).kind, k.kind) << k.kind;
  }
}

TEST_F(FieldProxyTest, ATapFindsTheFieldItWouldFocus) {
  EXPECT_EQ(FieldAt(app, {360, 300}), mail);
  EXPECT_EQ(FieldAt(app, {360, 600}), pw);
  EXPECT_EQ(FieldAt(app, {360, 900}), nullptr);  // a button
  EXPECT_EQ(FieldAt(app, {20, 20}), nullptr);
  mail->input->interactable = false;
  EXPECT_EQ(FieldAt(app, {360, 300}), nullptr);
}

TEST_F(FieldProxyTest, TheMirrorAppliesEachFieldsLatestEditAndTellsWhatChanged) {
  std::vector<std::optional<ProxyField>> told;
  FieldMirror mirror([&](const std::optional<ProxyField>& f) { told.push_back(f); });
  mirror.Focused(nullptr);
  EXPECT_TRUE(told.empty()) << "nothing had the focus before either";

  Tap(300);
  mirror.Focused(app.focusedInput());
  ASSERT_EQ(told.size(), 1u);
  ASSERT_TRUE(told[0]);
  EXPECT_EQ(told[0]->path, mail->Path());
  mirror.Focused(app.focusedInput());
  EXPECT_EQ(told.size(), 1u) << "told again with nothing new";

  // Two edits before the turn: the latest holds the whole state.
  mirror.Push(Edit(mail, "me", 2, 2));
  mirror.Push(Edit(mail, "me@", 3, 3));
  ASSERT_TRUE(mirror.Pending());
  mirror.Apply(app, false);
  EXPECT_FALSE(mirror.Pending());
  EXPECT_EQ(mail->input->text, "me@");
  mirror.Focused(app.focusedInput());
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1]->text, "me@");

  // Typed into the address, then a tap on the password field and typed
  // there, all before the turn: each edit lands in its own field (the loop
  // applies before and after the turn's events).
  ProxyEdit address = Edit(mail, "me@example.org", 14, 14);
  mirror.Push(address);
  mirror.Push(Edit(pw, "abc", 3, 3));
  mirror.Apply(app, false);
  EXPECT_TRUE(mirror.Pending());
  Tap(600);
  mirror.Apply(app, true);
  EXPECT_EQ(mail->input->text, "me@example.org");
  EXPECT_EQ(pw->input->text, "abc");
  EXPECT_EQ(ended, (std::vector<std::string>{"InputMail=me@example.org"}));

  // Enter ends the edit after the edit it came with; an edit for a field
  // that never got the focus is dropped at the end of the turn.
  ProxyEdit done = Edit(pw, "abc123", 6, 6);
  done.enter = true;
  mirror.Push(done);
  mirror.Push(Edit(mail, "other", 5, 5));
  mirror.Apply(app, false);
  EXPECT_EQ(app.focusedInput(), nullptr);
  EXPECT_EQ(ended.back(), "InputPw=abc123");
  mirror.Apply(app, true);
  EXPECT_FALSE(mirror.Pending());
  mirror.Focused(app.focusedInput());
  EXPECT_EQ(mail->input->text, "me@example.org");
  ASSERT_FALSE(told.back()) << "told that no field has the focus";
}

// The shipped screens' fields ask for the keyboards and entries that fit.
TEST(ShippedFieldKinds, TheCloudFieldsAreAddressesAndPasswordsOldAndNew) {
  testing::GameFixture g;
  g.Start();
  struct Case {
    const char* path;
    const char* kind;
  };
  const Case cases[] = {
      {"CanvasBackup/ImageMsgBox/InputFieldId", "email"},
      {"CanvasBackup/ImageMsgBox/InputFieldPw", "password"},
      {"CanvasRestore/ImageMsgBox/InputFieldId", "email"},
      {"CanvasRestore/ImageMsgBox/InputFieldPw", "password"},
      {"CanvasCreateId/ImageMsgBox/InputFieldId", "email"},
      {"CanvasCreateId/ImageMsgBox/InputFieldPw", "new-password"},
      {"CanvasResetPW/ImageMsgBox/InputFieldId", "email"},
  };
  for (const Case& c : cases) {
    const engine::PathMatch m = g.app->scene()->FindPath(c.path, true);
    ASSERT_EQ(m.nodes.size(), 1u) << c.path;
    ASSERT_TRUE(m.nodes[0]->input) << c.path;
    EXPECT_EQ(DescribeField(*m.nodes[0], false).kind, c.kind) << c.path;
  }
}

}  // namespace
}  // namespace orb::frontend
