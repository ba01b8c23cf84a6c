// Scenes and templates as data: objects, behaviours created by name with
// their references and values, handlers, template instances, and the error
// reports a broken file gets.
#include "engine/scene_loader.h"

#include <gmock/gmock.h>

#include <map>
#include <optional>

#include "engine_test_util.h"

namespace orb::engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A screen with every kind of field: a required and an optional reference,
// a list of references, values of each type and a template.
class Panel : public Behaviour {
 public:
  void Configure(Fields& f) override {
    // A reference is required unless the last argument is false. Plain values may be left out and
    // then keep the member's initial value.
    f.Ref("target", target);
    f.Ref("extra", extra, false);
    f.RefList("rows", rows);
    f.Value("title", title);
    f.Value("count", count);
    f.Value("speed", speed);
    f.Value("flag", flag);
    f.Values("words", words);
    f.Tmpl("rowTemplate", rowTemplate, false);
    // Has to follow the read of count, since it looks at the member just filled. A count left out
    // stays at 0 and passes; -1 is reported with the same file, object and type prefix as the
    // loader's own errors.
    if (count < 0) f.Error("count must not be negative");
  }
  void OnClick() { ++clicks; }
  void OnVolume(float v) { volume = v; }
  void OnToggle(bool v) { toggled = v; }
  void OnPick(int v) { picked = v; }
  void OnText(const std::string& s) { text = s; }

  // These point at nodes the scene owns, so they are good for as long as those nodes live.
  Node* target = nullptr;
  Node* extra = nullptr;
  std::vector<Node*> rows;
  std::string title = "unset";
  int count = 0;
  float speed = 0;
  bool flag = false;
  std::vector<std::string> words;
  const Template* rowTemplate = nullptr;
  int clicks = 0;
  // The starting -1 here and in picked differs from the 0.75 and 2 that the handler test sends, so
  // a handler that never ran cannot pass for one that did.
  float volume = -1;
  bool toggled = false;
  int picked = -1;
  std::string text;
};

// One row of a list, made from a template. It names its handler itself,
// as the game's behaviours do, so its registration is the type alone.
class RowView : public Behaviour {
 public:
  void Configure(Fields& f) override {
    f.Ref("label", label);
    f.Ref("frame", frame, false);
    f.Ref("self", self, false);
    f.Ref("owner", owner, false);
  }
  static void Handlers(TypeRegistration<RowView>& on) { on.On("OnClick", &RowView::OnClick); }
  // Writes through label, which Configure marks as required. It touches its own row's label, and
  // that lets a test see which instance a click reached.
  void OnClick() { label->Text().text = "clicked"; }
  Node* label = nullptr;
  Node* frame = nullptr;
  Node* self = nullptr;
  Node* owner = nullptr;
};

class LoaderTest : public EngineTest {
 protected:
  LoaderTest() {
    // Types and handlers are looked up by name while a scene loads, so they are registered before
    // a test body can load one. Panel's five handlers cover the signatures without an argument and
    // with a float, bool, int and string.
    auto& r = app.registry();
    r.Register<Panel>("Panel");
    r.On<Panel>("Panel", "OnClick", &Panel::OnClick);
    r.On<Panel>("Panel", "OnVolume", &Panel::OnVolume);
    r.On<Panel>("Panel", "OnToggle", &Panel::OnToggle);
    r.On<Panel>("Panel", "OnPick", &Panel::OnPick);
    r.On<Panel>("Panel", "OnText", &Panel::OnText);
    r.Register<RowView>("RowView");
  }
  // Loads the text as the scene "test.json" and returns what the loader reported.
  LoadResult LoadJson(const std::string& text) {
    LoadResult result;
    // Calling this again under the same scene name puts the new text in place of the old, which
    // the table tests rely on when they load one case after another.
    app.AddScene("Json", [&result, text](Scene& s) {
      result = LoadSceneFromJson(s, text, "test.json");
      return result;
    });
    app.LoadScene("Json");
    // Carries out the load that the line before requested, so the result is filled in before it is
    // returned.
    app.ApplyPendingLoad();
    return result;
  }
  // Loads "scenes/Main.json" from `files` (name -> text), reading what it lists from them too.
  LoadResult LoadFiles(std::map<std::string, std::string> files) {
    LoadResult result;
    app.AddScene("Files", [&result, files = std::move(files)](Scene& s) {
      // The main file must be in the map, as at() throws otherwise. The other files are fetched by
      // the reader, and the views it returns point into the map the lambda holds, so nothing is
      // copied for them.
      result = LoadSceneFromJson(s, files.at("scenes/Main.json"), "scenes/Main.json",
                                 [&files](const std::string& f) -> std::optional<std::string_view> {
                                   auto it = files.find(f);
                                   if (it == files.end()) return std::nullopt;
                                   return std::string_view(it->second);
                                 });
      return result;
    });
    app.LoadScene("Files");
    app.ApplyPendingLoad();
    return result;
  }
  Scene& scene() { return *app.scene(); }
  Node* At(const char* path) {
    PathMatch m = scene().FindPath(path, true);
    // Reports a missing or ambiguous path but does not stop the test. With several matches the
    // first is returned, with none a null pointer.
    EXPECT_EQ(m.nodes.size(), 1u) << path;
    return m.nodes.empty() ? nullptr : m.nodes[0];
  }
};

TEST_F(LoaderTest, BuildsObjectsWithTheirParts) {
  const LoadResult r = LoadJson(R"({
    "objects": [
      {"name": "CanvasGame", "stretch": true, "children": [
        {"name": "TextScore", "pos": [10, -20], "size": [300, 60], "anchor": [0.5, 1], "pivot": [0, 1],
         "text": {"text": "P：0", "size": 40, "color": "#ff8000", "align": "left", "valign": "top"}},
        {"name": "ImageOrb", "image": {"path": "Images/orb_blue", "color": [1, 1, 1, 0.5], "fill": 0.25},
         "scale": 2, "raycast": true},
        {"name": "ButtonGacha", "button": {"interactable": false}, "active": false},
        {"name": "SliderBGM", "slider": {"min": -80, "max": 0, "value": -10}},
        {"name": "ToggleAnime", "toggle": {"on": true}},
        {"name": "DropdownLang", "dropdown": {"options": ["English", "日本語"], "value": 1}},
        {"name": "InputMail", "input": {"placeholder": "e-mail", "maxLength": 64, "purpose": "email"}},
        {"name": "InputPw", "input": {"password": true, "purpose": "newPassword"}},
        {"name": "ScrollList", "scroll": {}, "size": [400, 400], "children": [{"name": "Content"}]}
      ]}
    ]})");
  // The streamed message is evaluated when the check fails, so front() is not called on an empty
  // list.
  ASSERT_TRUE(r.ok()) << r.errors.front();
  Node* score = At("CanvasGame/TextScore");
  ASSERT_NE(score, nullptr);
  // Two numbers in "pos" leave z at 0, and further down a single number in "scale" sets x and y
  // and leaves z at 1.
  EXPECT_EQ(score->position, (Vec3{10, -20, 0}));
  EXPECT_EQ(score->size.x, 300);
  EXPECT_EQ(score->anchor.y, 1);
  EXPECT_EQ(score->pivot.x, 0);
  ASSERT_TRUE(score->text);
  EXPECT_EQ(score->text->text, "P：0");
  EXPECT_EQ(score->text->fontSize, 40);
  EXPECT_EQ(score->text->align, HAlign::Left);
  EXPECT_EQ(score->text->valign, VAlign::Top);
  // The hex pair 80 is 128 of 255. It is compared with a tolerance, since that fraction has no
  // exact float value.
  EXPECT_NEAR(score->text->color.g, 128 / 255.f, 1e-6);
  Node* orb = At("ImageOrb");
  EXPECT_EQ(orb->image->path, "Images/orb_blue");
  EXPECT_EQ(orb->image->color.a, 0.5f);
  EXPECT_EQ(orb->image->fillAmount, 0.25f);
  EXPECT_EQ(orb->scale, (Vec3{2, 2, 1}));
  EXPECT_TRUE(orb->TakesInput());
  Node* gacha = At("ButtonGacha");
  EXPECT_FALSE(gacha->activeSelf());
  EXPECT_FALSE(gacha->button->interactable);
  EXPECT_EQ(At("SliderBGM")->slider->minValue, -80);
  EXPECT_EQ(At("SliderBGM")->slider->value, -10);
  EXPECT_TRUE(At("ToggleAnime")->toggle->isOn);
  EXPECT_THAT(At("DropdownLang")->dropdown->options, ElementsAre("English", "日本語"));
  EXPECT_EQ(At("InputMail")->input->maxLength, 64);
  EXPECT_EQ(At("InputMail")->input->purpose, InputPart::Purpose::Email);
  EXPECT_TRUE(At("InputPw")->input->password);
  EXPECT_EQ(At("InputPw")->input->purpose, InputPart::Purpose::NewPassword);
  Node* list = At("ScrollList");
  // The document says just "scroll": {}. The content defaults to the child named Content, and
  // clipping is switched on by the scroll part without a key of its own.
  EXPECT_EQ(list->scroll->content, list->Child("Content"));
  EXPECT_TRUE(list->clipChildren);
}

TEST_F(LoaderTest, BehavioursReadReferencesAndValues) {
  // GameManager comes first but refers to objects listed after it, so references can be resolved
  // only once the whole tree exists. In *[1] the index counts from zero and picks the second row;
  // Row[0] and Row[1] tell apart siblings that share a name.
  const LoadResult r = LoadJson(R"({
    "objects": [
      {"name": "GameManager", "behaviours": [
        {"type": "Panel", "fields": {
          "target": "CanvasMenu/Content/*[1]/Button",
          "extra": "TextScore",
          "rows": ["Row[0]", "Row[1]"],
          "title": "Shrine", "count": 7, "speed": 2.5, "flag": true,
          "words": ["a", "b"]}}]},
      {"name": "TextScore"},
      {"name": "CanvasMenu", "children": [{"name": "Content", "children": [
        {"name": "Row", "children": [{"name": "Button"}]},
        {"name": "Row", "children": [{"name": "Button"}]}]}]},
      {"name": "Other", "behaviours": [{"type": "Panel", "fields": {"target": "GameManager"}}, "RowView"]}
    ]})");
  // The bare RowView misses its required label; that is the only problem.
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], "test.json: Other: RowView: missing field \"label\"");
  // The error on another object does not stop the load: this panel is still built and filled in.
  auto* p = scene().Find("GameManager")->Get<Panel>();
  ASSERT_NE(p, nullptr);
  const PathMatch rows = scene().FindPath("Row", true);
  ASSERT_EQ(rows.nodes.size(), 2u);
  EXPECT_EQ(p->target, rows.nodes[1]->Child("Button"));
  EXPECT_EQ(p->extra, scene().Find("TextScore"));
  // A list of references keeps the order in which the file names them.
  EXPECT_EQ(p->rows, rows.nodes);
  EXPECT_EQ(p->title, "Shrine");
  EXPECT_EQ(p->count, 7);
  EXPECT_EQ(p->speed, 2.5f);
  EXPECT_TRUE(p->flag);
  EXPECT_THAT(p->words, ElementsAre("a", "b"));
  // Optional fields left out keep their defaults.
  auto* q = scene().Find("Other")->Get<Panel>();
  EXPECT_EQ(q->target, &p->node());
  EXPECT_EQ(q->extra, nullptr);
  EXPECT_EQ(q->title, "unset");
  EXPECT_EQ(q->rowTemplate, nullptr);
  // Built, configured, not started yet.
  EXPECT_FALSE(p->started());
  // The first frame starts the behaviours. Between loading and that frame they have their fields
  // but have not run.
  Frames(1);
  EXPECT_TRUE(p->started());
}

TEST_F(LoaderTest, HandlersBindControlsToBehaviourMethods) {
  // "Panel.OnClick" looks for the behaviour on the object itself, while "Screen:Panel.OnClick"
  // names the object that has it. The same valueChanged event passes a float, a bool or an int,
  // depending on the control it is bound to.
  const LoadResult r = LoadJson(R"({
    "objects": [
      {"name": "Screen", "behaviours": ["Panel"] , "button": {}, "on": {"click": "Panel.OnClick"}, "children": [
        {"name": "Target"},
        {"name": "ButtonOk", "button": {}, "on": {"click": "Screen:Panel.OnClick"}},
        {"name": "Slider", "slider": {}, "on": {"valueChanged": "Screen:Panel.OnVolume"}},
        {"name": "Toggle", "toggle": {}, "on": {"valueChanged": "Screen:Panel.OnToggle"}},
        {"name": "Drop", "dropdown": {"options": ["a", "b", "c"]}, "on": {"valueChanged": "Screen:Panel.OnPick"}},
        {"name": "Input", "input": {}, "on": {"endEdit": "Screen:Panel.OnText"}}
      ]}
    ]})");
  // "Panel" without fields misses its target; nothing else is wrong.
  ASSERT_EQ(r.errors.size(), 1u) << r.errors.front();
  // The missing target is reported, yet the behaviour exists and its handlers are bound, so the
  // calls below still reach it.
  auto* p = scene().Find("Screen")->Get<Panel>();
  App::Click(*scene().Find("Screen"));
  App::Click(*scene().Find("ButtonOk"));
  EXPECT_EQ(p->clicks, 2);
  App::SetSlider(*scene().Find("Slider"), 0.75f);
  EXPECT_EQ(p->volume, 0.75f);
  App::SetToggle(*scene().Find("Toggle"), true);
  EXPECT_TRUE(p->toggled);
  App::SetDropdown(*scene().Find("Drop"), 2);
  EXPECT_EQ(p->picked, 2);
  // Calls the bound callback directly, without focusing the field and typing into it first.
  scene().Find("Input")->input->onEndEdit("mail@example.com");
  EXPECT_EQ(p->text, "mail@example.com");

  // A handler on a destroyed object does nothing.
  Node* ok = scene().Find("ButtonOk");
  // A copy, because the button is a child of Screen and goes with it. The copied handler outlives
  // both and has to notice by itself that its target is gone.
  auto handler = ok->button->onClick;
  scene().DestroyImmediate(scene().Find("Screen"));
  handler();  // must not touch the destroyed Panel
}

TEST_F(LoaderTest, TemplateInstancesReferToTheirOwnObjects) {
  // Names inside a template are looked up within the instance first: "Row" and "Row/Frame" mean
  // this copy's own objects, however many rows the scene holds. GameManager is not part of the
  // template and is found in the scene instead.
  const LoadResult r = LoadJson(R"({
    "templates": {
      "Row": {"name": "Row", "behaviours": [{"type": "RowView", "fields": {
                 "label": "Label", "frame": "Row/Frame", "self": "Row", "owner": "GameManager"}}],
              "children": [
                {"name": "Label", "text": "row"},
                {"name": "Frame", "children": [{"name": "ButtonLvUp", "button": {},
                                                "on": {"click": "Row:RowView.OnClick"}}]}]}
    },
    "objects": [
      {"name": "GameManager", "behaviours": [{"type": "Panel", "fields": {"target": "Content", "rowTemplate": "Row"}}]},
      {"name": "Content"}
    ]})");
  ASSERT_TRUE(r.ok()) << r.errors.front();
  auto* p = scene().Find("GameManager")->Get<Panel>();
  ASSERT_NE(p->rowTemplate, nullptr);
  EXPECT_EQ(scene().FindTemplate("Row"), p->rowTemplate);
  EXPECT_EQ(scene().Find("Row"), nullptr);  // templates are not objects

  std::vector<std::string> errors;
  // Instantiate returns a node, not a list of errors, so problems while building a row come out
  // through the log. Messages of any level are collected here, and none is expected.
  app.SetLogSink([&](LogLevel, const std::string& m) { errors.push_back(m); });
  std::vector<Node*> rows;
  // Three equal rows under one parent make names like Label and Row ambiguous in the scene as a
  // whole, which is the situation the instance's own lookup has to handle.
  for (int i = 0; i < 3; ++i) rows.push_back(scene().Instantiate(*p->rowTemplate, p->target));
  EXPECT_TRUE(errors.empty()) << errors.front();
  for (Node* row : rows) {
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->parent(), p->target);
    auto* v = row->Get<RowView>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->label, row->Child("Label"));
    EXPECT_EQ(v->frame, row->Child("Frame"));
    EXPECT_EQ(v->self, row);
    EXPECT_EQ(v->owner, scene().Find("GameManager"));  // outside the template: the scene's object
  }
  // Each row's button reaches its own row.
  App::Click(*scene().FindPath("Content/*[1]/ButtonLvUp", true).nodes.at(0));
  // The middle row is clicked so that a handler bound to the first or the last instance would be
  // caught. The path leaves out Frame, the button's direct parent.
  EXPECT_EQ(rows[0]->Child("Label")->text->text, "row");
  EXPECT_EQ(rows[1]->Child("Label")->text->text, "clicked");
  EXPECT_EQ(rows[2]->Child("Label")->text->text, "row");
}

TEST_F(LoaderTest, ErrorsNameTheFileAndTheObject) {
  struct Case {
    const char* what;
    const char* objects;  // the "objects" list
    const char* want;     // one of the errors
  };
  // Each case has a fault planted in otherwise small data. The messages start with the file, then
  // the object's path from the root, such as A/B, then the behaviour type where one is involved. A
  // reference has to match exactly one object at any depth: "Dup" at the root and again under B
  // counts as 2.
  const Case cases[] = {
      {"unknown key", R"([{"name": "A", "children": [{"name": "B", "colour": [1, 0, 0]}]}])",
       "test.json: A/B: unknown key \"colour\""},
      {"unknown behaviour", R"([{"name": "A", "behaviours": ["Nope"]}])", "test.json: A: unknown behaviour \"Nope\""},
      {"unresolved reference", R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "Ghost"}}]}])",
       "test.json: A: Panel: field target: no object \"Ghost\""},
      {"ambiguous reference",
       R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "Dup"}}]}, {"name": "Dup"}, {"name": "B", "children": [{"name": "Dup"}]}])",
       "test.json: A: Panel: field target: \"Dup\" matches 2 objects"},
      {"ambiguous reference in a list",
       R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "A", "rows": ["Dup"]}}]}, {"name": "Dup"}, {"name": "Dup"}])",
       "test.json: A: Panel: field rows: \"Dup\" matches 2 objects"},
      {"malformed reference", R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "A//B"}}]}])",
       "test.json: A: Panel: field target: empty name in path"},
      {"unknown field",
       R"([{"name": "A", "children": [{"name": "B", "behaviours": [{"type": "Panel", "fields": {"target": "A", "bogus": 1}}]}]}])",
       "test.json: A/B: Panel: unknown field \"bogus\""},
      {"missing required field", R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {}}]}])",
       "test.json: A: Panel: missing field \"target\""},
      {"wrong value type", R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "A", "count": "7"}}]}])",
       "test.json: A: Panel: field count must be an integer"},
      {"reference that is not a name", R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": 3}}]}])",
       "test.json: A: Panel: field target must be an object name"},
      {"template that is not a name",
       R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "A", "rowTemplate": 5}}]}])",
       "test.json: A: Panel: field rowTemplate"},
      {"words that are not texts",
       R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "A", "words": ["a", 2]}}]}])",
       "test.json: A: Panel: field words"},
      {"unknown template",
       R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "A", "rowTemplate": "Nope"}}]}])",
       "test.json: A: Panel: field rowTemplate: no template \"Nope\""},
      {"behaviour's own check", R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "A", "count": -1}}]}])",
       "test.json: A: Panel: count must not be negative"},
      {"entry without type", R"([{"name": "A", "behaviours": [{"fields": {}}]}])", "test.json: A: a behaviour entry needs a \"type\""},
      {"handler without method", R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "A"}}], "on": {"click": "Panel"}}])",
       "test.json: A: handler \"Panel\" must be Type.Method"},
      {"handler of unknown method",
       R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "A"}}], "on": {"click": "Panel.Nope"}}])",
       "test.json: A: no handler Panel.Nope"},
      {"handler on a missing object", R"([{"name": "A", "button": {}, "on": {"click": "Ghost:Panel.OnClick"}}])",
       "test.json: A: handler Ghost:Panel.OnClick: no single object \"Ghost\""},
      {"handler on an object without the behaviour",
       R"([{"name": "A", "button": {}, "on": {"click": "B:Panel.OnClick"}}, {"name": "B"}])",
       "test.json: A: handler B:Panel.OnClick: object \"B\" has no Panel"},
      {"handler for an unknown event",
       R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "A"}}], "on": {"hover": "Panel.OnClick"}}])",
       "test.json: A: unknown event \"hover\""},
      {"valueChanged on a plain object",
       R"([{"name": "A", "behaviours": [{"type": "Panel", "fields": {"target": "A"}}], "on": {"valueChanged": "Panel.OnVolume"}}])",
       "test.json: A: valueChanged needs a toggle, slider, dropdown or input"},
      {"bad value", R"([{"name": "A", "pos": "here"}])", "test.json: A: bad \"pos\""},
      {"bad colour", R"([{"name": "A", "text": {"text": "x", "color": "#12"}}])", "test.json: A: bad text colour"},
      {"unknown text field", R"([{"name": "A", "text": {"txt": "x"}}])", "test.json: A: unknown text field \"txt\""},
      {"value of the wrong JSON type", R"([{"name": "A", "active": "yes"}])", "test.json: A: bad value"},
      {"unnamed object", R"([{"name": "A", "children": [{"pos": [0, 0]}]}])", "test.json: A: an object needs a \"name\""},
      {"unknown animation", R"([{"name": "A", "animator": "Nope"}])", "test.json: A: unknown animation controller \"Nope\""},
      {"unknown input purpose", R"([{"name": "A", "input": {"purpose": "phone"}}])",
       "test.json: A: unknown input purpose \"phone\""},
      {"scroll without content", R"([{"name": "A", "scroll": {}}])", "test.json: A: scroll content \"Content\" is not a child"},
  };
  for (const Case& c : cases) {
    const LoadResult r = LoadJson(std::string(R"({"objects": )") + c.objects + "}");
    // The wanted text may be a part of one error among several, so a case may give just the start
    // of a message and further errors do not fail it.
    EXPECT_THAT(r.errors, ::testing::Contains(HasSubstr(c.want))) << c.what;
    // The app keeps the first error of the latest load. The check for an empty list keeps front()
    // from being called when a case unexpectedly reports nothing.
    EXPECT_EQ(app.lastLoadError(), r.errors.empty() ? "" : r.errors.front()) << c.what;
  }
}

TEST_F(LoaderTest, AListedSceneIsItsScreenFilesInListOrder) {
  // Template files are looked up beside the scene file and screens under scenes/screens, so
  // "practice/Over" becomes scenes/screens/practice/Over.json and its object is named by the last
  // part, Over. Play and Menu refer to each other, so neither order of loading would do if
  // references were resolved screen by screen.
  const LoadResult r = LoadFiles({
      {"scenes/Main.json",
       R"({"name": "Main", "comment": "drawn in order", "templateFiles": ["rows.json"],
           "screens": ["Play", "Menu", "practice/Over"]})"},
      {"scenes/rows.json", R"({"templates": {"Row": {"name": "Row", "children": [{"name": "Label"}]}}})"},
      // The menu refers to the play screen's button and the row template; the play
      // screen's button calls the menu's behaviour.
      {"scenes/screens/Play.json",
       R"({"name": "Play", "children": [{"name": "ButtonOpen", "button": {}, "on": {"click": "Menu:Panel.OnClick"}}]})"},
      {"scenes/screens/Menu.json",
       R"({"name": "Menu", "behaviours": [{"type": "Panel", "fields": {"target": "Play/ButtonOpen", "rowTemplate": "Row"}}]})"},
      {"scenes/screens/practice/Over.json", R"({"name": "Over"})"},
  });
  ASSERT_TRUE(r.ok()) << r.errors.front();
  std::vector<std::string> order;
  // The order of the root's children is the drawing order, so it has to follow the list and not,
  // say, the order of names: Menu sorts before Play but comes after it here.
  for (const auto& c : scene().root().children()) order.push_back(c->name);
  EXPECT_THAT(order, ElementsAre("Play", "Menu", "Over"));
  // The files read are reported too, in the order scene, templates, screens.
  EXPECT_THAT(r.files, ElementsAre("scenes/Main.json", "scenes/rows.json", "scenes/screens/Play.json",
                                   "scenes/screens/Menu.json", "scenes/screens/practice/Over.json"));
  Panel* menu = scene().Find("Menu")->Get<Panel>();
  EXPECT_EQ(menu->target, At("Play/ButtonOpen"));
  EXPECT_EQ(menu->rowTemplate, scene().FindTemplate("Row"));
  // Shows that the handler in the first screen is bound to a behaviour from the second.
  App::Click(*At("Play/ButtonOpen"));
  EXPECT_EQ(menu->clicks, 1);
}

TEST_F(LoaderTest, ABrokenScreenFileIsNamedWithThePathInIt) {
  struct Case {
    const char* what;
    const char* list;  // the scene's "screens", or its whole text when it starts with '{'
    const char* menu;  // scenes/screens/Menu.json, null: none
    const char* want;  // one of the errors
  };
  // The same valid Play screen goes into each case, so the faults come from the list or from the
  // Menu file.
  const char* play = R"({"name": "Play", "children": [{"name": "Button", "button": {}}]})";
  const Case cases[] = {
      // The broken screen is not the last one built: the report still names its file.
      {"reference into another screen", R"(["Menu", "Play"])",
       R"({"name": "Menu", "children": [{"name": "Box", "behaviours": [{"type": "Panel", "fields": {"target": "Play/Ghost"}}]}]})",
       "scenes/screens/Menu.json: Menu/Box: Panel: field target: no object \"Play/Ghost\""},
      {"handler into another screen", R"(["Menu", "Play"])",
       R"({"name": "Menu", "children": [{"name": "Go", "button": {}, "on": {"click": "Play/Button:Panel.OnClick"}}]})",
       "scenes/screens/Menu.json: Menu/Go: handler Play/Button:Panel.OnClick: object \"Button\" has no Panel"},
      {"unknown key", R"(["Play", "Menu"])", R"({"name": "Menu", "children": [{"name": "A", "colour": 1}]})",
       "scenes/screens/Menu.json: Menu/A: unknown key \"colour\""},
      {"missing screen", R"(["Play", "Menu"])", nullptr, "scenes/Main.json: screen Menu: no file scenes/screens/Menu.json"},
      {"object named otherwise", R"(["Play", "Menu"])", R"({"name": "Settings"})",
       "scenes/screens/Menu.json: its object must be named \"Menu\""},
      {"not JSON", R"(["Play", "Menu"])", "{", "scenes/screens/Menu.json: not valid JSON"},
      {"listed twice", R"(["Play", "Menu", "Play"])", R"({"name": "Menu"})", "scenes/Main.json: lists Play twice"},
      {"not a list of names", R"(["Play", 3])", nullptr, "scenes/Main.json: \"screens\" must be a list of file names"},
      {"missing template file", R"({"templateFiles": ["rows.json"], "screens": ["Play"]})", nullptr,
       "scenes/Main.json: template file rows.json: no file scenes/rows.json"},
      {"both kinds of scene", R"({"screens": ["Play"], "objects": []})", nullptr,
       "scenes/Main.json: a scene needs a \"screens\" or an \"objects\" list"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> files{{"scenes/screens/Play.json", play}};
    // A bare list is wrapped into a scene object; text that starts with a brace is taken whole,
    // which lets a case set other top-level keys such as templateFiles.
    files["scenes/Main.json"] = c.list[0] == '{' ? std::string(c.list) : std::string(R"({"screens": )") + c.list + "}";
    // With a null menu the file is left out of the map, so the reader finds nothing and the
    // missing file itself becomes the fault.
    if (c.menu) files["scenes/screens/Menu.json"] = c.menu;
    const LoadResult r = LoadFiles(files);
    // Here the whole message has to match, not a part of it, so the file prefix is checked as
    // well.
    EXPECT_THAT(r.errors, ::testing::Contains(c.want)) << c.what;
  }
}

TEST_F(LoaderTest, BrokenDocumentsAreReported) {
  // ElementsAre with one entry demands exactly one error: a document broken at this level must not
  // bring follow-up errors with it.
  EXPECT_THAT(LoadJson("{ not json").errors, ElementsAre("test.json: not valid JSON"));
  EXPECT_THAT(LoadJson(R"({"templates": {}})").errors,
              ElementsAre("test.json: a scene needs a \"screens\" or an \"objects\" list"));
  EXPECT_THAT(LoadJson(R"({"objects": {}})").errors, ElementsAre("test.json: \"objects\" must be a list"));
  EXPECT_THAT(LoadJson(R"([])").errors, ElementsAre("test.json: a scene must be an object"));
  EXPECT_THAT(LoadJson(R"({"objects": [], "title": "x"})").errors, ElementsAre("test.json: unknown key \"title\""));
  EXPECT_THAT(LoadJson(R"({"objects": [], "templates": []})").errors,
              ElementsAre("test.json: \"templates\" must be an object"));
  // A template's key and the name of its root object have to agree. A name that is not text, as in
  // the next case, is reported the same way rather than as a bad value.
  EXPECT_THAT(LoadJson(R"({"objects": [], "templates": {"Row": {"name": "Line"}}})").errors,
              ElementsAre("test.json: template Row: its root object must be named \"Row\""));
  EXPECT_THAT(LoadJson(R"({"objects": [], "templates": {"Row": {"name": 3}}})").errors,
              ElementsAre("test.json: template Row: its root object must be named \"Row\""));
}

TEST_F(LoaderTest, CheckTemplatesBuildsEachTemplateOnce) {
  const LoadResult r = LoadJson(R"({
    "templates": {
      "Good": {"name": "Good", "behaviours": [{"type": "RowView", "fields": {"label": "Label"}}],
               "children": [{"name": "Label"}]},
      "Broken": {"name": "Broken", "children": [
        {"name": "Inner", "colour": 1,
         "behaviours": [{"type": "RowView", "fields": {"label": "Missing"}}]}]}
    },
    "objects": [{"name": "Content"}]})");
  ASSERT_TRUE(r.ok()) << r.errors.front();  // templates are only built when used or checked
  // Builds the templates for the sake of their errors. Broken has two faults on one object, and
  // both are reported: the unknown key does not keep the behaviour's fields from being checked.
  // The order between errors is left open.
  const LoadResult c = CheckTemplates(scene());
  EXPECT_THAT(c.errors, ::testing::UnorderedElementsAre("test.json: Broken/Inner: unknown key \"colour\"",
                                                        "test.json: Broken/Inner: RowView: field label: no object \"Missing\""));
  // The check leaves nothing behind.
  EXPECT_EQ(scene().root().children().size(), 1u);
  EXPECT_EQ(scene().Find("Good"), nullptr);

  // The app-level check builds the scene aside and includes its templates.
  const LoadResult all = app.CheckScene("Json");
  // The same two template errors again, now counted in the result for the scene as a whole.
  EXPECT_EQ(all.errors.size(), 2u);
  EXPECT_EQ(app.CheckScene("Nope").errors.size(), 1u);
  // Neither the check of a known scene nor that of an unknown one may change which scene is
  // active.
  EXPECT_EQ(app.ActiveSceneName(), "Json");
}

TEST_F(LoaderTest, InstantiateReportsBrokenTemplatesToTheLog) {
  LoadJson(R"({
    "templates": {"Broken": {"name": "Broken", "behaviours": [{"type": "RowView", "fields": {"label": "Nope"}}]}},
    "objects": [{"name": "Content"}]})");
  std::vector<std::string> errors;
  app.SetLogSink([&](LogLevel l, const std::string& m) {
    // Other levels are let through unrecorded, so the count below is of errors alone.
    if (l == LogLevel::Error) errors.push_back(m);
  });
  Node* n = scene().Instantiate(*scene().FindTemplate("Broken"), scene().Find("Content"));
  // A fault in a template does not stop the instance from being made: the caller gets the node and
  // the log gets the error.
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  // The object's path runs from the scene's root through the parent it was placed under,
  // Content/Broken, and the template's name stands in front, so the message gives both where it
  // was used and where it is defined.
  EXPECT_THAT(errors[0], HasSubstr("template Broken: test.json: Content/Broken: RowView: field label: no object \"Nope\""));
}

TEST_F(LoaderTest, SharedTemplateFilesAddTemplates) {
  Scene& s = Load([](Scene&) {});
  // The text is passed in directly; the file name serves to label errors. The templates join a
  // scene that is already loaded and can be found in it right away.
  LoadResult r = LoadTemplatesFromJson(s, R"({"templates": {"Popup": {"name": "Popup", "text": "+1"}}})", "common.json");
  ASSERT_TRUE(r.ok());
  // With a null parent the instance goes directly under the scene's root.
  Node* n = s.Instantiate(*s.FindTemplate("Popup"), nullptr);
  EXPECT_EQ(n->parent(), &s.root());
  EXPECT_EQ(n->text->text, "+1");
  EXPECT_THAT(LoadTemplatesFromJson(s, "[", "bad.json").errors, ElementsAre("bad.json: not valid JSON"));
}

}  // namespace
}  // namespace orb::engine::test
