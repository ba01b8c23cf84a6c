#pragma once
// The play scene with the gacha dialog: a saved game on a store that keeps a
// copy of itself at every flush (to see what a crash right after it would
// leave on disk), network time at the first minute of 1 January 2024 in
// Tokyo, and ways to make the next draw give a chosen character.
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "characters/gacha_dialog.h"
#include "characters/gacha_draw.h"
#include "data/chara.h"
#include "engine/audio.h"
#include "support/game_fixture.h"

namespace orb::testing {

class RecordingPrefs : public platform::MemoryPrefs {
 public:
  using Snapshot = std::map<std::string, platform::PrefValue>;
  bool Flush() override {
    flushed.push_back(values_);
    return MemoryPrefs::Flush();
  }
  // The value of `key` as the flush `i` left it on disk, as text ("" when absent).
  static std::string At(const Snapshot& s, const std::string& key) {
    auto it = s.find(key);
    return it == s.end() ? "" : platform::PrefValueToText(it->second);
  }
  Snapshot values() const { return values_; }
  std::vector<Snapshot> flushed;
};

class GachaScene : public ::testing::Test {
 protected:
  // 2024-01-01 00:00 in Tokyo (UTC+9).
  static constexpr double kNewYear = 1704034800;
  static constexpr const char* kToday = "20240101";
  static constexpr const char* kYesterday = "20231231";

  GachaScene() {
    Services(*g.app).prefs = &store;
    store.setMisuseReporter([this](const std::string& s) { g.logLines.push_back(s); });
  }

  void SeedGame(int64_t score, int tickets = 0) {
    store.SetInt("FIRST_PLAY", 1);
    store.SetString("SCORE", std::to_string(score));
    store.SetInt("LEVEL_VELKA", 1);
    store.SetInt("FCLT_TORO", 1);
    store.SetString("main_chara", "VELKA");
    if (tickets) store.SetInt("TICKET_CNT", tickets);
  }
  // Starts the play scene and waits for the network's date.
  void StartGame(bool withTime = true) {
    if (withTime) g.SetNetworkTime(kNewYear);
    else g.FailNetwork();
    g.Start();
    g.Frames(3);
    if (withTime) {
      ASSERT_EQ(g.gm().GetLocalDate().value_or("-"), kToday);
    }
    store.flushed.clear();
  }
  void Open() {
    g.Press("ButtonGacha");
    g.Frames(1);
  }
  void Close() {
    g.Press("CanvasDialogGacha/ButtonNo");
    g.Frames(1);
  }
  bool Enabled(const std::string& path) {
    engine::Node* b = g.Find(path);
    return b && b->button && b->button->interactable;
  }
  bool BuyEnabled() { return Enabled("CanvasDialogGacha/ButtonTicket"); }
  std::string Desc() { return g.Text("CanvasDialogGacha/TextTicketDesc"); }
  std::string Held() { return g.Text("CanvasDialogGacha/TextTicket"); }
  DialogGacha& One() { return *g.app->scene()->FindPath("CanvasDialogGacha/ButtonYes", true).nodes.at(0)->Get<DialogGacha>(); }
  DialogGacha& Ten() {
    return *g.app->scene()->FindPath("CanvasDialogGacha/ButtonYes10", true).nodes.at(0)->Get<DialogGacha>();
  }
  // Presentation objects of one kind now under the dialog (not counting those going this frame).
  int Count(const std::string& name) {
    engine::Node* d = g.app->scene()->Find("CanvasDialogGacha");
    int n = 0;
    for (const auto& c : d->children()) n += c->name == name && !c->destroyed() && c->activeSelf();
    return n;
  }
  engine::Node* Shown(const std::string& name) {
    engine::Node* d = g.app->scene()->Find("CanvasDialogGacha");
    engine::Node* last = nullptr;
    for (const auto& c : d->children())
      if (c->name == name && !c->destroyed() && c->activeSelf()) last = c.get();
    return last;
  }
  std::string ShownText(const std::string& name, const std::string& part) {
    engine::Node* n = Shown(name);
    engine::Node* t = n ? n->FindDescendant(part) : nullptr;
    return t && t->text ? t->text->text : "<none>";
  }
  int Sounds(const std::string& clip) {
    int n = 0;
    for (const auto& e : g.app->audio().history())
      n += e.kind == engine::AudioEvent::OneShot && e.source == "Gacha" && e.clip == clip;
    return n;
  }

  static int Row(const std::string& key) { return MainCharaRow(key); }
  // Seeds the game's random source so that its next draw (one or ten,
  // `bonus` 7 or 8) starts with what `wanted` accepts of a generator in the
  // same state. Call it right before the press: orbs draw from the source too.
  void SeedSoThat(const std::function<bool(std::mt19937_64&)>& wanted) {
    for (uint64_t seed = 1; seed < 100000; ++seed) {
      std::mt19937_64 probe(seed);
      if (wanted(probe)) {
        g.app->Seed(seed);
        return;
      }
    }
    FAIL() << "no seed gives the wanted draw";
  }
  // The next one-draw gives roster row `row` (main character `mainRow`).
  void SeedOneDraw(int row, int mainRow = 0) {
    const int rows = static_cast<int>(CmnChara::tableChara().rowCount());
    SeedSoThat([&](std::mt19937_64& r) { return ChooseGachaRow(r, rows, kOneDrawBonus, mainRow) == row; });
  }

  GameFixture g;
  RecordingPrefs store;
};

}  // namespace orb::testing
