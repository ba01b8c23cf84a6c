#pragma once
// Scenes and templates as data. A scene is a list of screen files (or, in a
// small scene, its objects inline); a screen file holds one object at the top
// of the scene with its name, layout, text, picture, control and the
// behaviours attached to it, and everything below it. Behaviours are created
// by name from the registry and read their fields (references to other
// objects by name or path, texts, numbers) through Fields. Every name and
// reference is checked once the whole scene is built, across its files; a
// broken one is reported with its file and object path.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orb::engine {

class Behaviour;
class Node;
class Scene;
struct Template;

struct HandlerArg {
  float f = 0;
  bool b = false;
  int i = 0;
  std::string s;
};

class BehaviourRegistry;

// Where a type's handlers are bound. A behaviour names its own in a static
// `Handlers(TypeRegistration<T>& on)` (`on.On("OnClick", &T::OnClick)`), so
// its registration is `r.Register<T>("T")` and nothing more; handlers can
// also be chained on what Register returns.
template <class T>
class TypeRegistration {
 public:
  TypeRegistration(BehaviourRegistry& r, std::string type) : r_(r), type_(std::move(type)) {}
  template <class Fn>
  TypeRegistration& On(const std::string& method, Fn fn);

 private:
  BehaviourRegistry& r_;
  std::string type_;
};

class BehaviourRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Behaviour>()>;
  using Handler = std::function<void(Behaviour&, const HandlerArg&)>;
  using IsA = std::function<bool(const Behaviour&)>;

  template <class T>
  TypeRegistration<T> Register(const std::string& type) {
    constexpr bool updates = !std::is_same_v<decltype(&T::Update), void (Behaviour::*)()> ||
                             !std::is_same_v<decltype(&T::FixedUpdate), void (Behaviour::*)()>;
    constexpr bool saysWhen = !std::is_same_v<decltype(&T::NextWake), double (Behaviour::*)(double) const>;
    static_assert(!updates || saysWhen, "a behaviour with an Update or FixedUpdate says when it next works (NextWake)");
    Add(type, [] { return std::make_unique<T>(); }, [](const Behaviour& b) { return dynamic_cast<const T*>(&b) != nullptr; });
    TypeRegistration<T> handlers(*this, type);
    if constexpr (requires { T::Handlers(handlers); }) T::Handlers(handlers);
    return handlers;
  }
  template <class T>
  void On(const std::string& type, const std::string& method, void (T::*fn)()) {
    AddHandler(type, method, [fn](Behaviour& b, const HandlerArg&) { (static_cast<T&>(b).*fn)(); });
  }
  template <class T>
  void On(const std::string& type, const std::string& method, void (T::*fn)(float)) {
    AddHandler(type, method, [fn](Behaviour& b, const HandlerArg& a) { (static_cast<T&>(b).*fn)(a.f); });
  }
  template <class T>
  void On(const std::string& type, const std::string& method, void (T::*fn)(bool)) {
    AddHandler(type, method, [fn](Behaviour& b, const HandlerArg& a) { (static_cast<T&>(b).*fn)(a.b); });
  }
  template <class T>
  void On(const std::string& type, const std::string& method, void (T::*fn)(int)) {
    AddHandler(type, method, [fn](Behaviour& b, const HandlerArg& a) { (static_cast<T&>(b).*fn)(a.i); });
  }
  template <class T>
  void On(const std::string& type, const std::string& method, void (T::*fn)(const std::string&)) {
    AddHandler(type, method, [fn](Behaviour& b, const HandlerArg& a) { (static_cast<T&>(b).*fn)(a.s); });
  }

  // The behaviour that takes a label's (or picture's) localized variants,
  // and the field each variant key of the scene file goes to
  // ({"en", "englishText"} ...). Keys not listed are errors in the file.
  struct VariantTaker {
    std::string type;
    std::map<std::string, std::string> fieldOf;
  };
  void SetTextVariants(VariantTaker t) { textVariants_ = std::move(t); }
  void SetImageVariants(VariantTaker t) { imageVariants_ = std::move(t); }
  const VariantTaker& textVariants() const { return textVariants_; }
  const VariantTaker& imageVariants() const { return imageVariants_; }

  void Add(const std::string& type, Factory f, IsA isA);
  void AddHandler(const std::string& type, const std::string& method, Handler h);
  bool Has(std::string_view type) const;
  std::unique_ptr<Behaviour> Create(std::string_view type) const;
  const Handler* FindHandler(std::string_view type, std::string_view method) const;
  bool Is(std::string_view type, const Behaviour& b) const;

 private:
  struct Entry {
    Factory factory;
    IsA isA;
    std::map<std::string, Handler, std::less<>> handlers;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  VariantTaker textVariants_, imageVariants_;
};

template <class T>
template <class Fn>
TypeRegistration<T>& TypeRegistration<T>::On(const std::string& method, Fn fn) {
  r_.template On<T>(type_, method, fn);
  return *this;
}

// What a behaviour reads from its scene entry. Each accessor names one field;
// fields the behaviour never asks for are reported as errors, as are
// references that do not resolve.
class Fields {
 public:
  virtual ~Fields() = default;
  virtual void Ref(const char* name, Node*& out, bool required = true) = 0;
  virtual void RefList(const char* name, std::vector<Node*>& out) = 0;
  virtual void Tmpl(const char* name, const Template*& out, bool required = true) = 0;
  virtual void Value(const char* name, std::string& out) = 0;
  virtual void Value(const char* name, int& out) = 0;
  virtual void Value(const char* name, float& out) = 0;
  virtual void Value(const char* name, bool& out) = 0;
  virtual void Values(const char* name, std::vector<std::string>& out) = 0;
  // An object this behaviour relies on, by path below its own object (Child)
  // or below an object it already references (ChildOf; nothing happens when
  // that reference failed, which is reported already). A missing object is
  // reported, so renaming it fails the data check instead of leaving the
  // screen silently blank.
  virtual void Child(const char* path, Node*& out) = 0;
  virtual void ChildOf(Node* base, const char* path, Node*& out) = 0;
  // The template must hold an object at `path`: what the behaviour looks up
  // in each instance it makes. Nothing happens for a null template.
  virtual void Needs(const Template* t, const char* path) = 0;
  // Reports a problem with this behaviour's entry.
  virtual void Error(const std::string& message) = 0;
};

struct LoadResult {
  std::vector<std::string> errors;  // "file: object: message"
  std::vector<std::string> files = {};  // every file read, the scene's own first
  bool ok() const { return errors.empty(); }
};

// The text of a file by its name ("scenes/screens/CanvasGame.json"), or
// nothing when there is none.
using FileReader = std::function<std::optional<std::string_view>(const std::string& file)>;

// Builds the scene described by `jsonText` (from `file`) into `scene`:
//   {"name": ..., "templateFiles": ["templates.json"], "screens": ["CanvasGame", "tutorial/CanvasGame"]}
// reads each template file and then each screen, in order, through `read`,
// beside `file` ("scenes/GameScene.json" lists "scenes/templates.json" and
// "scenes/screens/CanvasGame.json"). A screen file is one object named as the
// file is. The screens are drawn in list order, later ones over earlier ones.
// A scene may instead hold "objects" and "templates" itself.
LoadResult LoadSceneFromJson(Scene& scene, std::string_view jsonText, const std::string& file,
                             const FileReader& read = {});
// Reads templates only (a shared template file) into `scene`.
LoadResult LoadTemplatesFromJson(Scene& scene, std::string_view jsonText, const std::string& file);
// Whether the template's description holds an object at `path` (the first
// name anywhere in it, the following ones as direct children).
bool TemplateHas(const Template& t, std::string_view path);
// Instantiates every template once in a scratch parent, to check it.
LoadResult CheckTemplates(Scene& scene);

}  // namespace orb::engine
