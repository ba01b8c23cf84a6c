/*
 * Turns scene and template JSON into a tree of nodes with their behaviours, and collects every
 * complaint as text in a LoadResult instead of stopping at the first. Work goes in two passes that
 * share one Builder: Build makes the nodes and notes behaviours and event bindings, then Finish
 * fills in behaviour fields and connects the handlers. Finish has to come after the last Build,
 * because a field or binding may name an object that appears later or in another screen file.
 * Templates are kept as JSON and go through the same two passes on each instantiation, with
 * lookups that try the new instance first.
 */
#include "engine/scene_loader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "engine/animator.h"
#include "engine/app.h"
#include "engine/behaviour.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace orb::engine {

using nlohmann::json;

// The definition stays as parsed JSON and is read again for each instance, so instances share no
// nodes. The file name is kept only so that errors raised at instantiation can say where the
// template came from.
struct Template {
  std::string name;
  std::string file;
  json def;
};

// ---------------------------------------------------------------- registry

void BehaviourRegistry::Add(const std::string& type, Factory f, IsA isA) {
  // Indexing finds or creates the entry, so handlers added before the type itself are kept. Add
  // and AddHandler may therefore come in either order.
  auto& e = entries_[type];
  e.factory = std::move(f);
  e.isA = std::move(isA);
}

void BehaviourRegistry::AddHandler(const std::string& type, const std::string& method, Handler h) {
  // This may create an entry that has handlers but no factory; Has and Create treat such a type as
  // unknown.
  entries_[type].handlers[method] = std::move(h);
}

bool BehaviourRegistry::Has(std::string_view type) const {
  auto it = entries_.find(type);
  return it != entries_.end() && it->second.factory;
}

std::unique_ptr<Behaviour> BehaviourRegistry::Create(std::string_view type) const {
  auto it = entries_.find(type);
  // Null means the type is not registered or has only handlers. The caller turns that into an
  // "unknown behaviour" error.
  if (it == entries_.end() || !it->second.factory) return nullptr;
  return it->second.factory();
}

const BehaviourRegistry::Handler* BehaviourRegistry::FindHandler(std::string_view type, std::string_view method) const {
  auto it = entries_.find(type);
  if (it == entries_.end()) return nullptr;
  auto h = it->second.handlers.find(method);
  // The pointer leads into the registry's own entry. Finish copies the handler out of it, so a
  // connected event does not depend on the entry afterwards.
  return h == it->second.handlers.end() ? nullptr : &h->second;
}

bool BehaviourRegistry::Is(std::string_view type, const Behaviour& b) const {
  auto it = entries_.find(type);
  // The test is the predicate given to Add, not a comparison of type names. A type without a
  // predicate matches nothing, so bindings that name it find no behaviour.
  return it != entries_.end() && it->second.isA && it->second.isA(b);
}

// ---------------------------------------------------------------- loader

namespace {

// What is checked once the whole scene stands, with the file it came from.
struct PendingBehaviour {
  // Both pointers are borrowed: the node owns the behaviour and the tree owns the node. Nothing
  // built may be destroyed between Build and Finish.
  Behaviour* behaviour;
  Node* node;
  std::string type;
  // A copy, so the parsed document may go away before Finish reads the fields.
  json fields;
  std::string file;
};

// A binding from an "on" block, kept as text until its target can be looked up. The file is stored
// with each one because SetFile changes the builder's current file between screens.
struct PendingHandler {
  Node* node;
  std::string event;
  std::string binding;
  std::string file;
};

// Carries one load from JSON to connected objects. It holds the scene and the result by reference,
// so both must outlive it. Any number of Build calls may be followed by one Finish; the pending
// lists are not cleared, so a second Finish would configure the same behaviours again.
class Builder {
 public:
  Builder(Scene& scene, std::string file, LoadResult& result) : scene_(scene), file_(std::move(file)), result_(result) {}

  void Error(const Node* n, const std::string& msg) { ErrorIn(file_, n, msg); }
  void ErrorIn(const std::string& file, const Node* n, const std::string& msg) {
    // The message reads "file: path: text". The scene root has an empty path and shows as
    // "(root)", while a null node shows as "(scene)".
    result_.errors.push_back(file + ": " + (n ? (n->Path().empty() ? std::string("(root)") : n->Path()) : std::string("(scene)")) +
                             ": " + msg);
  }
  // The file the objects built from now on come from.
  void SetFile(std::string file) { file_ = std::move(file); }

  // `before`: a child of parent to put the new object in front of (null: last).
  Node* Build(const json& j, Node* parent, const Node* before = nullptr);
  // With a scopeRoot, names are looked up inside that subtree before the rest of the scene. Null
  // means the whole scene from the start.
  void Finish(Node* scopeRoot);

 private:
  static bool ReadColor(const json& j, Color& c);
  void ReadText(const json& j, Node& n);
  void ReadImage(const json& j, Node& n);
  void AddBehaviourEntry(const json& j, Node& n);
  void AddVariants(const json& j, Node& n, const BehaviourRegistry::VariantTaker& variants);

  Scene& scene_;
  std::string file_;
  LoadResult& result_;
  std::vector<PendingBehaviour> behaviours_;
  std::vector<PendingHandler> handlers_;
  friend class JsonFields;
};

// Accepts [r, g, b], [r, g, b, a], "#rrggbb" or "#rrggbbaa". Alpha is 1 when left out. On false, c
// keeps its earlier value, so a bad colour leaves the default in place.
bool Builder::ReadColor(const json& j, Color& c) {
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    // All elements are checked before the first is read, so a wrong one gives false and not an
    // exception from get.
    for (const auto& v : j)
      if (!v.is_number()) return false;
    c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.f};
    return true;
  }
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    // Two hex digits starting at i, scaled to 0..1. "#ff8000" gives 255/255 = 1, 128/255 = about
    // 0.502 and 0, with alpha 1.
    auto hex = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.f; };
    // stoi throws when a pair does not start with a number. That has to become false here, since
    // only JSON exceptions are caught in Build.
    try {
      c = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.f};
    } catch (...) {
      return false;
    }
    return true;
  }
  return false;
}

// Reads two or three numbers into any type with x and y. A third number is stored only if the type
// has a z and is otherwise ignored. With two numbers an existing z is kept, so a "scale" of [2, 3]
// leaves the depth scale alone.
template <class T>
bool ReadVec(const json& j, T& out) {
  if (!j.is_array() || j.size() < 2 || j.size() > 3) return false;
  for (const auto& v : j)
    if (!v.is_number()) return false;
  out.x = j[0].get<float>();
  out.y = j[1].get<float>();
  // The test is made at compile time, so the line that writes z is not compiled for a type without
  // one.
  if constexpr (requires { out.z; }) {
    if (j.size() == 3) out.z = j[2].get<float>();
  }
  return true;
}

void Builder::ReadText(const json& j, Node& n) {
  static const std::set<std::string> own{"text", "size", "minSize", "color", "align", "valign", "wrap",
                                         "outline", "outlineColor"};
  const BehaviourRegistry::VariantTaker& variants = scene_.app().registry().textVariants();
  // The game can add keys of its own for localised variants. They count as known here and are
  // handed on by AddVariants at the end.
  auto known = [&](const std::string& k) { return own.count(k) > 0 || variants.fieldOf.count(k) > 0; };
  // The short form sets only the string and leaves the other text settings at their defaults.
  // Variants need the object form.
  if (j.is_string()) {
    n.Text().text = j.get<std::string>();
    return;
  }
  if (!j.is_object()) return Error(&n, "\"text\" must be a string or an object");
  TextPart& t = n.Text();
  for (auto& [k, v] : j.items()) {
    if (!known(k)) Error(&n, "unknown text field \"" + k + "\"");
  }
  // A value of the wrong type makes get throw; Build catches it and reports it on this node. The
  // fields read before it stay set.
  if (j.contains("text")) t.text = j["text"].get<std::string>();
  if (j.contains("size")) t.fontSize = j["size"].get<int>();
  if (j.contains("minSize")) t.minFontSize = j["minSize"].get<int>();
  if (j.contains("color") && !ReadColor(j["color"], t.color)) Error(&n, "bad text colour");
  if (j.contains("outlineColor") && !ReadColor(j["outlineColor"], t.outlineColor)) Error(&n, "bad outline colour");
  if (j.contains("outline")) t.outline = j["outline"].get<int>();
  if (j.contains("wrap")) t.wrap = j["wrap"].get<bool>();
  if (j.contains("align")) {
    const std::string a = j["align"].get<std::string>();
    if (a == "left") t.align = HAlign::Left;
    else if (a == "center") t.align = HAlign::Center;
    else if (a == "right") t.align = HAlign::Right;
    else Error(&n, "bad align \"" + a + "\"");
  }
  if (j.contains("valign")) {
    const std::string a = j["valign"].get<std::string>();
    if (a == "top") t.valign = VAlign::Top;
    else if (a == "middle") t.valign = VAlign::Middle;
    else if (a == "bottom") t.valign = VAlign::Bottom;
    else Error(&n, "bad valign \"" + a + "\"");
  }
  // The variants become a behaviour entry of their own, so they are configured and checked for
  // unknown fields in Finish like a listed behaviour.
  AddVariants(j, n, variants);
}

void Builder::ReadImage(const json& j, Node& n) {
  static const std::set<std::string> own{"path", "color", "fill", "preserveAspect"};
  const BehaviourRegistry::VariantTaker& variants = scene_.app().registry().imageVariants();
  // As with text, a plain string is the short form: it gives the path and nothing else.
  if (j.is_string()) {
    n.Image().path = j.get<std::string>();
    return;
  }
  if (!j.is_object()) return Error(&n, "\"image\" must be a string or an object");
  ImagePart& im = n.Image();
  for (auto& [k, v] : j.items())
    if (!own.count(k) && !variants.fieldOf.count(k)) Error(&n, "unknown image field \"" + k + "\"");
  if (j.contains("path")) im.path = j["path"].get<std::string>();
  if (j.contains("color") && !ReadColor(j["color"], im.color)) Error(&n, "bad image colour");
  if (j.contains("fill")) im.fillAmount = j["fill"].get<float>();
  if (j.contains("preserveAspect")) im.preserveAspect = j["preserveAspect"].get<bool>();
  AddVariants(j, n, variants);
}

// Localised variants go to the behaviour the game names for them.
void Builder::AddVariants(const json& j, Node& n, const BehaviourRegistry::VariantTaker& variants) {
  // Renames each variant key present in the JSON to the field name the behaviour expects. If
  // fieldOf maps "a" to "b", then "a": 1 ends up as the field "b": 1.
  json fields = json::object();
  for (const auto& [key, field] : variants.fieldOf)
    if (j.contains(key)) fields[field] = j[key];
  // Without any variant key no behaviour is added, so plain texts and images carry no extra one.
  if (!fields.empty()) AddBehaviourEntry(json{{"type", variants.type}, {"fields", fields}}, n);
}

// An entry is either a bare type name or an object with "type" and optional "fields". The
// behaviour is attached at once, but its fields wait in behaviours_ for Finish, when every object
// they may name exists.
void Builder::AddBehaviourEntry(const json& j, Node& n) {
  std::string type;
  json fields = json::object();
  if (j.is_string()) {
    type = j.get<std::string>();
  } else if (j.is_object() && j.contains("type") && j["type"].is_string()) {
    type = j["type"].get<std::string>();
    if (j.contains("fields")) fields = j["fields"];
    for (auto& [k, v] : j.items())
      if (k != "type" && k != "fields") Error(&n, "unknown key \"" + k + "\" in behaviour " + type);
  } else {
    return Error(&n, "a behaviour entry needs a \"type\"");
  }
  auto b = scene_.app().registry().Create(type);
  if (!b) return Error(&n, "unknown behaviour \"" + type + "\"");
  // AddBehaviour takes ownership, so the raw pointer is what the pending entry keeps.
  Behaviour* raw = n.AddBehaviour(std::move(b));
  behaviours_.push_back({raw, &n, type, fields, file_});
}

// Adds one object and, by recursion, its children. It returns null only when the entry is no
// object or has no string "name"; any other mistake is reported and the node is still returned.
// The parent must not be null, and `before` applies to this object alone, as children are appended
// in list order.
Node* Builder::Build(const json& j, Node* parent, const Node* before) {
  static const std::set<std::string> known{"name", "active", "pos", "size", "anchor", "pivot", "scale", "stretch",
                                           "clip", "onTop", "holdBelow", "raycast", "image", "text", "button",
                                           "toggle", "slider", "dropdown", "input", "scroll", "animator",
                                           "behaviours", "on", "children", "comment"};
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) {
    // There is no node to blame yet, so the error goes to the parent.
    Error(parent, "an object needs a \"name\"");
    return nullptr;
  }
  // The node joins the tree before its keys are read, so errors about it show its full path.
  Node* n = parent->InsertChild(std::make_unique<Node>(j["name"].get<std::string>()), before);
  // A bad value ends the reading of this object only, and the keys handled further down are
  // skipped. Each child has its own try in its own Build call, so one bad child does not stop its
  // siblings.
  try {
    for (auto& [k, v] : j.items())
      if (!known.count(k)) Error(n, "unknown key \"" + k + "\"");
    if (j.contains("active")) n->SetActive(j["active"].get<bool>());
    if (j.contains("pos") && !ReadVec(j["pos"], n->position)) Error(n, "bad \"pos\"");
    if (j.contains("size") && !ReadVec(j["size"], n->size)) Error(n, "bad \"size\"");
    if (j.contains("anchor") && !ReadVec(j["anchor"], n->anchor)) Error(n, "bad \"anchor\"");
    if (j.contains("pivot") && !ReadVec(j["pivot"], n->pivot)) Error(n, "bad \"pivot\"");
    if (j.contains("scale")) {
      if (j["scale"].is_number()) {
        const float s = j["scale"].get<float>();
        // A single number scales both screen axes and keeps depth at 1: 1.5 gives {1.5, 1.5, 1}.
        n->scale = {s, s, 1};
      } else if (!ReadVec(j["scale"], n->scale)) {
        Error(n, "bad \"scale\"");
      }
    }
    if (j.contains("stretch")) n->stretch = j["stretch"].get<bool>();
    if (j.contains("clip")) n->clipChildren = j["clip"].get<bool>();
    if (j.contains("onTop")) n->drawOnTop = j["onTop"].get<bool>();
    if (j.contains("holdBelow")) n->holdsBelow = j["holdBelow"].get<bool>();
    if (j.contains("raycast")) n->raycastTarget = j["raycast"].get<bool>();
    if (j.contains("image")) ReadImage(j["image"], *n);
    if (j.contains("text")) ReadText(j["text"], *n);
    if (j.contains("button")) {
      // Any value under "button", even true, makes the part. It must exist before the lines below
      // write through n->button.
      n->Button();
      if (j["button"].is_object() && j["button"].contains("interactable"))
        n->button->interactable = j["button"]["interactable"].get<bool>();
      if (j["button"].is_object() && j["button"].contains("disabledPicture"))
        n->button->disabledPicture = j["button"]["disabledPicture"].get<std::string>();
    }
    if (j.contains("toggle")) {
      n->toggle = std::make_unique<TogglePart>();
      const json& t = j["toggle"];
      // A toggle given as something other than an object still gets a part, with default settings.
      if (t.is_object()) {
        if (t.contains("on")) n->toggle->isOn = t["on"].get<bool>();
        if (t.contains("onPicture")) n->toggle->onPicture = t["onPicture"].get<std::string>();
        if (t.contains("offPicture")) n->toggle->offPicture = t["offPicture"].get<std::string>();
      }
    }
    if (j.contains("slider")) {
      n->slider = std::make_unique<SliderPart>();
      const json& s = j["slider"];
      // contains is false on anything but an object, so "slider": true leaves the defaults.
      if (s.contains("min")) n->slider->minValue = s["min"].get<float>();
      if (s.contains("max")) n->slider->maxValue = s["max"].get<float>();
      if (s.contains("value")) n->slider->value = s["value"].get<float>();
    }
    if (j.contains("dropdown")) {
      n->dropdown = std::make_unique<DropdownPart>();
      const json& d = j["dropdown"];
      if (d.contains("options")) n->dropdown->options = d["options"].get<std::vector<std::string>>();
      if (d.contains("value")) n->dropdown->value = d["value"].get<int>();
    }
    if (j.contains("input")) {
      n->input = std::make_unique<InputPart>();
      const json& in = j["input"];
      if (in.contains("placeholder")) n->input->placeholder = in["placeholder"].get<std::string>();
      if (in.contains("password")) n->input->password = in["password"].get<bool>();
      if (in.contains("purpose")) {
        const std::string purpose = in["purpose"].get<std::string>();
        if (purpose == "email") n->input->purpose = InputPart::Purpose::Email;
        else if (purpose == "newPassword") n->input->purpose = InputPart::Purpose::NewPassword;
        else if (purpose != "text") Error(n, "unknown input purpose \"" + purpose + "\"");
      }
      if (in.contains("maxLength")) n->input->maxLength = in["maxLength"].get<int>();
      if (in.contains("text")) n->input->text = in["text"].get<std::string>();
    }
    if (j.contains("animator")) {
      const std::string a = j["animator"].get<std::string>();
      auto c = scene_.app().FindAnimController(a);
      if (!c) Error(n, "unknown animation controller \"" + a + "\"");
      n->SetAnimator(std::make_unique<AnimatorPart>(c));
    }
    if (j.contains("behaviours")) {
      for (const auto& b : j["behaviours"]) AddBehaviourEntry(b, *n);
    }
    if (j.contains("on")) {
      // Only noted here: the target may not be built yet. The keys of a JSON object are unique, so
      // an object has one binding for each event.
      for (auto& [event, binding] : j["on"].items()) handlers_.push_back({n, event, binding.get<std::string>(), file_});
    }
    if (j.contains("children")) {
      for (const auto& c : j["children"]) Build(c, n);
    }
    // Read after "children" because the content is looked up among the direct children, which must
    // exist by then. Without a "content" key the child is expected to be called "Content".
    if (j.contains("scroll")) {
      n->scroll = std::make_unique<ScrollPart>();
      const std::string content = j["scroll"].value("content", "Content");
      n->scroll->content = n->Child(content);
      if (!n->scroll->content) Error(n, "scroll content \"" + content + "\" is not a child");
      // A scroll area always clips what lies outside it, whatever "clip" said above.
      n->clipChildren = true;
    }
  } catch (const json::exception& e) {
    Error(n, std::string("bad value: ") + e.what());
  }
  return n;
}

// The view of one behaviour's JSON fields that is passed to its Configure. Each getter records the
// name it was asked for, and CheckUnused then reports what nobody asked for. An absent optional
// field leaves the output as it was, so the behaviour's own defaults stand.
class JsonFields : public Fields {
 public:
  JsonFields(Builder& b, const PendingBehaviour& p, Node* scopeRoot) : b_(b), p_(p), scopeRoot_(scopeRoot) {}

  void Ref(const char* name, Node*& out, bool required) override {
    // Recorded before the presence check and the type check, so a field with a bad value is
    // reported once and not also as unknown.
    used_.insert(name);
    if (!p_.fields.contains(name)) {
      if (required) Missing(name);
      return;
    }
    const json& v = p_.fields[name];
    if (!v.is_string()) return Err(std::string("field ") + name + " must be an object name");
    // When the name cannot be resolved the output becomes null, replacing any earlier value;
    // Resolve has already reported why.
    out = Resolve(v.get<std::string>(), name);
  }
  void RefList(const char* name, std::vector<Node*>& out) override {
    used_.insert(name);
    if (!p_.fields.contains(name)) return;
    for (const auto& v : p_.fields[name]) {
      if (!v.is_string()) return Err(std::string("field ") + name + " must list object names");
      // Names that cannot be resolved are reported and left out, so the list may end up shorter
      // than in the JSON but holds no nulls.
      if (Node* n = Resolve(v.get<std::string>(), name)) out.push_back(n);
    }
  }
  void Tmpl(const char* name, const Template*& out, bool required) override {
    used_.insert(name);
    if (!p_.fields.contains(name)) {
      if (required) Missing(name);
      return;
    }
    if (!p_.fields[name].is_string()) return Err(std::string("field ") + name + " must be a template name");
    const std::string t = p_.fields[name].get<std::string>();
    out = b_.scene_.FindTemplate(t);
    if (!out) Err(std::string("field ") + name + ": no template \"" + t + "\"");
  }
  // Checks the JSON type before converting. Without that, get would quietly turn 1.5 into 1 for an
  // int. An integer is accepted for a float because is_number covers both.
  template <class T>
  void Typed(const char* name, T& out, bool (json::*isType)() const noexcept, const char* what) {
    used_.insert(name);
    if (!p_.fields.contains(name)) return;
    const json& v = p_.fields[name];
    if (!(v.*isType)()) return Err(std::string("field ") + name + " must be " + what);
    out = v.get<T>();
  }
  void Value(const char* name, std::string& out) override { Typed(name, out, &json::is_string, "a text"); }
  void Value(const char* name, int& out) override { Typed(name, out, &json::is_number_integer, "an integer"); }
  void Value(const char* name, float& out) override { Typed(name, out, &json::is_number, "a number"); }
  void Value(const char* name, bool& out) override { Typed(name, out, &json::is_boolean, "true or false"); }
  void Values(const char* name, std::vector<std::string>& out) override {
    used_.insert(name);
    if (!p_.fields.contains(name)) return;
    if (!p_.fields[name].is_array()) return Err(std::string("field ") + name + " must be a list");
    for (const auto& v : p_.fields[name]) {
      if (!v.is_string()) return Err(std::string("field ") + name + " must list texts");
      out.push_back(v.get<std::string>());
    }
  }
  // Unlike Ref, this path comes from the behaviour's code and not from the JSON, so it is not
  // recorded as a used field.
  void Child(const char* path, Node*& out) override { ChildOf(p_.node, path, out); }
  void ChildOf(Node* base, const char* path, Node*& out) override {
    // A null base is skipped without a message, so a lookup that failed earlier does not cause
    // further errors here.
    if (!base) return;
    PathMatch m = b_.scene_.FindPathIn(*base, path, true);
    // Exactly one match is required. None and several are separate errors, and the output is then
    // left unchanged.
    if (m.error.empty() && m.nodes.size() == 1) {
      out = m.nodes[0];
      return;
    }
    const std::string where = base->Path().empty() ? std::string("(root)") : base->Path();
    if (!m.error.empty()) Err(std::string("needs \"") + path + "\" under " + where + ": " + m.error);
    else if (m.nodes.empty()) Err(std::string("needs an object \"") + path + "\" under " + where);
    else Err(std::string("needs one object \"") + path + "\" under " + where + ", found " + std::to_string(m.nodes.size()));
  }
  void Needs(const Template* t, const char* path) override {
    // A null template is passed over. Looking at the definition finds a missing object at load
    // time, before anything is instantiated.
    if (t && !TemplateHas(*t, path)) Err(std::string("template \"") + t->name + "\" has no object \"" + path + "\"");
  }
  void Error(const std::string& message) override { Err(message); }

  // Must run after Configure, since used_ is filled only by the getters called there. It catches
  // misspelt field names.
  void CheckUnused() {
    for (auto& [k, v] : p_.fields.items())
      if (!used_.count(k)) Err("unknown field \"" + k + "\"");
  }

 private:
  Node* Resolve(const std::string& path, const char* field) {
    // Inside a template instance a reference means the instance's own
    // objects first; other instances of the same template must not be seen.
    PathMatch m;
    if (scopeRoot_) m = b_.scene_.FindPathIn(*scopeRoot_, path, true);
    // The whole scene is searched only when the instance has no match at all. Two matches inside
    // the instance are reported as ambiguous and do not fall through to the scene.
    if (!scopeRoot_ || (m.error.empty() && m.nodes.empty())) m = b_.scene_.FindPath(path, true);
    if (!m.error.empty()) {
      Err(std::string("field ") + field + ": " + m.error);
      return nullptr;
    }
    if (m.nodes.empty()) {
      Err(std::string("field ") + field + ": no object \"" + path + "\"");
      return nullptr;
    }
    if (m.nodes.size() > 1) {
      Err(std::string("field ") + field + ": \"" + path + "\" matches " + std::to_string(m.nodes.size()) + " objects");
      return nullptr;
    }
    return m.nodes[0];
  }
  void Missing(const char* name) { Err(std::string("missing field \"") + name + "\""); }
  // Uses the file stored with the entry, as the builder's current file may by now be a later
  // screen.
  void Err(const std::string& m) { b_.ErrorIn(p_.file, p_.node, p_.type + ": " + m); }

  Builder& b_;
  const PendingBehaviour& p_;
  Node* scopeRoot_;
  std::set<std::string> used_;
};

// Configures the behaviours in the order they were added, then connects the event handlers. Errors
// are collected and the remaining entries are still processed.
void Builder::Finish(Node* scopeRoot) {
  for (const auto& p : behaviours_) {
    JsonFields f(*this, p, scopeRoot);
    p.behaviour->Configure(f);
    f.CheckUnused();
  }
  const BehaviourRegistry& reg = scene_.app().registry();
  for (const auto& h : handlers_) {
    // "Type.Method" on the same object, or "Path:Type.Method".
    std::string binding = h.binding;
    Node* target = h.node;
    // "Panel:Shop.Open" splits at the first colon into the path "Panel" and the binding
    // "Shop.Open", then at the first dot into type "Shop" and method "Open". Without a colon the
    // target is the object that holds the "on" block.
    if (auto colon = binding.find(':'); colon != std::string::npos) {
      const std::string path = binding.substr(0, colon);
      binding = binding.substr(colon + 1);
      target = nullptr;
      if (scopeRoot) {
        PathMatch m = scene_.FindPathIn(*scopeRoot, path, true);
        if (m.nodes.size() == 1) target = m.nodes[0];
      }
      if (!target) {
        PathMatch m = scene_.FindPath(path, true);
        if (m.nodes.size() == 1) target = m.nodes[0];
      }
      if (!target) {
        ErrorIn(h.file, h.node, "handler " + h.binding + ": no single object \"" + path + "\"");
        continue;
      }
    }
    const auto dot = binding.find('.');
    if (dot == std::string::npos) {
      ErrorIn(h.file, h.node, "handler \"" + h.binding + "\" must be Type.Method");
      continue;
    }
    const std::string type = binding.substr(0, dot), method = binding.substr(dot + 1);
    const BehaviourRegistry::Handler* fn = reg.FindHandler(type, method);
    if (!fn) {
      ErrorIn(h.file, h.node, "no handler " + type + "." + method);
      continue;
    }
    Behaviour* beh = nullptr;
    // There is no break, so if several behaviours on the target match the type, the last one added
    // gets the calls.
    for (const auto& b : target->behaviours())
      if (reg.Is(type, *b)) beh = b.get();
    if (!beh) {
      ErrorIn(h.file, h.node, "handler " + h.binding + ": object \"" + target->name + "\" has no " + type);
      continue;
    }
    // The target can be another object and may be destroyed while the sender is still shown. The
    // behaviour pointer is used only as long as the target's token has not expired.
    auto alive = target->AliveToken();
    // The handler is copied into the closure, and each event below wraps the same closure in the
    // signature its part expects.
    auto call = [alive, beh, fn = *fn](const HandlerArg& a) {
      if (!alive.expired()) fn(*beh, a);
    };
    Node& n = *h.node;
    if (h.event == "click") {
      n.Button().onClick = [call] { call({}); };
    } else if (h.event == "valueChanged") {
      // The first part present in this order gets the handler, and the value travels in the
      // HandlerArg member for its type: b, f, i or s. The parts were all made in Build, so the
      // order of keys in the JSON does not matter.
      if (n.toggle) n.toggle->onValueChanged = [call](bool v) { HandlerArg a; a.b = v; call(a); };
      else if (n.slider) n.slider->onValueChanged = [call](float v) { HandlerArg a; a.f = v; call(a); };
      else if (n.dropdown) n.dropdown->onValueChanged = [call](int v) { HandlerArg a; a.i = v; call(a); };
      else if (n.input) n.input->onValueChanged = [call](const std::string& v) { HandlerArg a; a.s = v; call(a); };
      else ErrorIn(h.file, &n, "valueChanged needs a toggle, slider, dropdown or input");
    } else if (h.event == "endEdit") {
      if (n.input) n.input->onEndEdit = [call](const std::string& v) { HandlerArg a; a.s = v; call(a); };
      else ErrorIn(h.file, &n, "endEdit needs an input");
    } else if (h.event == "pointerDown") {
      n.onPointerDown = [call] { call({}); };
    } else if (h.event == "pointerEnter") {
      n.onPointerEnter = [call] { call({}); };
    } else {
      ErrorIn(h.file, &n, "unknown event \"" + h.event + "\"");
    }
  }
}

// Stores each entry of "templates" in the scene. A document without that key is not an error.
// AddTemplate replaces an entry of the same name, so the one read last wins.
void ReadTemplates(Scene& scene, const json& doc, const std::string& file, LoadResult& r) {
  if (!doc.contains("templates")) return;
  if (!doc["templates"].is_object()) {
    r.errors.push_back(file + ": \"templates\" must be an object");
    return;
  }
  for (auto& [name, def] : doc["templates"].items()) {
    auto t = std::make_shared<Template>();
    t->name = name;
    t->file = file;
    t->def = def;
    // The root must carry the template's own name. A mismatch is reported, but the template is
    // still added, so later references to it do not raise errors too.
    if (!def.is_object() || !def.contains("name") || def["name"] != name)
      r.errors.push_back(file + ": template " + name + ": its root object must be named \"" + name + "\"");
    scene.AddTemplate(t);
  }
}

// "scenes/" of "scenes/GameScene.json": where the files a scene lists are.
std::string FolderOf(const std::string& file) {
  // The slash is kept so that names can be appended directly. A path without a slash gives an
  // empty folder.
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// A file a scene lists, parsed; a missing or broken one is reported.
std::optional<json> ReadListed(const FileReader& read, const std::string& scene, const std::string& path,
                               const std::string& what, LoadResult& r) {
  // An empty reader counts as one that finds no file, so a scene that lists files then gets an
  // error for each.
  const std::optional<std::string_view> text = read ? read(path) : std::nullopt;
  if (!text) {
    r.errors.push_back(scene + ": " + what + ": no file " + path);
    return std::nullopt;
  }
  // Recorded before parsing, so a file that exists but is broken is listed as well.
  r.files.push_back(path);
  // The last argument turns exceptions off: bad input gives a discarded value, which is tested
  // next.
  json doc = json::parse(*text, nullptr, false);
  if (doc.is_discarded()) {
    r.errors.push_back(path + ": not valid JSON");
    return std::nullopt;
  }
  return doc;
}

// The names a scene lists under `key`, or nothing (reported) when it is not a list of names.
std::vector<std::string> ListedNames(const json& doc, const char* key, const std::string& file, LoadResult& r) {
  std::vector<std::string> out;
  if (!doc.contains(key)) return out;
  const json& list = doc[key];
  bool names = list.is_array();
  // is_string must come first in the chain, because get_ref throws on any other type. One bad
  // entry rejects the entire list.
  if (names)
    for (const json& e : list) names = names && e.is_string() && !e.get_ref<const std::string&>().empty();
  if (!names) {
    r.errors.push_back(file + ": \"" + key + "\" must be a list of file names");
    return out;
  }
  for (const json& e : list) {
    std::string name = e.get<std::string>();
    // A repeated name is reported and dropped, so the same screen is not built twice.
    if (std::find(out.begin(), out.end(), name) != out.end()) r.errors.push_back(file + ": lists " + name + " twice");
    else out.push_back(std::move(name));
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- scene side

void Scene::AddTemplate(std::shared_ptr<const Template> t) { templates_[t->name] = std::move(t); }

const Template* Scene::FindTemplate(std::string_view name) const {
  auto it = templates_.find(name);
  // Null for an unknown name. The scene keeps ownership, and a later AddTemplate with the same
  // name replaces the entry.
  return it == templates_.end() ? nullptr : it->second.get();
}

Node* Scene::Instantiate(const Template& t, Node* parent) { return Instantiate(t, parent, nullptr); }

Node* Scene::Instantiate(const Template& t, Node* parent, const Node* before) {
  // Declared before the builder, which keeps a reference to it.
  LoadResult r;
  Builder b(*this, t.file, r);
  // A null parent means the scene root. Template errors name the template's own file.
  Node* n = b.Build(t.def, parent ? parent : root_.get(), before);
  // Passing n as the scope makes references resolve within the new instance first. The objects are
  // configured when this returns; errors are logged and do not stop the node from being returned.
  if (n) b.Finish(n);
  for (const auto& e : r.errors) app_.Log(LogLevel::Error, "template " + t.name + ": " + e);
  return n;
}

// Reads only the templates of a document, builds no objects and ignores its other keys.
LoadResult LoadTemplatesFromJson(Scene& scene, std::string_view jsonText, const std::string& file) {
  LoadResult r;
  r.files.push_back(file);
  json doc = json::parse(jsonText, nullptr, false);
  if (doc.is_discarded()) r.errors.push_back(file + ": not valid JSON");
  else ReadTemplates(scene, doc, file, r);
  return r;
}

// Loads the templates, then builds all objects, then finishes them together. It returns early when
// the document itself is unusable; templates read by then stay in the scene.
LoadResult LoadSceneFromJson(Scene& scene, std::string_view jsonText, const std::string& file, const FileReader& read) {
  LoadResult r;
  r.files.push_back(file);
  json doc = json::parse(jsonText, nullptr, false);
  if (doc.is_discarded()) {
    r.errors.push_back(file + ": not valid JSON");
    return r;
  }
  if (!doc.is_object()) {
    r.errors.push_back(file + ": a scene must be an object");
    return r;
  }
  static const std::set<std::string> known{"name", "comment", "templateFiles", "templates", "screens", "objects"};
  for (auto& [k, v] : doc.items())
    if (!known.count(k)) r.errors.push_back(file + ": unknown key \"" + k + "\"");
  const std::string folder = FolderOf(file);
  // Template files come first and the scene's own templates after them, so a scene can replace a
  // shared template by using its name. All must be in place before Finish, where fields look them
  // up.
  for (const std::string& name : ListedNames(doc, "templateFiles", file, r))
    if (auto t = ReadListed(read, file, folder + name, "template file " + name, r)) ReadTemplates(scene, *t, folder + name, r);
  ReadTemplates(scene, doc, file, r);
  const bool listed = doc.contains("screens"), inlined = doc.contains("objects");
  // Equal means both keys or neither, and exactly one is allowed.
  if (listed == inlined) {
    r.errors.push_back(file + ": a scene needs a \"screens\" or an \"objects\" list");
    return r;
  }
  if (inlined && !doc["objects"].is_array()) {
    r.errors.push_back(file + ": \"objects\" must be a list");
    return r;
  }
  // One builder serves all the objects, so a reference in one screen can name an object in
  // another.
  Builder b(scene, file, r);
  if (inlined)
    for (const auto& o : doc["objects"]) b.Build(o, &scene.root());
  // Gives an empty list for a scene with inline objects, since "screens" is then absent.
  for (const std::string& entry : ListedNames(doc, "screens", file, r)) {
    // "tutorial/CanvasGame" is the file screens/tutorial/CanvasGame.json, whose object is "CanvasGame".
    const std::string path = folder + "screens/" + entry + ".json";
    std::optional<json> screen = ReadListed(read, file, path, "screen " + entry, r);
    if (!screen) continue;
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, so "Menu" is taken whole.
    const std::string name = entry.substr(entry.rfind('/') + 1);
    // The null default makes a missing name compare unequal, and asking for a json value means a
    // name that is no string does not throw.
    if (!screen->is_object() || screen->value("name", json()) != name) {
      r.errors.push_back(path + ": its object must be named \"" + name + "\"");
      continue;
    }
    // Set before Build so that errors, and the pending entries made there, carry the screen's
    // path.
    b.SetFile(path);
    b.Build(*screen, &scene.root());
  }
  b.Finish(nullptr);
  return r;
}

namespace {

// Looks at direct children only and returns the first with that name.
const json* ChildNamed(const json& def, std::string_view name) {
  if (!def.contains("children")) return nullptr;
  for (const json& c : def["children"])
    if (c.is_object() && c.value("name", "") == name) return &c;
  return nullptr;
}

// Follows the names from index `from` down, one level for each. When none are left the chain
// holds, which is how a path of a single name matches an object by itself.
bool HasChain(const json& def, const std::vector<std::string_view>& segs, size_t from) {
  const json* cur = &def;
  for (size_t i = from; i < segs.size(); ++i) {
    cur = ChildNamed(*cur, segs[i]);
    if (!cur) return false;
  }
  return true;
}

// Tries the path from this object and then from everything below it, so the first name may stand
// anywhere in the template. segs must not be empty.
bool HasPath(const json& def, const std::vector<std::string_view>& segs) {
  if (def.is_object() && def.value("name", "") == segs[0] && HasChain(def, segs, 1)) return true;
  if (def.is_object() && def.contains("children"))
    for (const json& c : def["children"])
      if (HasPath(c, segs)) return true;
  return false;
}

}  // namespace

// Tests the JSON without building nodes. Each name after the first must be a direct child of the
// one before, and names are compared as plain text.
bool TemplateHas(const Template& t, std::string_view path) {
  std::vector<std::string_view> segs;
  // "Row/Icon" gives "Row" from start 0, then "Icon" from start 4. The <= lets an empty path yield
  // one empty name, which the check below rejects. The pieces are views into path and are used
  // only during this call.
  for (size_t start = 0; start <= path.size();) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    segs.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (segs.empty() || segs[0].empty()) return false;
  return HasPath(t.def, segs);
}

// Builds and finishes each template once to bring out its errors before a game needs it. The trial
// objects hang under an inactive node that is removed again at the end.
LoadResult CheckTemplates(Scene& scene) {
  LoadResult r;
  static constexpr const char* kScratch = "__template_check__";
  Node* scratch = scene.root().AddChild(kScratch);
  scratch->SetActive(false);
  for (const auto& [name, t] : scene.templates()) {
    // A new builder for each template, so every Finish handles only that template's entries, while
    // all of them add to the same result.
    Builder b(scene, t->file, r);
    Node* n = b.Build(t->def, scratch);
    if (n) b.Finish(n);
  }
  // The errors are plain strings by now and do not refer to the destroyed nodes.
  scene.DestroyImmediate(scratch);
  // Report paths inside the template, not under the scratch parent: the
  // object's own path and any path a message names.
  const std::string prefix = std::string(kScratch) + "/";
  for (auto& e : r.errors)
    for (size_t at = e.find(prefix); at != std::string::npos; at = e.find(prefix, at)) e.erase(at, prefix.size());
  return r;
}

}  // namespace orb::engine
