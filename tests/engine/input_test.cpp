// Pointer and keyboard input on the screen tree: hit testing, clicks, the
// held-pointer swipe, and each control kind.
#include <gmock/gmock.h>

#include "engine_test_util.h"

namespace orb::engine::test {
namespace {

// Builds a small screen tree in code, sends pointer, wheel and key calls to the app, and compares
// the callbacks and part state that result. The base fixture supplies a scene holding one
// stretched canvas, and helpers place nodes by canvas point, where y grows downwards. Button
// callbacks append names to a shared click list, so the order of presses can be checked as well as
// their number. Derived fixtures add a scrolling list or text fields on top of the same canvas and
// must run or reuse the base setup first. Input takes effect inside the calls themselves; a frame
// is run just where something may be cleared later.
class InputTest : public EngineTest {
 protected:
  void SetUp() override {
    Scene& s = Load([](Scene&) {});
    scene = &s;
    canvas = s.root().AddChild("Canvas");
    canvas->stretch = true;
  }
  // A button of the given size centred at canvas point (cx, cy).
  Node* AddButton(Node* parent, const std::string& name, Vec2 centre, Vec2 size = {200, 100}) {
    Node* b = Place(parent, name, centre, size);
    // The name is captured by copy because the reference parameter ends with this call, while the
    // callback runs later from a tap.
    b->Button().onClick = [this, name] { clicks.push_back(name); };
    return b;
  }
  Node* Place(Node* parent, const std::string& name, Vec2 centre, Vec2 size) {
    Node* n = parent->AddChild(name);
    n->size = size;
    // Positions are relative to the parent, so the canvas point is converted once, here. The
    // parent must already have its own place and size: nothing recomputes the child's position if
    // they are set afterwards.
    const Vec3 local = parent->CanvasToLocal(centre);
    n->position = local;
    return n;
  }
  void Tap(Vec2 p) {
    // Down and up at one point with no move and no frame between them, so the press cannot count
    // as a drag.
    app.PointerDown(p);
    app.PointerUp(p);
  }
  void Drag(Vec2 from, Vec2 to, int steps = 4) {
    app.PointerDown(from);
    for (int i = 1; i <= steps; ++i) {
      // The cast keeps the division in floating point; 1 / 4 in integers would be 0 and the
      // pointer would stand still. From y 800 to 600 in four steps the moves land on 750, 700, 650
      // and 600, so the last move is already at the point of release.
      const float k = static_cast<float>(i) / steps;
      app.PointerMove({from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k}, true);
    }
    app.PointerUp(to);
  }
  Scene* scene = nullptr;
  Node* canvas = nullptr;
  std::vector<std::string> clicks;
};

// Hit testing goes by sibling order, active state and whether an object takes input. ButtonB
// covers 360..560 and overlaps ButtonA over 360..460, so the shared strip belongs to the later
// sibling.
TEST_F(InputTest, HitTestFindsTheTopmostActiveObjectThatTakesInput) {
  Node* a = AddButton(canvas, "ButtonA", {360, 640});  // (260..460, 590..690)
  a->AddChild("Text")->Text().text = "A";              // a label does not take the pointer
  Node* b = AddButton(canvas, "ButtonB", {460, 640});  // a later sibling, drawn on top
  Node* panel = Place(canvas, "Panel", {360, 300}, {400, 200});
  panel->raycastTarget = true;
  Node* inPanel = AddButton(panel, "ButtonInPanel", {300, 300}, {100, 100});
  Node* picture = Place(canvas, "Picture", {360, 640}, {720, 1280});
  picture->Image().path = "Images/back";  // no raycast: the pointer goes through
  Node* hidden = Place(canvas, "Hidden", {100, 1000}, {200, 200});
  hidden->SetActive(false);
  // The button itself is active; its inactive parent is what keeps it from being hit.
  AddButton(hidden, "ButtonHidden", {100, 1000});
  Node* overlay = Place(canvas, "Overlay", {360, 640}, {720, 1280});
  overlay->raycastTarget = true;
  overlay->SetActive(false);

  struct Case {
    Vec2 p;
    Node* want;
  };
  // (261, 591) is just inside ButtonA's top left corner. (560, 640) lies on ButtonB's right edge
  // and hits nothing, so that edge does not belong to the rectangle. (500, 300) is in the panel's
  // 160..560 but outside the inner button's 250..350, so the panel itself answers. (100, 100) lies
  // under the picture alone, which lets the pointer through.
  const Case cases[] = {
      {{300, 640}, a},  {{400, 640}, b},       {{540, 600}, b},       {{261, 591}, a},   {{100, 100}, nullptr},
      {{300, 300}, inPanel}, {{500, 300}, panel}, {{100, 1000}, nullptr}, {{460, 689}, b}, {{560, 640}, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app.HitTest(c.p), c.want) << c.p.x << "," << c.p.y << " got "
                                        << (app.HitTest(c.p) ? app.HitTest(c.p)->name : "nothing");
  // Being the last sibling and as large as the picture, the overlay takes over both a point that
  // had a button and one that had nothing.
  overlay->SetActive(true);
  EXPECT_EQ(app.HitTest({300, 640}), overlay);
  EXPECT_EQ(app.HitTest({100, 100}), overlay);
}

// The gestures run in order on one tree, so each has to leave it as the next expects. The small
// jitter ends about 7 pixels from the press and still clicks, while a move of 40 pixels makes a
// drag for good, even when the pointer returns to where it began.
TEST_F(InputTest, AClickIsDownAndUpOnTheSameObjectWithoutADrag) {
  AddButton(canvas, "A", {200, 640});
  AddButton(canvas, "B", {500, 640});
  Node* off = AddButton(canvas, "Off", {360, 1000});
  off->button->interactable = false;
  Node* hiddenScreen = Place(canvas, "Screen", {360, 200}, {300, 200});
  Node* inScreen = AddButton(hiddenScreen, "InScreen", {360, 200});

  struct Case {
    const char* what;
    std::function<void()> gesture;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"tap", [&] { Tap({200, 640}); }, {"A"}},
      {"up elsewhere", [&] { app.PointerDown({200, 640}); app.PointerUp({500, 640}); }, {}},
      {"small jitter", [&] { Drag({200, 640}, {206, 644}); }, {"A"}},
      {"drag away and back",
       [&] {
         app.PointerDown({200, 640});
         app.PointerMove({200, 600}, true);
         app.PointerMove({200, 640}, true);
         app.PointerUp({200, 640});
       },
       {}},
      {"cancelled", [&] { app.PointerDown({200, 640}); app.PointerUp({200, 640}, true); }, {}},
      {"not interactable", [&] { Tap({360, 1000}); }, {}},
      {"hidden while held",
       [&] {
         app.PointerDown({360, 200});
         hiddenScreen->SetActive(false);
         app.PointerUp({360, 200});
         // Shown again so that the next case can tap the same button; it also proves that the
         // interrupted press left nothing behind.
         hiddenScreen->SetActive(true);
       },
       {}},
      {"screen shown", [&] { Tap({360, 200}); }, {"InScreen"}},
      {"hover then tap", [&] { app.PointerMove({500, 640}, false); Tap({500, 640}); }, {"B"}},
      {"two taps", [&] { Tap({200, 640}); Tap({500, 640}); }, {"A", "B"}},
  };
  for (const Case& c : cases) {
    // Cleared before each gesture rather than after it, so the names from the last case, A and B,
    // are still in the list for the check below the loop.
    clicks.clear();
    c.gesture();
    EXPECT_EQ(clicks, c.want) << c.what;
  }
  // The button is not interactable, so the list must still read A, B as the two taps left it.
  App::Click(*off);  // the automation presses like a finger
  EXPECT_EQ(clicks, (std::vector<std::string>{"A", "B"}));
  (void)inScreen;
}

TEST_F(InputTest, AnObjectDestroyedWhileHeldIsNotClicked) {
  Node* a = AddButton(canvas, "A", {360, 640});
  app.PointerDown({360, 640});
  scene->DestroyImmediate(a);
  // The new button stands exactly where the old one was. The release therefore does hit a button,
  // but not the one that was pressed, and it must not be credited with the press.
  AddButton(canvas, "B", {360, 640});
  app.PointerUp({360, 640});
  EXPECT_TRUE(clicks.empty());
}

// Orb1 spans x 150..250 and Orb2 450..550. Entering is reported on the move that crosses into an
// orb, not on moves inside it, and again after the pointer has left. The press itself starts on
// empty canvas, so the orbs get no down from the swipe.
TEST_F(InputTest, AHeldPointerEnteringAnObjectIsASwipe) {
  std::vector<std::string> events;
  for (auto [name, x] : {std::pair{"Orb1", 200.f}, std::pair{"Orb2", 500.f}}) {
    Node* orb = Place(canvas, name, {x, 640}, {100, 100});
    // Each callback owns a string made from the loop's name, since the loop variables are gone by
    // the time the pointer moves.
    orb->onPointerEnter = [&events, n = std::string(name)] { events.push_back("enter " + n); };
    orb->onPointerDown = [&events, n = std::string(name)] { events.push_back("down " + n); };
  }
  app.PointerDown({50, 640});
  EXPECT_TRUE(app.input().GetMouseButton(0));
  app.PointerMove({120, 640}, true);
  app.PointerMove({200, 640}, true);  // onto Orb1
  app.PointerMove({210, 650}, true);  // still on it
  app.PointerMove({350, 640}, true);
  app.PointerMove({500, 640}, true);  // onto Orb2
  app.PointerMove({200, 640}, true);  // back onto Orb1
  app.PointerUp({200, 640});
  EXPECT_FALSE(app.input().GetMouseButton(0));
  app.PointerDown({500, 640});  // pressing right on an orb is a down, not an enter
  app.PointerUp({500, 640});
  EXPECT_EQ(events, (std::vector<std::string>{"enter Orb1", "enter Orb2", "enter Orb1", "down Orb2"}));

  // This frame's touches with their phases, gone after the frame.
  const auto& t = app.input().touches();
  // No frame has run since the first press, so both presses are in the list. The size is asserted
  // first because the checks after it index into the list.
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t.front().phase, TouchPhase::Began);
  EXPECT_EQ(t[1].phase, TouchPhase::Moved);
  EXPECT_EQ(t.back().phase, TouchPhase::Ended);
  EXPECT_EQ(t.back().position.x, 500);
  Frames(1);
  // The list is fetched afresh instead of being read through the earlier reference, which need not
  // stay valid across a frame.
  EXPECT_TRUE(app.input().touches().empty());
}

TEST_F(InputTest, TogglesFlip) {
  Node* t = Place(canvas, "ToggleAnime", {360, 640}, {100, 100});
  // The toggle is given no image part here, yet its image is read after the first tap: flipping
  // has to provide one to show the on or off picture. The Checkmark child is found by its name and
  // follows the state.
  t->toggle = std::make_unique<TogglePart>();
  t->toggle->onPicture = "Images/on";
  t->toggle->offPicture = "Images/off";
  Node* mark = t->AddChild("Checkmark");
  mark->SetActive(false);
  std::vector<bool> changes;
  t->toggle->onValueChanged = [&](bool v) { changes.push_back(v); };

  Tap({360, 640});
  EXPECT_TRUE(t->toggle->isOn);
  EXPECT_TRUE(mark->activeSelf());
  EXPECT_EQ(t->image->path, "Images/on");
  Tap({360, 640});
  EXPECT_FALSE(t->toggle->isOn);
  EXPECT_FALSE(mark->activeSelf());
  EXPECT_EQ(t->image->path, "Images/off");
  App::SetToggle(*t, false);  // no change, no call
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));

  // Neither a real tap nor the automation's click may flip a disabled toggle, so the state stays
  // off and the count of changes stays at two.
  t->toggle->interactable = false;
  Tap({360, 640});
  App::Click(*t);
  EXPECT_FALSE(t->toggle->isOn);
  EXPECT_EQ(changes.size(), 2u);
}

// The value follows the pointer's x as a share of the bar: (260 - 160) / 400 is 0.25, and -80 +
// 0.25 * 80 gives -60. The handle sits relative to the bar's middle, (0.25 - 0.5) * 400 = -100.
// Quarters are exact in floating point, which lets the list of changes be compared without a
// tolerance.
TEST_F(InputTest, SliderFollowsThePointer) {
  Node* s = Place(canvas, "SliderBGM", {360, 640}, {400, 40});  // x 160..560
  s->slider = std::make_unique<SliderPart>();
  s->slider->minValue = -80;
  s->slider->maxValue = 0;
  s->slider->value = -80;
  Node* handle = s->AddChild("Handle");
  Node* fill = s->AddChild("Fill");
  // Creates the image part whose fillAmount the slider sets; without it the check on the fill
  // would read through a null pointer.
  fill->Image();
  std::vector<float> changes;
  s->slider->onValueChanged = [&](float v) { changes.push_back(v); };

  app.PointerDown({260, 640});  // a quarter of the way
  EXPECT_FLOAT_EQ(s->slider->value, -60);
  EXPECT_FLOAT_EQ(handle->position.x, -100);
  EXPECT_FLOAT_EQ(fill->image->fillAmount, 0.25f);
  app.PointerMove({460, 700}, true);  // leaving the bar vertically still drags
  EXPECT_FLOAT_EQ(s->slider->value, -20);
  // 340 pixels past the right end, and the next move 160 past the left one. Both are held to the
  // ends of the range, so the value stops at 0 and -80.
  app.PointerMove({900, 640}, true);
  EXPECT_FLOAT_EQ(s->slider->value, 0);
  app.PointerMove({0, 640}, true);
  EXPECT_FLOAT_EQ(s->slider->value, -80);
  app.PointerUp({0, 640});
  app.PointerMove({460, 640}, false);  // released: hovering does not drag
  EXPECT_FLOAT_EQ(s->slider->value, -80);
  // Four moves of the value give four calls. The release at the left end repeats the value already
  // set and adds none.
  EXPECT_EQ(changes, (std::vector<float>{-60, -20, 0, -80}));

  App::SetSlider(*s, 50);  // clamped
  EXPECT_FLOAT_EQ(s->slider->value, 0);
  s->slider->interactable = false;
  // A press here set -60 before; with the slider disabled the value keeps the 0 it was clamped to.
  app.PointerDown({260, 640});
  app.PointerUp({260, 640});
  EXPECT_FLOAT_EQ(s->slider->value, 0);
}

class ScrollTest : public InputTest {
 protected:
  void SetUp() override {
    // Creates the scene and canvas that the view is placed on, so it has to come first.
    InputTest::SetUp();
    view = Place(canvas, "ScrollView", {360, 640}, {400, 400});  // y 440..840
    view->clipChildren = true;
    content = view->AddChild("Content");
    // Anchor and pivot at y 1 hang the content from the view's top edge, so scroll 0 shows the
    // start of the list. With 1000 of content in a 400 high view the scroll range is 0..600.
    content->anchor = {0.5f, 1};
    content->pivot = {0.5f, 1};
    content->size = {400, 1000};
    view->scroll = std::make_unique<ScrollPart>();
    view->scroll->content = content;
    for (int i = 0; i < 10; ++i) {
      Node* item = content->AddChild("Item" + std::to_string(i));
      item->anchor = {0.5f, 1};
      item->pivot = {0.5f, 1};
      item->size = {400, 100};
      // Local y grows upwards, so later items get more negative positions. Item3 at -300 has its
      // top at canvas y 440 + 300 = 740.
      item->position = {0, -100.f * i, 0};
      item->Button().onClick = [this, i] { clicks.push_back("Item" + std::to_string(i)); };
    }
  }
  float ItemTop(int i) { return content->Child("Item" + std::to_string(i))->WorldRect().y; }
  Node* view = nullptr;
  Node* content = nullptr;
};

// Item3 lies under the press at y 800, so the drag starts on a button and must still scroll
// instead of clicking. All 200 pixels count: none is lost to the distance that tells a drag from a
// tap.
TEST_F(ScrollTest, DraggingMovesTheContentWithTheFinger) {
  EXPECT_FLOAT_EQ(ItemTop(3), 740);
  Drag({360, 800}, {360, 600});  // finger up by 200
  EXPECT_FLOAT_EQ(view->scroll->scrollY, 200);
  EXPECT_FLOAT_EQ(ItemTop(3), 540);  // the item moved with the finger
  EXPECT_TRUE(clicks.empty());       // a drag is no click
  // 800 more pixels would bring the scroll to 1000; it stops at 600, where the content's bottom,
  // 440 - 600 + 1000, meets the view's bottom at 840.
  Drag({360, 800}, {360, 0}, 8);
  EXPECT_FLOAT_EQ(view->scroll->scrollY, 600);  // the end of the list
  EXPECT_FLOAT_EQ(content->WorldRect().y + content->WorldRect().h, 840);
  // The finger goes down by 750, which would give 600 - 750 = -150, held at 0. Item3 is then back
  // at 740..840, so the tap at 790 lands on it.
  Drag({360, 450}, {360, 1200}, 8);
  EXPECT_FLOAT_EQ(view->scroll->scrollY, 0);  // the top
  Tap({360, 790});
  EXPECT_EQ(clicks, (std::vector<std::string>{"Item3"}));
}

// One notch is 60 pixels. Two notches back from 60 would give -60 and stop at 0; twenty notches
// down would give 1200 and stop at 600.
TEST_F(ScrollTest, WheelScrollsWithinBounds) {
  app.Wheel(-1, {360, 640});  // wheel towards the user: further down the list
  EXPECT_FLOAT_EQ(view->scroll->scrollY, 60);
  app.Wheel(2, {360, 640});
  EXPECT_FLOAT_EQ(view->scroll->scrollY, 0);
  for (int i = 0; i < 20; ++i) app.Wheel(-1, {360, 640});
  EXPECT_FLOAT_EQ(view->scroll->scrollY, 600);
  // If this notch counted, the scroll would go from 600 to 540.
  app.Wheel(1, {360, 100});  // outside the view
  EXPECT_FLOAT_EQ(view->scroll->scrollY, 600);
}

TEST_F(ScrollTest, ContentOutsideTheViewCannotBeTouched) {
  // Item5 is at 940..1040, below the 440..840 window.
  EXPECT_EQ(app.HitTest({360, 990}), nullptr);
  Tap({360, 990});
  EXPECT_TRUE(clicks.empty());
}

TEST_F(ScrollTest, TheViewMayGoWhileItIsDragged) {
  app.PointerDown({360, 800});
  // Takes the content and the pressed item away along with the view. The moves, the release and
  // the wheel that follow must not reach any of them.
  scene->DestroyImmediate(view);
  app.PointerMove({360, 600}, true);
  app.PointerMove({360, 500}, true);
  app.PointerUp({360, 500});
  app.Wheel(-1, {360, 640});
  EXPECT_TRUE(clicks.empty());
}

TEST_F(InputTest, DropdownOpensAListAndPickingSetsTheValue) {
  Node* d = Place(canvas, "DropdownLang", {360, 300}, {300, 60});  // 210..510, 270..330
  d->dropdown = std::make_unique<DropdownPart>();
  d->dropdown->options = {"English", "日本語", "中文"};
  // The closed control shows its choice left-aligned, 20 pixels in.
  Node* label = Place(d, "Label", {340, 300}, {220, 60});
  label->Text().align = HAlign::Left;
  label->Text().fontSize = 24;
  std::vector<int> changes;
  d->dropdown->onValueChanged = [&](int v) { changes.push_back(v); };
  // Covers y 350..550 and takes input, so a pick that fell through the list would show up as a
  // click on this button.
  AddButton(canvas, "Behind", {360, 450}, {700, 200});  // under where the list opens

  Tap({360, 300});
  PathMatch items = scene->FindPath("DropdownList/*", false);
  // Asserted, not just expected, because the items are indexed up to 2 below.
  ASSERT_EQ(items.nodes.size(), 3u);
  // The open list's items read the same way: left-aligned, the same size, the same margin.
  for (Node* item : items.nodes) {
    const Node* t = item->Child("Label");
    ASSERT_TRUE(t && t->text) << item->name;
    EXPECT_EQ(t->text->align, HAlign::Left) << item->name;
    EXPECT_EQ(t->text->fontSize, 24) << item->name;
    EXPECT_FLOAT_EQ(t->WorldRect().x, label->WorldRect().x) << item->name;
  }
  EXPECT_EQ(items.nodes[1]->Child("Label")->text->text, "日本語");
  const Rect first = items.nodes[0]->WorldRect();
  EXPECT_GE(first.y, 330);  // below the control
  const Vec2 pick = items.nodes[2]->WorldRect().Center();
  EXPECT_EQ(app.HitTest(pick), items.nodes[2]);  // on top of the button behind
  Tap(pick);
  EXPECT_EQ(d->dropdown->value, 2);
  EXPECT_EQ(label->Text().text, "中文");
  EXPECT_EQ(changes, (std::vector<int>{2}));
  EXPECT_TRUE(clicks.empty());
  // The list is looked for after a frame has run, so its removal need not be complete inside the
  // tap that picks.
  Frames(1);
  EXPECT_EQ(scene->Find("DropdownList"), nullptr);

  // Pressing elsewhere closes the list without a change.
  Tap({360, 300});
  ASSERT_NE(scene->Find("DropdownList"), nullptr);
  // No control lies at this point; the press serves to close the list and leaves the value at 2.
  Tap({50, 1200});
  Frames(1);
  EXPECT_EQ(scene->Find("DropdownList"), nullptr);
  EXPECT_EQ(d->dropdown->value, 2);

  d->dropdown->interactable = false;
  Tap({360, 300});
  Frames(1);
  EXPECT_EQ(scene->Find("DropdownList"), nullptr);
}

class TextInputTest : public InputTest {
 protected:
  Node* AddInput(const std::string& name, Vec2 centre) {
    Node* n = Place(canvas, name, centre, {400, 60});
    n->input = std::make_unique<InputPart>();
    // The children are found by these names: Text shows the content or its mask, and Placeholder
    // is active while the field is empty.
    n->AddChild("Text");
    n->AddChild("Placeholder");
    n->input->onValueChanged = [this, name](const std::string& s) { changed.push_back(name + "=" + s); };
    n->input->onEndEdit = [this, name](const std::string& s) { ended.push_back(name + "=" + s); };
    return n;
  }
  std::vector<std::string> changed, ended;
};

// Typing goes to the focused field and nowhere else: text sent before the tap or after Enter is
// dropped. The text mixes characters of one and of several bytes, so a backspace that removed
// single bytes would leave a broken character behind.
TEST_F(TextInputTest, FocusTypingBackspaceAndEnter) {
  Node* mail = AddInput("InputMail", {360, 300});
  app.TextInput("x");  // nothing has focus
  EXPECT_EQ(mail->input->text, "");
  Tap({360, 300});
  EXPECT_EQ(app.focusedInput(), mail);
  app.TextInput("ab");
  app.TextInput("é");
  app.TextInput("日本");
  EXPECT_EQ(mail->input->text, "abé日本");
  EXPECT_EQ(mail->Child("Text")->text->text, "abé日本");
  EXPECT_FALSE(mail->Child("Placeholder")->activeSelf());
  const std::vector<std::string> backspaced{"abé日", "abé", "ab", "a", ""};
  for (const auto& want : backspaced) {
    app.KeyBackspace();  // one character, however many bytes
    EXPECT_EQ(mail->input->text, want);
  }
  EXPECT_TRUE(mail->Child("Placeholder")->activeSelf());
  app.KeyBackspace();
  EXPECT_EQ(mail->input->text, "");
  app.TextInput("me@example.com");
  app.KeyEnter();
  EXPECT_EQ(ended, (std::vector<std::string>{"InputMail=me@example.com"}));
  EXPECT_EQ(app.focusedInput(), nullptr);
  app.TextInput("zz");
  EXPECT_EQ(mail->input->text, "me@example.com");
}

// The limit of 4 counts characters, not bytes: three kanji already take 9 bytes but leave room for
// one more. Of "ab" the first letter is kept and the rest cut, rather than the whole input being
// refused.
TEST_F(TextInputTest, MaxLengthAndPasswordsCountCharacters) {
  Node* name = AddInput("InputName", {360, 300});
  name->input->maxLength = 4;
  Tap({360, 300});
  app.TextInput("日本語");
  EXPECT_EQ(name->input->text, "日本語");
  app.TextInput("ab");  // only what fits
  EXPECT_EQ(name->input->text, "日本語a");
  app.TextInput("c");
  EXPECT_EQ(name->input->text, "日本語a");

  Node* pw = AddInput("InputPw", {360, 600});
  pw->input->password = true;
  Tap({360, 600});
  app.TextInput("pässwörd");
  EXPECT_EQ(pw->input->text, "pässwörd");
  // Eight characters give eight stars, although the two accented letters take more than one byte
  // each.
  EXPECT_EQ(pw->Child("Text")->text->text, "********");
}

TEST_F(TextInputTest, MovingTheFocusEndsTheEdit) {
  Node* mail = AddInput("InputMail", {360, 300});
  AddInput("InputPw", {360, 600});
  AddButton(canvas, "ButtonOk", {360, 900});
  Tap({360, 300});
  app.TextInput("me@example.com");
  Tap({360, 600});  // to the password field
  EXPECT_EQ(ended, (std::vector<std::string>{"InputMail=me@example.com"}));
  app.TextInput("secret");
  Tap({360, 900});  // pressing a button ends the edit before the click
  EXPECT_EQ(ended, (std::vector<std::string>{"InputMail=me@example.com", "InputPw=secret"}));
  EXPECT_EQ(clicks, (std::vector<std::string>{"ButtonOk"}));
  EXPECT_EQ(app.focusedInput(), nullptr);
  EXPECT_EQ(mail->input->text, "me@example.com");

  mail->input->interactable = false;
  Tap({360, 300});
  EXPECT_EQ(app.focusedInput(), nullptr);

  // The focused field may be destroyed.
  mail->input->interactable = true;
  Tap({360, 300});
  // Removes the field while it holds the focus. The keys that follow must find no field, and the
  // destruction itself reports no end of edit, so the count stays at two.
  scene->DestroyImmediate(mail);
  app.TextInput("x");
  app.KeyBackspace();
  app.KeyEnter();
  EXPECT_EQ(ended.size(), 2u);
}


// Editing inside the text: each step on "日本語ab" with the caret at the end.
TEST_F(TextInputTest, CaretSelectionAndDeletionWorkOnWholeCharacters) {
  using Move = App::CaretMove;
  struct Step {
    std::function<void()> act;
    const char* text;    // the field's text after the step
    const char* shown;   // what the field shows
    size_t caret;        // bytes
    const char* selected;
  };
  Node* f = AddInput("InputName", {360, 300});
  Tap({360, 300});
  app.TextInput("日本語ab");
  // The steps build on one another, starting with the caret at byte 11: three kanji of 3 bytes and
  // two letters. Extending left from 9 to 6 selects the third kanji, and typing X replaces it,
  // which puts the caret at 6 + 1 = 7. Committing two kanji at 7 moves it to 13, while a
  // composition that is just shown leaves it at 7.
  const Step steps[] = {
      {[&] { app.MoveCaret(Move::Left, false); }, "日本語ab", "日本語ab", 10, ""},
      {[&] { app.MoveCaret(Move::Left, false); }, "日本語ab", "日本語ab", 9, ""},
      {[&] { app.MoveCaret(Move::Left, true); }, "日本語ab", "日本語ab", 6, "語"},
      {[&] { app.TextInput("X"); }, "日本Xab", "日本Xab", 7, ""},
      {[&] { app.KeyBackspace(); }, "日本ab", "日本ab", 6, ""},
      {[&] { app.KeyDelete(); }, "日本b", "日本b", 6, ""},
      {[&] { app.MoveCaret(Move::Home, true); }, "日本b", "日本b", 0, "日本"},
      // A move without shift drops the selection at its near end.
      {[&] { app.MoveCaret(Move::Right, false); }, "日本b", "日本b", 6, ""},
      {[&] { app.MoveCaret(Move::End, false); }, "日本b", "日本b", 7, ""},
      // The composition shows at the caret but is not typed until it is committed.
      {[&] { app.TextEditing("かぐら"); }, "日本b", "日本bかぐら", 7, ""},
      {[&] { app.TextEditing("神楽"); }, "日本b", "日本b神楽", 7, ""},
      {[&] { app.TextInput("神楽"); }, "日本b神楽", "日本b神楽", 13, ""},
      {[&] { app.SelectAll(); }, "日本b神楽", "日本b神楽", 13, "日本b神楽"},
      {[&] { app.KeyDelete(); }, "", "", 0, ""},
      {[&] { app.KeyBackspace(); }, "", "", 0, ""},
  };
  int i = 0;
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(f->input->text, s.text) << "step " << i;
    EXPECT_EQ(f->Child("Text")->text->text, s.shown) << "step " << i;
    EXPECT_EQ(f->input->caret, s.caret) << "step " << i;
    EXPECT_EQ(app.SelectedText(), s.selected) << "step " << i;
    ++i;
  }
}

// Caret and anchor are kept apart and either may come first. For 5 and 2 both lie inside
// characters and move back to 4 and 1; 99 is cut to the text's length, 7. Without this, replacing
// the selection could split a character and leave invalid text.
TEST_F(TextInputTest, ASelectionSetFromOutsideStaysInTheTextOnWholeCharacters) {
  Node* f = AddInput("InputName", {360, 300});
  app.Select(1, 0);  // nothing has focus
  Tap({360, 300});
  app.TextInput("a日本");  // bytes: a=0, 日=1..3, 本=4..6
  struct Case {
    size_t caret, anchor;
    size_t wantCaret, wantAnchor;
    const char* selected;
  };
  const Case cases[] = {
      {0, 7, 0, 7, "a日本"},
      {4, 1, 4, 1, "日"},
      {5, 2, 4, 1, "日"},    // inside a character: its start
      {99, 0, 7, 0, "a日本"},  // past the end: the end
      {1, 1, 1, 1, ""},
  };
  for (const Case& c : cases) {
    app.Select(c.caret, c.anchor);
    EXPECT_EQ(f->input->caret, c.wantCaret) << c.caret << "," << c.anchor;
    EXPECT_EQ(f->input->anchor, c.wantAnchor) << c.caret << "," << c.anchor;
    EXPECT_EQ(app.SelectedText(), c.selected) << c.caret << "," << c.anchor;
  }
  // Bytes 4 to 7 hold the last character, so typing replaces that one alone.
  app.Select(7, 4);
  app.TextInput("語");
  EXPECT_EQ(f->input->text, "a日語");
}

TEST_F(TextInputTest, APasswordMasksItsCompositionAndGivesNothingToCopy) {
  Node* pw = AddInput("InputPw", {360, 300});
  pw->input->password = true;
  Tap({360, 300});
  app.TextInput("abc");
  app.TextEditing("かな");
  // Three typed characters and two still being composed, all masked, so the composition does not
  // show through.
  EXPECT_EQ(pw->Child("Text")->text->text, "*****");
  EXPECT_FALSE(pw->Child("Placeholder")->activeSelf());
  // An empty commit ends the composition and types nothing. The text is still "abc", which is why
  // the selection shown afterwards runs over three masked characters.
  app.TextInput("");
  app.SelectAll();
  EXPECT_EQ(app.SelectedText(), "");
  EXPECT_EQ(pw->input->shownSelFrom, 0u);
  EXPECT_EQ(pw->input->shownSelTo, 3u);
  // Typing over the selection replaces it.
  app.TextInput("x");
  EXPECT_EQ(pw->input->text, "x");
  EXPECT_EQ(pw->Child("Text")->text->text, "*");
}

}  // namespace
}  // namespace orb::engine::test
