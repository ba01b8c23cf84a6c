// The screen tree: ownership and order, paths, activity, lookup by name and
// path, and the layout of objects on the canvas.
#include <map>

#include "engine_test_util.h"

namespace orb::engine::test {
namespace {

// Child names in sibling order, so one comparison checks both which children there are and how
// they are ordered.
std::vector<std::string> Names(const Node& parent) {
  std::vector<std::string> out;
  for (const auto& c : parent.children()) out.push_back(c->name);
  return out;
}

// The scene is constructed from app, so app has to be declared first; it is then also destroyed
// last.
class TreeTest : public ::testing::Test {
 protected:
  App app;
  Scene scene{app, "Tree", 0};
};

// AddChild has two forms: a name creates the node in place, a unique_ptr hands over a node built
// elsewhere. Both return a plain pointer while the parent keeps ownership. Here C is added while B
// belongs to no scene, so joining has to reach down the subtree.
TEST_F(TreeTest, AddChildOwnsAndJoinsTheScene) {
  Node* a = scene.root().AddChild("A");
  auto loose = std::make_unique<Node>("B");
  loose->AddChild("C");
  Node* b = a->AddChild(std::move(loose));
  EXPECT_EQ(b->parent(), a);
  EXPECT_EQ(b->scene(), &scene);
  EXPECT_EQ(b->Child("C")->scene(), &scene);  // the whole subtree joins
  EXPECT_EQ(b->Child("C")->Path(), "A/B/C");
  EXPECT_EQ(a->Path(), "A");  // the root is not part of paths
}

TEST_F(TreeTest, SetParentMovesToTheEndAndRefusesCycles) {
  Node* a = scene.root().AddChild("A");
  Node* b = a->AddChild("B");
  Node* c = b->AddChild("C");
  Node* d = scene.root().AddChild("D");
  d->AddChild("D1");

  // D already has D1, so the order D1, C shows that a moved node is appended. The node keeps its
  // address: c stays usable after the move.
  c->SetParent(d);
  EXPECT_EQ(c->parent(), d);
  EXPECT_EQ(Names(*d), (std::vector<std::string>{"D1", "C"}));
  EXPECT_TRUE(b->children().empty());
  EXPECT_EQ(c->Path(), "D/C");

  // Under itself or under its own descendant: the tree stays as it was.
  a->SetParent(b);
  a->SetParent(a);
  // C has been under D since the move above, so this would close a cycle too.
  d->SetParent(c);
  EXPECT_EQ(a->parent(), &scene.root());
  EXPECT_EQ(b->parent(), a);
  EXPECT_EQ(d->parent(), &scene.root());
  EXPECT_EQ(c->parent(), d);
  // A refused move must not shift the order of the siblings either, as taking the node out and
  // putting it back at the end would.
  EXPECT_EQ(Names(scene.root()), (std::vector<std::string>{"A", "D"}));
}

// The index is the position the node has after the move, counted with the node already taken out.
// Moving A to 2 in A B C D leaves B C D, and inserting at 2 gives B C A D. Indexes out of range
// are clamped: 10 means last, -5 means first.
TEST_F(TreeTest, SiblingOrderMoves) {
  struct Case {
    const char* node;
    int index;  // -100 = SetAsLastSibling, -200 = SetAsFirstSibling
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"B", 0, {"B", "A", "C", "D"}},   {"B", 3, {"A", "C", "D", "B"}},  {"A", 2, {"B", "C", "A", "D"}},
      {"D", 1, {"A", "D", "B", "C"}},   {"A", 10, {"B", "C", "D", "A"}}, {"D", -5, {"D", "A", "B", "C"}},
      {"C", 2, {"A", "B", "C", "D"}},   {"A", -100, {"B", "C", "D", "A"}}, {"D", -100, {"A", "B", "C", "D"}},
      {"C", -200, {"C", "A", "B", "D"}},
  };
  for (const Case& c : cases) {
    // Each case gets its own scene, so it starts from A B C D and not from the order the previous
    // case left.
    Scene s(app, "S", 0);
    Node* p = s.root().AddChild("P");
    for (const char* n : {"A", "B", "C", "D"}) p->AddChild(n);
    Node* n = p->Child(c.node);
    if (c.index == -100)
      n->SetAsLastSibling();
    else if (c.index == -200)
      n->SetAsFirstSibling();
    else
      n->SetSiblingIndex(c.index);
    EXPECT_EQ(Names(*p), c.want) << c.node << " -> " << c.index;
    EXPECT_EQ(n->parent(), p);
    // SiblingIndex must agree with the real position for the siblings that were pushed aside as
    // well, not just for the moved node.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p->children()[i]->SiblingIndex(), i);
  }
}

// The sibling is a position hint, not a requirement: null, or a node with another parent, falls
// back to appending.
TEST_F(TreeTest, InsertChildGoesJustBeforeItsSibling) {
  Node* p = scene.root().AddChild("P");
  for (const char* n : {"a", "b", "c"}) p->AddChild(n);
  Node* stranger = scene.root().AddChild("Stranger");
  const std::pair<const Node*, std::vector<std::string>> cases[] = {
      {p->Child("a"), {"x", "a", "b", "c"}},
      {p->Child("c"), {"a", "b", "x", "c"}},
      {nullptr, {"a", "b", "c", "x"}},
      {stranger, {"a", "b", "c", "x"}},  // not a child: at the end
  };
  for (const auto& [before, order] : cases) {
    Node* x = p->InsertChild(std::make_unique<Node>("x"), before);
    EXPECT_EQ(x->parent(), p);
    EXPECT_EQ(x->scene(), &scene);
    EXPECT_EQ(Names(*p), order);
    // The returned unique_ptr is dropped at once, which destroys x and leaves P with a, b, c for
    // the next case. The pointers in the table stay valid because those three are never removed.
    x->Detach();
  }
}

// Detach takes the node and its subtree out of the tree and returns the owning pointer. From then
// on the caller decides whether the node is added again or destroyed.
TEST_F(TreeTest, DetachHandsOverOwnership) {
  Node* a = scene.root().AddChild("A");
  Node* b = a->AddChild("B");
  Node* c = b->AddChild("C");
  // The tokens expire when their node is destroyed, so the end of the test can ask about B and C
  // without touching freed memory.
  const auto bAlive = b->AliveToken();
  const auto cAlive = c->AliveToken();

  std::unique_ptr<Node> owned = b->Detach();
  ASSERT_EQ(owned.get(), b);
  EXPECT_EQ(b->parent(), nullptr);
  EXPECT_TRUE(a->children().empty());
  // With no parent above it, B itself begins the path, unlike a scene root, which is left out.
  EXPECT_EQ(c->Path(), "B/C");
  EXPECT_EQ(scene.Find("C"), nullptr);
  EXPECT_FALSE(bAlive.expired());  // detached, not destroyed
  EXPECT_EQ(b->Detach(), nullptr);  // nothing to detach from

  // Adding the subtree again makes it findable under the same addresses; nothing was copied or
  // rebuilt.
  a->AddChild(std::move(owned));
  EXPECT_EQ(scene.Find("C"), c);
  EXPECT_EQ(c->Path(), "A/B/C");

  // Dropping the owner destroys B together with its child C. After this line b and c dangle, so
  // only the tokens may be used.
  b->Detach().reset();
  EXPECT_TRUE(bAlive.expired());
  EXPECT_TRUE(cAlive.expired());
}

TEST_F(TreeTest, ActiveInHierarchyNeedsEveryAncestorActive) {
  // Chain A/B/C; each case lists which of the three are switched off.
  struct Case {
    // A's own state is not checked; B and C are enough to show that a switch acts downwards. With
    // only B off, both B and C are inactive; with only C off, B stays active.
    bool offA, offB, offC;
    bool wantB, wantC;
  };
  const Case cases[] = {
      {false, false, false, true, true}, {true, false, false, false, false}, {false, true, false, false, false},
      {false, false, true, true, false}, {true, true, true, false, false},
  };
  for (const Case& k : cases) {
    Scene s(app, "S", 0);
    Node* a = s.root().AddChild("A");
    Node* b = a->AddChild("B");
    Node* c = b->AddChild("C");
    a->SetActive(!k.offA);
    b->SetActive(!k.offB);
    c->SetActive(!k.offC);
    EXPECT_EQ(b->ActiveInHierarchy(), k.wantB) << k.offA << k.offB << k.offC;
    EXPECT_EQ(c->ActiveInHierarchy(), k.wantC) << k.offA << k.offB << k.offC;
    // The node's own switch keeps its value whatever the ancestors do, so C comes back by itself
    // when a hidden parent is shown again.
    EXPECT_EQ(c->activeSelf(), !k.offC);
  }
}

// ---------------------------------------------------------------- lookup

// The facility screen as the game lays it out: rows made from one template,
// so they share their names, plus a second canvas with a few look-alikes.
class LookupTest : public TreeTest {
 protected:
  // Children are appended, so the order of these calls is the tree order that the expected lists
  // below rely on. Adding a node in the middle changes indexes such as *[2] and the order of the
  // results.
  void SetUp() override {
    Node* menu = Add("menu", &scene.root(), "CanvasMenu");
    Node* content = Add("menuContent", menu, "Content");
    Node* a = Add("rowA", content, "Row");
    Add("aBtn", a, "Button");
    // The inner Add runs first and returns the frame, so this button sits one level deeper than
    // aBtn. It shows that a name is found below the direct children too.
    Add("aFrameBtn", Add("aFrame", a, "Frame"), "Button");
    Node* b = Add("rowB", content, "Row");
    Add("bBtn", b, "Button");
    Node* c = Add("rowC", content, "Row");
    c->SetActive(false);
    Add("cBtn", c, "Button");
    Add("cBadge", c, "Badge");
    Node* d = Add("rowD", content, "Row");
    // A button inside a button: a search for "Button" stops at dBtn, and only a second "/Button"
    // reaches dInner.
    Add("dInner", Add("dBtn", d, "Button"), "Button");
    Add("menuClose", menu, "ButtonClose");
    Node* game = Add("game", &scene.root(), "CanvasGame");
    Add("orb", Add("gameContent", game, "Content"), "Orb");
    Node* panel = Add("panel", game, "Panel");
    panel->SetActive(false);
    Add("panelClose", panel, "ButtonClose");
  }
  // Names repeat across the rows, so each node also gets a unique label by which the expectations
  // can tell them apart.
  Node* Add(const std::string& label, Node* parent, const std::string& name) {
    Node* n = parent->AddChild(name);
    nodes[label] = n;
    return n;
  }
  // Translates nodes back to labels. A node that was never registered shows up as "?", so a wrong
  // match gives a readable failure.
  std::vector<std::string> Labels(const std::vector<Node*>& found) {
    std::vector<std::string> out;
    for (Node* n : found) {
      std::string l = "?";
      for (const auto& [k, v] : nodes)
        if (v == n) l = k;
      out.push_back(l);
    }
    return out;
  }
  // Borrowed pointers; the scene owns the nodes. Looking up a label that was not added yields
  // null, so a typo in a test reads as "not found".
  std::map<std::string, Node*> nodes;
};

TEST_F(LookupTest, FindTakesTheFirstInTreeOrder) {
  EXPECT_EQ(scene.Find("Button"), nodes["aBtn"]);
  EXPECT_EQ(scene.Find("Content"), nodes["menuContent"]);
  EXPECT_EQ(scene.Find("Orb"), nodes["orb"]);
  EXPECT_EQ(scene.Find("Badge", true), nodes["cBadge"]);
  EXPECT_EQ(scene.Find("Badge", false), nullptr);  // under the hidden row
  EXPECT_EQ(scene.Find("ButtonClose", false), nodes["menuClose"]);
  EXPECT_EQ(scene.Find("Nothing"), nullptr);
  EXPECT_EQ(scene.Find(""), nullptr);  // the root is not an object of the scene
}

// The first name is searched through the whole scene, each further name below the matches of the
// one before. An index is zero-based and picks from the matches: "*[2]" under the menu's Content
// is rowC when inactive nodes count, but rowD when they are skipped, since rowA, rowB and rowD
// remain.
TEST_F(LookupTest, FindPathTakesNearestMatchesInTreeOrder) {
  struct Case {
    const char* path;
    bool includeInactive;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // The fourth row's level-up button.
      {"CanvasMenu/Content/*[3]/Button", true, {"dBtn"}},
      // Hidden rows do not count when they are skipped.
      {"CanvasMenu/Content/*[2]/Button", false, {"dBtn"}},
      {"CanvasMenu/Content/*[2]/Button", true, {"cBtn"}},
      // '*' takes the direct children only: the search stops at each match.
      {"CanvasMenu/Content/*", true, {"rowA", "rowB", "rowC", "rowD"}},
      {"CanvasMenu/Content/*", false, {"rowA", "rowB", "rowD"}},
      {"CanvasGame/*", true, {"gameContent", "panel"}},
      // The first name matches anywhere; several matches are all returned.
      {"Content", true, {"menuContent", "gameContent"}},
      {"ButtonClose", true, {"menuClose", "panelClose"}},
      {"ButtonClose", false, {"menuClose"}},
      // Nearest matches at any depth, but not inside another match.
      {"CanvasMenu/Content/*[0]/Button", true, {"aBtn", "aFrameBtn"}},
      {"Row/Button", true, {"aBtn", "aFrameBtn", "bBtn", "cBtn", "dBtn"}},
      {"Row/Button", false, {"aBtn", "aFrameBtn", "bBtn", "dBtn"}},
      {"Button", true, {"aBtn", "aFrameBtn", "bBtn", "cBtn", "dBtn"}},
      {"Button/Button", true, {"dInner"}},
      {"CanvasMenu/Button", true, {"aBtn", "aFrameBtn", "bBtn", "cBtn", "dBtn"}},
      // Index on the first and on later names.
      {"Row[1]/Button", true, {"bBtn"}},
      {"Content[1]/Orb", true, {"orb"}},
      {"Content/Orb", true, {"orb"}},
      {"Row[3]", false, {}},  // only three rows are active
      {"Row[9]", true, {}},
      // No match is not an error.
      {"CanvasMenu/Orb", true, {}},
      {"Nothing", true, {}},
      {"CanvasGame/Panel/ButtonClose", false, {}},
      {"CanvasGame/Panel/ButtonClose", true, {"panelClose"}},
  };
  for (const Case& c : cases) {
    const PathMatch m = scene.FindPath(c.path, c.includeInactive);
    // An empty result with an empty error means "no such object"; a set error is kept for paths
    // that cannot be parsed.
    EXPECT_EQ(m.error, "") << c.path;
    EXPECT_EQ(Labels(m.nodes), c.want) << c.path << (c.includeInactive ? " (with inactive)" : "");
  }
}

// The search covers the scope node and what is below it. "CanvasMenu" is an ancestor of rowD and
// "Badge" lies in another row, so neither is found. "*" matches the scope itself and stops there,
// giving rowD and not its button.
TEST_F(LookupTest, FindPathInStaysInsideItsScope) {
  // As a template instance sees it: the first name may be the scope itself.
  Node* rowD = nodes["rowD"];
  struct Case {
    const char* path;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"Row", {"rowD"}},          {"Row/Button", {"dBtn"}}, {"Button", {"dBtn"}}, {"Button/Button", {"dInner"}},
      {"*", {"rowD"}},            {"Row/*", {"dBtn"}},      {"Badge", {}},        {"CanvasMenu", {}},
      {"Row/Button[0]", {"dBtn"}},
  };
  for (const Case& c : cases) {
    const PathMatch m = scene.FindPathIn(*rowD, c.path, true);
    EXPECT_EQ(m.error, "") << c.path;
    EXPECT_EQ(Labels(m.nodes), c.want) << c.path;
  }
  EXPECT_NE(scene.FindPathIn(*rowD, "Row//Button", true).error, "");
  // rowC is switched off, and being the scope does not exempt it from the activity filter.
  EXPECT_EQ(Labels(scene.FindPathIn(*nodes["rowC"], "Row", false).nodes), std::vector<std::string>{});
}

TEST_F(LookupTest, MalformedPathsAreErrors) {
  // The long index does not fit in 64 bits, so it must be reported rather than wrapped into some
  // valid number.
  const char* bad[] = {"", "a//b", "/CanvasMenu", "CanvasMenu/", "x[", "x[a]", "x]", "x[]", "x[-1]", "x[1",
                       "[2]", "Row[1]x", "Row[99999999999999999999]", "CanvasMenu/Content/*[3a]/Button"};
  for (const char* p : bad) {
    const PathMatch m = scene.FindPath(p, true);
    EXPECT_NE(m.error, "") << '"' << p << '"';
    // "CanvasMenu/" begins with a name that exists, yet an error must not come with partial
    // matches.
    EXPECT_TRUE(m.nodes.empty()) << '"' << p << '"';
  }
}

// ---------------------------------------------------------------- layout

void ExpectRect(const Rect& r, const Rect& want, const std::string& what) {
  EXPECT_NEAR(r.x, want.x, 1e-3) << what;
  EXPECT_NEAR(r.y, want.y, 1e-3) << what;
  EXPECT_NEAR(r.w, want.w, 1e-3) << what;
  EXPECT_NEAR(r.h, want.h, 1e-3) << what;
}

// Canvas y grows downwards while positions grow upwards. In the bottom-left case the anchor is the
// panel corner (160, 740); moving by (10, 20) gives (170, 720). The pivot is the node's own
// bottom-left corner, so its top edge is 720 - 30 = 690.
TEST_F(TreeTest, WorldRectFollowsAnchorPivotScaleAndStretch) {
  // The parent is a 400x200 panel centred on the 720x1280 canvas: (160, 540)-(560, 740).
  struct Case {
    const char* what;
    float parentScale;
    Vec2 anchor, pivot;
    Vec3 pos;
    Vec2 size;
    float scale;
    bool stretch;
    Rect want;
  };
  // With the parent scaled by 0.5 the panel covers (260, 590)-(460, 690), and the child's offset
  // and size halve as well: x is 260 + 5 and the top edge 690 - 10 - 15 = 665. Stretched nodes
  // take the parent's size, so their {1, 1} has no effect.
  const Case cases[] = {
      {"centre", 1, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0, 0}, {50, 30}, 1, false, {335, 625, 50, 30}},
      {"y points up", 1, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20, 0}, {50, 30}, 1, false, {345, 605, 50, 30}},
      {"bottom-left", 1, {0, 0}, {0, 0}, {10, 20, 0}, {50, 30}, 1, false, {170, 690, 50, 30}},
      {"top-right", 1, {1, 1}, {1, 1}, {-10, -20, 0}, {50, 30}, 1, false, {500, 560, 50, 30}},
      {"top-left pivot", 1, {0, 1}, {0, 1}, {0, 0, 0}, {50, 30}, 1, false, {160, 540, 50, 30}},
      {"own scale", 1, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0, 0}, {50, 30}, 2, false, {310, 610, 100, 60}},
      {"scale about a corner pivot", 1, {0, 0}, {0, 0}, {0, 0, 0}, {50, 30}, 2, false, {160, 680, 100, 60}},
      {"parent scale", 0.5f, {0, 0}, {0, 0}, {10, 20, 0}, {50, 30}, 1, false, {265, 665, 25, 15}},
      {"stretch", 1, {}, {0.5f, 0.5f}, {0, 0, 0}, {1, 1}, 1, true, {160, 540, 400, 200}},
      {"stretch shifted", 1, {}, {0.5f, 0.5f}, {10, 5, 0}, {1, 1}, 1, true, {170, 535, 400, 200}},
      {"stretch in scaled parent", 0.5f, {}, {0.5f, 0.5f}, {10, 0, 0}, {1, 1}, 1, true, {265, 590, 200, 100}},
      // A popping dialog scales about its pivot, not about its corner.
      {"stretch scaled", 1, {}, {0.5f, 0.5f}, {0, 0, 0}, {1, 1}, 0.5f, true, {260, 590, 200, 100}},
      {"stretch scaled, top pivot", 1, {}, {0.5f, 1}, {0, 0, 0}, {1, 1}, 0.5f, true, {260, 540, 200, 100}},
  };
  for (const Case& c : cases) {
    Scene s(app, "S", 0);
    Node* canvas = s.root().AddChild("Canvas");
    // Stretching gives the canvas the full 720x1280. The panel keeps its default anchor, pivot and
    // position, which centre it there.
    canvas->stretch = true;
    Node* panel = canvas->AddChild("Panel");
    panel->size = {400, 200};
    panel->scale = {c.parentScale, c.parentScale, 1};
    Node* n = panel->AddChild("N");
    n->anchor = c.anchor;
    n->pivot = c.pivot;
    n->position = c.pos;
    n->size = c.size;
    n->scale = {c.scale, c.scale, 1};
    n->stretch = c.stretch;
    ExpectRect(n->WorldRect(), c.want, c.what);
  }
}

TEST_F(TreeTest, AnimationOffsetsMoveAndScaleOnTopOfTheLayout) {
  Node* n = scene.root().AddChild("N");
  n->size = {100, 100};
  n->animOffset = {10, 10};
  n->animScale = {2, 2, 1};
  // The offset moves the centre from (360, 640) to (370, 630), up being positive; the doubled size
  // then reaches 100 to each side, hence (270, 530). The offset itself is not doubled.
  ExpectRect(n->WorldRect(), {270, 530, 200, 200}, "offset and scale");
  EXPECT_EQ(n->position, (Vec3{0, 0, 0}));  // the layout itself is untouched
}

// Checks CanvasToLocal in two ways: LocalToCanvas must undo it, and a child given the result as
// its position must be drawn at the point. The second catches an error that both conversions
// share.
TEST_F(TreeTest, CanvasToLocalPlacesAChildUnderThePointer) {
  Node* canvas = scene.root().AddChild("Canvas");
  canvas->stretch = true;
  Node* panel = canvas->AddChild("Panel");
  panel->size = {300, 300};
  panel->position = {-100, 200, 0};
  panel->anchor = {0.25f, 0.75f};
  // Different scales on x and y, with an off-centre anchor, expose swapped axes or a factor that
  // was left out.
  panel->scale = {0.5f, 2, 1};
  Node* inner = panel->AddChild("Inner");
  inner->position = {40, -30, 0};
  inner->scale = {1.5f, 1.5f, 1};

  const Vec2 points[] = {{0, 0}, {360, 640}, {700, 20}, {123.5f, 1001.25f}};
  for (Node* parent : {canvas, panel, inner}) {
    for (Vec2 p : points) {
      const Vec3 local = parent->CanvasToLocal(p);
      const Vec2 back = parent->LocalToCanvas(local);
      EXPECT_NEAR(back.x, p.x, 1e-3) << parent->name;
      EXPECT_NEAR(back.y, p.y, 1e-3) << parent->name;
      // A centred child placed at the local point sits right under it.
      Node* child = parent->AddChild("Probe");
      child->position = local;
      child->size = {10, 10};
      const Vec2 c = child->WorldRect().Center();
      EXPECT_NEAR(c.x, p.x, 1e-2) << parent->name << " " << p.x << "," << p.y;
      EXPECT_NEAR(c.y, p.y, 1e-2) << parent->name << " " << p.x << "," << p.y;
      // Removes the probe so that the next point starts with the parent's original children.
      scene.DestroyImmediate(child);
    }
  }
  // Up on the canvas is +y locally.
  EXPECT_GT(canvas->CanvasToLocal({360, 100}).y, 0);
}

}  // namespace
}  // namespace orb::engine::test
