/*
 * Handles the gacha buttons: a press checks the ticket count, starts the effects, draws the
 * characters, commits the outcome (the practice one-draw commits nothing) and then reveals the
 * results, directly or through timed routines. Spawned objects are tracked in shown_ and the
 * routines hang on running_, so EndPresentation can drop both at once at whatever point it is
 * called. The last routine of a draw puts up the touch area, and its InvisibleGachaTouch calls
 * back into the DialogGacha on the button that was pressed. BeginPresentation has to come before
 * any Run, and the commit before AfterDraw, which reads the new levels from the model.
 */
#include "characters/gacha_dialog.h"

#include <algorithm>
#include <functional>

#include "ads/interstitial_cadence.h"
#include "characters/chara_list.h"
#include "characters/gacha_tickets.h"
#include "core/encodings.h"
#include "core/game_manager.h"
#include "core/game_model.h"
#include "core/services.h"
#include "data/chara.h"
#include "data/facility.h"
#include "data/lv100.h"
#include "engine/animator.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace orb {

using engine::Node;

namespace {

// Places among the dialog's children: a higher layer draws on top. The
// dialog's own objects (message box, tutorial touch area) stay below them all.
constexpr int kLayerBack = 18;
constexpr int kLayerWhiteOut = 19;
constexpr int kLayerCapsule = 20;
constexpr int kLayerEffect = 21;
// One below the logo and the level line, so both draw over the gold orb when it stands in for the
// ability marker.
constexpr int kLayerGold = 21;
constexpr int kLayerLogo = 22;
constexpr int kLayerLevel = 22;
constexpr int kLayerAbility = 23;
// Shares its number with the ability marker. The touch area is spawned later, and PlaceAtLayer
// puts equal layers in order of placing, so it still ends up above the marker.
constexpr int kLayerScreen = 23;
// Over the touch area, so that it can be pressed.
constexpr int kLayerShare = 24;

constexpr float kEffectLife = 0.8f;
constexpr float kWhiteOutLife = 6;
constexpr float kMixSeconds = 0.01f;
constexpr float kGoldMarkerSize = 100;
const char* const kGoldOrb = "Images/orb_gold";

// A presentation object's layer.
class GachaLayer : public engine::Behaviour {
 public:
  explicit GachaLayer(int l) : layer(l) {}
  // Kept on the node so that siblings placed later can compare themselves with it.
  int layer;
};

// Records the layer on the node, then moves it in front of the first sibling with a higher one.
// With siblings on layers none, 18, 19, 21 and the new node last at index 4, layer 20 finds 21 at
// index 3 and takes that place. Equal layers don't count as higher, so among equals the one placed
// last is drawn on top.
void PlaceAtLayer(Node* n, int layer) {
  Node* parent = n->parent();
  if (!parent) return;
  if (GachaLayer* l = n->Get<GachaLayer>()) l->layer = layer;
  else n->Add<GachaLayer>(layer);
  const auto& sib = parent->children();
  // With no higher layer among the siblings, the node goes to the very end. The node is itself a
  // child here, so the list is not empty and the index is at least 0.
  int at = static_cast<int>(sib.size()) - 1;
  for (int i = 0; i < static_cast<int>(sib.size()); ++i) {
    const Node* s = sib[static_cast<size_t>(i)].get();
    if (s == n) continue;
    // Siblings without a GachaLayer, such as the dialog's own objects, never stop the search.
    const GachaLayer* l = s->Get<GachaLayer>();
    if (l && l->layer > layer) {
      at = i;
      break;
    }
  }
  n->SetSiblingIndex(at);
}

void SetText(Node* n, const std::string& s) {
  if (n) n->Text().text = s;
}

void SetPicture(Node* n, const std::string& path) {
  if (n) n->Image().path = path;
}

void SetInteractable(Node* b, bool on) {
  if (b && b->button) b->button->interactable = on;
}

void Disable(Node* b) { SetInteractable(b, false); }

GachaView* ViewOf(Node* n) { return n ? n->Get<GachaView>() : nullptr; }

// Reads the count from the store itself, where the one-draw asks the model through Tickets(). A
// negative stored value counts as no tickets.
int StoredTickets(const platform::PrefStore& game) {
  return std::max(0, game.GetInt(keys::CmnGachaKeys::KEY_TICKET_CNT, keys::CmnGachaKeys::DEF_TICKET_CNT));
}

}  // namespace

std::string GachaLevelText(int level) { return level == 1 ? "New !" : "Lv." + std::to_string(level); }

// The sign of the table entry picks the wording: 1 or more is a raised maximum, so 2 gives "Max
// +2", while 0 or less is a shortened time in seconds, so -30 is formatted as 30 seconds after
// "Time -". A slot outside 0 to 5 or a character missing from either table falls back to the
// general text. The colour table is consulted only for that check.
std::string GachaAbilityText(const std::string& charaKey, int slot, Language lang) {
  const auto color = CmnChara::mapOrbColor().find(charaKey);
  const auto count = CmnChara::mapOrbCount().find(charaKey);
  if (slot < 0 || slot >= 6 || count == CmnChara::mapOrbCount().end() || color == CmnChara::mapOrbColor().end())
    return MesAbilityUnlocked(lang);
  const int amount = count->second[static_cast<size_t>(slot)];
  if (amount >= 1)
    return SelectText(lang, "Max +", "最大数 +", "上限 +") + std::to_string(amount);
  return SelectText(lang, "Time -", "生産時間 -", "时间 -") + CmnChara::formatTimeFromSeconds(-amount, lang);
}

std::string MesAbilityUnlocked(Language lang) {
  return SelectText(lang, "Ability unlocked!", "能力解放！", "能力解锁！");
}

std::string MesTouchToContinue(Language lang) {
  return SelectText(lang, "Touch to continue", "画面をタッチしてね", "点击屏幕继续");
}

// The cap takes effect once the music level passes 12 dB: -5 gives 3, 0 gives 8, and 15 gives 20
// instead of 23.
float DrawGachaVol(float volBgm) { return std::min(volBgm + 8.f, 20.f); }

// ---------------------------------------------------------------- Shown

DialogGacha::Shown::Shown(Node* n) : node_(n), alive_(n ? n->AliveToken() : std::weak_ptr<bool>()) {}

// The order of the tests matters: once the token has expired, node_ may point at freed memory, so
// it must not be dereferenced before alive_ is checked. The destroyed() test also hides a node
// that is already marked for removal but still exists.
Node* DialogGacha::Shown::get() const {
  if (!node_ || alive_.expired() || node_->destroyed()) return nullptr;
  return node_;
}

// ---------------------------------------------------------------- GachaView

void GachaView::Configure(engine::Fields& f) {
  // One view type serves the capsule, the level line, the marker, the panel and the touch area,
  // and each fills only some of the parts. That is why they are optional here and why SetText and
  // SetPicture skip null.
  f.Ref("picture", picture, false);
  f.Ref("text", text, false);
  f.Ref("name", name, false);
  f.Ref("title", title, false);
  f.Ref("seq", seq, false);
  f.Ref("icon", icon, false);
  f.Ref("badge", badge, false);
  f.RefList("pictures", pictures);
  f.RefList("levels", levels);
}

// ---------------------------------------------------------------- DialogGacha

DialogGacha::DialogGacha() = default;
DialogGacha::~DialogGacha() = default;

void DialogGacha::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasGame", canvasGame);
  // A scene without the character list has nothing to refresh.
  f.Ref("canvasChara", canvasChara, false);
  f.Ref("canvasDialogGacha", canvasDialogGacha);
  f.Ref("toggle", toggle);
  f.Ref("buttonYes", buttonYes);
  f.Ref("buttonYes10", buttonYes10);
  f.Ref("buttonNo", buttonNo);
  f.Ref("textTicket", textTicket);
  f.Ref("textTicketDesc", textTicketDesc);
  f.Ref("buttonLv100", buttonLv100);
  f.Ref("buttonTweet", buttonTweet, false);
  f.Tmpl("effectTemplate", effectTemplate);
  f.Tmpl("whiteOutTemplate", whiteOutTemplate);
  f.Tmpl("backTemplate", backTemplate);
  f.Tmpl("capsuleTemplate", capsuleTemplate);
  f.Tmpl("capsuleFadeTemplate", capsuleFadeTemplate);
  f.Tmpl("logoGetTemplate", logoGetTemplate);
  f.Tmpl("levelDispTemplate", levelDispTemplate);
  f.Tmpl("abilityDispTemplate", abilityDispTemplate);
  f.Tmpl("panel10Template", panel10Template);
  f.Tmpl("screenTemplate", screenTemplate);
  f.Value("jingleGachaSE", jingleGachaSE);
  f.Value("gachaSE", gachaSE);
  f.Value("cymbalsSE", cymbalsSE);
  f.Value("gameSoundShot", gameSoundShot);
  f.Value("optionSoundShot", optionSoundShot);
}

PlayController* DialogGacha::Controller() const { return FindPlayController(gameManager); }

// Prefers the play controller's own sources and falls back to the shared ones by name, one by one,
// so a scene without a controller still gets sound. audioMixer is set here too, and other methods
// take a null audioMixer as the sign that this has not run yet.
void DialogGacha::TakeSources() {
  engine::AudioSystem& audio = app().audio();
  PlayController* c = Controller();
  audioSourceGacha = c && c->SourceGacha() ? c->SourceGacha() : &audio.Source("Gacha", "Gacha");
  audioSourceSE = c && c->SourceSE() ? c->SourceSE() : &audio.Source("SE", "SE");
  audioSourceBGM = c && c->SourceBGM() ? c->SourceBGM() : &audio.Source("BGM", "BGM");
  audioMixer = &audio.mixer;
}

void DialogGacha::Start() {
  TakeSources();
  PlayController* ctl = Controller();
  if (!ctl) {
    Services(app()).log->Error("gacha dialog: no play controller on " +
                               (gameManager ? gameManager->Path() : std::string("-")));
    return;
  }
  GameModel& m = ctl->model();
  const Language lang = app().Shared<LangState>().language;
  if (!m.practice()) {
    // Texts as the opening wrote them; start-up only ever disables.
    const TicketOffer o = CurrentTicketOffer(*ctl);
    SetText(textTicketDesc, TicketPriceText(o.price, lang));
    SetText(textTicket, TicketCountText(o.tickets));
    if (o.tickets <= 0) Disable(buttonYes);
    if (o.tickets <= 9) Disable(buttonYes10);
    // The presentation switch, without storing it again.
    if (toggle && toggle->toggle) {
      const bool fast = m.store().GetInt(ToggleFastGacha::KEY_TOGGLE_FAST_GACHA,
                                         ToggleFastGacha::DEF_TOGGLE_FAST_GACHA) == 1;
      auto saved = std::move(toggle->toggle->onValueChanged);
      // A moved-from handler may still hold something callable, so it is cleared explicitly before
      // SetToggle changes the switch. Otherwise changeToggle could write the preference back
      // during start-up.
      toggle->toggle->onValueChanged = nullptr;
      engine::App::SetToggle(*toggle, fast);
      toggle->toggle->onValueChanged = std::move(saved);
    }
    return;
  }
  // The practice dialog: the first price, no tickets, and no way out until
  // the tutorial opens one.
  SetText(textTicketDesc, TicketPriceText(CmnGacha::ticketPrice[0], lang));
  SetText(textTicket, "0");
  Disable(buttonYes);
  if (buttonNo && buttonNo->button) buttonNo->button->interactable = false;
  // The ten-draw spends stored tickets in every scene; without ten of them
  // its button must not look usable.
  if (StoredTickets(m.store()) <= 9) Disable(buttonYes10);
}

// Stays true while the result waits for the closing touch, because running_ is reset only in
// EndPresentation.
bool DialogGacha::presenting() const { return running_ != nullptr; }

// The switch in the dialog wins over the stored preference, which is read only where the scene has
// no switch.
bool DialogGacha::FastMode() const {
  if (toggle && toggle->toggle) return toggle->toggle->isOn;
  return Services(app()).prefs->GetInt(ToggleFastGacha::KEY_TOGGLE_FAST_GACHA,
                                       ToggleFastGacha::DEF_TOGGLE_FAST_GACHA) == 1;
}

// Ties the routine to running_, so that resetting the pointer in EndPresentation cancels steps
// that are still waiting.
void DialogGacha::Run(engine::Routine r) { scene().StartRoutine(std::move(r), running_); }

// Creates a presentation object under the dialog and registers it for EndPresentation. A life of 0
// means it stays until then; a positive life schedules its removal as well. Returns null when the
// template or the dialog is missing, so callers have to cope with an absent node.
Node* DialogGacha::Spawn(const engine::Template* t, int layer, float life) {
  if (!t || !canvasDialogGacha) return nullptr;
  Node* n = scene().Instantiate(*t, canvasDialogGacha);
  if (!n) return nullptr;
  PlaceAtLayer(n, layer);
  // The first frame already shows the start of its motion.
  if (n->animator()) n->animator()->Advance(*n, 0);
  if (life > 0) scene().Destroy(n, life);
  // Entries whose node has already gone are dropped on each spawn, so the list doesn't keep
  // growing through a ten-draw.
  shown_.erase(std::remove_if(shown_.begin(), shown_.end(), [](const Shown& s) { return !s; }), shown_.end());
  shown_.emplace_back(n);
  return n;
}

void DialogGacha::BeginPresentation() {
  // A press while a presentation runs (the backdrop normally takes it) starts afresh.
  EndPresentation();
  // Each presentation gets a new token, so routines left from an earlier one can't carry on into
  // this one.
  running_ = std::make_shared<bool>(true);
  if (!audioMixer) TakeSources();
  // The level the settings slider shows, whatever a tool stored (NaN, +inf, above 0 dB).
  const float volBgm = ReadVolumeDb(*Services(app()).prefs, Prefs::KEY_VOL_BGM, Prefs::DEF_VOL_BGM);
  audioMixer->SetFloat("GachaVol", DrawGachaVol(volBgm));
  audioSourceGacha->PlayOneShot(jingleGachaSE);
  audioSourceGacha->PlayOneShot(gachaSE);
  Spawn(effectTemplate, kLayerEffect, kEffectLife);
  whiteOut = Shown(Spawn(whiteOutTemplate, kLayerWhiteOut, kWhiteOutLife));
  gachaBack = Shown(Spawn(backTemplate, kLayerBack));
}

// Callable at any time, also with nothing running: it is used before a new presentation, after a
// failed draw, on the closing touch and when the dialog closes.
void DialogGacha::EndPresentation() {
  running_.reset();  // the pending steps end with it
  for (const Shown& s : shown_)
    if (Node* n = s.get()) scene().Destroy(n);
  shown_.clear();
  capsule = logoGet = levelDisp = abilityDisp = Shown();
  for (int i = 0; i < kTenDraws; ++i) capsule10[i] = logoGet10[i] = levelDisp10[i] = abilityDisp10[i] = Shown();
  gachaBack = whiteOut = screen = Shown();
  // The share button belongs to the scene and was not spawned, so it is hidden where the other
  // objects are destroyed.
  if (buttonTweet) buttonTweet->SetActive(false);
}

// Fills the four handles the caller passes in, which lets the one-draw and each place of a
// ten-draw share this code. A negative seq hides the running number; otherwise it is shown counted
// from 1, so seq 4 reads as 5. The marker stays empty if the result has neither an ability nor
// gold.
void DialogGacha::ShowResult(const GachaResult& r, int seq, Shown& cap, Shown& logo, Shown& level, Shown& marker) {
  const Language lang = app().Shared<LangState>().language;
  Node* c = Spawn(capsuleTemplate, kLayerCapsule);
  if (GachaView* v = ViewOf(c)) {
    SetPicture(v->picture, r.picture);
    SetText(v->name, CmnChara::GetLongName(CmnChara::COL_ID, r.key, lang));
    if (v->seq) {
      v->seq->SetActive(seq >= 0);
      if (seq >= 0) SetText(v->seq, std::to_string(seq + 1) + " / " + std::to_string(kTenDraws));
    }
  }
  cap = Shown(c);
  logo = Shown(Spawn(logoGetTemplate, kLayerLogo));
  Node* lv = Spawn(levelDispTemplate, kLayerLevel);
  if (GachaView* v = ViewOf(lv)) SetText(v->text, GachaLevelText(r.level));
  level = Shown(lv);
  marker = Shown();
  // An unlocked ability takes precedence, so a result shows one marker at most. Slots count from
  // 0, which makes a negative value mean that nothing was unlocked.
  if (r.abilitySlot >= 0) {
    Node* a = Spawn(abilityDispTemplate, kLayerAbility);
    if (GachaView* v = ViewOf(a)) {
      const auto color = CmnChara::mapOrbColor().find(r.key);
      if (color != CmnChara::mapOrbColor().end())
        SetPicture(v->icon, OrbKindPicture(color->second[static_cast<size_t>(r.abilitySlot)]));
      SetText(v->title, MesAbilityUnlocked(lang));
      SetText(v->text, GachaAbilityText(r.key, r.abilitySlot, lang));
    }
    marker = Shown(a);
  } else if (r.gold) {
    // At the cap the draw pays a gold orb: the marker becomes that orb.
    Node* a = Spawn(abilityDispTemplate, kLayerGold);
    if (a) {
      a->Image().path = kGoldOrb;
      a->size = {kGoldMarkerSize, kGoldMarkerSize};
      if (GachaView* v = ViewOf(a)) {
        // The gold orb reuses the ability template, so the parts that belong to an ability are
        // switched off and only the text line is kept for the points.
        if (v->badge) v->badge->SetActive(false);
        if (v->icon) v->icon->SetActive(false);
        if (v->text) {
          SetText(v->text, "+" + FormatN0(r.goldPoints) + " P");
          // Derived from the marker size, here 80 units down for a size of 100, so the line moves
          // along if the orb is resized.
          v->text->position = {0, -kGoldMarkerSize * 0.8f, 0};
        }
      }
      a->position = {205, 0, 0};
    }
    marker = Shown(a);
  }
}

// The template's own lists limit what is filled, pictures and level lines separately, so a panel
// with fewer places leaves out the remaining results.
void DialogGacha::ShowPanel(const std::vector<GachaResult>& results) {
  Node* p = Spawn(panel10Template, kLayerCapsule);
  if (GachaView* v = ViewOf(p)) {
    for (size_t i = 0; i < results.size(); ++i) {
      if (i < v->pictures.size()) SetPicture(v->pictures[i], results[i].picture);
      if (i < v->levels.size()) SetText(v->levels[i], GachaLevelText(results[i].level));
    }
  }
  capsule = Shown(p);
}

// Must run after the commit, since the level-100 check reads the levels from the model's view. The
// practice one-draw calls it too, although nothing was stored there. A character drawn twice in a
// ten-draw is simply refreshed twice.
void DialogGacha::AfterDraw(GameModel& m, const std::vector<GachaResult>& results) {
  // The level-100 button, the character list and the capacities follow the new levels.
  if (buttonLv100 && buttonLv100->button) buttonLv100->button->interactable = CmnLv100::IsLv100overChara(m.view());
  // A list not built yet builds itself from the levels when it first opens.
  if (ScrollControllerChara* list = ScrollControllerChara::Of(canvasChara); list && list->built())
    for (const GachaResult& r : results) list->RefreshEntry(r.key);
  m.CapacitiesChanged();
}

// Only ever disables: 9 tickets leave the one-draw as it is and close the ten-draw, 0 closes both.
void DialogGacha::SetDrawButtons(int tickets) {
  if (tickets <= 0) Disable(buttonYes);
  if (tickets <= 9) Disable(buttonYes10);
}

void DialogGacha::Handlers(engine::TypeRegistration<DialogGacha>& on) {
  on.On("onButtonYes", &DialogGacha::onButtonYes)
      .On("onButtonYes10", &DialogGacha::onButtonYes10)
      .On("onButtonNo", &DialogGacha::onButtonNo);
}

void DialogGacha::onButtonYes() {
  GameServices& sv = Services(app());
  sv.log->Info("Gacha button click!(1)");
  PlayController* ctl = Controller();
  if (!ctl) return;
  GameModel& m = ctl->model();
  const bool practice = m.practice();
  // A ticket is needed (the tutorial gives its one draw for nothing).
  const int tickets = std::max(0, m.Tickets());
  if (!practice && tickets < 1) {
    sv.log->Info("gacha: no ticket for a draw");
    return;
  }
  // The presentation starts with the press (jingle, effect, white-out, backdrop),
  // before the draw it shows.
  BeginPresentation();
  // The character, its level and the ticket, stored as one.
  GachaDraw d = DrawCharacters(m.view(), app().rng(), 1, tickets);
  // The effects are already on screen at this point, so a failed draw has to take them down again.
  // Nothing has been committed yet, and the tickets stay as they were.
  if (d.results.empty()) {
    sv.log->Error("gacha: the roster is empty");
    EndPresentation();
    return;
  }
  // A copy, because practice replaces it with a fixed result while the draw itself is thrown away
  // uncommitted.
  GachaResult r = d.results.front();
  if (practice) {
    // The tutorial always meets the default character, and keeps nothing.
    r = MakeGachaResult(0, 1);
    SetText(textTicket, "0");
  } else {
    // The gold bonus joins the same change as the level and the ticket, so it has to be added
    // before Commit. The score text is refreshed afterwards, when the new score is in place.
    if (d.goldPoints > 0) d.change.AddScore(d.goldPoints);
    m.Commit(d.change);
    if (d.goldPoints > 0) ctl->RefreshScoreText();
    SetText(textTicket, TicketCountText(d.ticketsLeft));
  }
  sv.log->Info("gacha: " + r.key + " Lv." + std::to_string(r.level));
  // The result as the presentation reveals it: capsule, logo, level, abilities.
  ShowResult(r, -1, capsule, logoGet, levelDisp, abilityDisp);
  // What follows the new level elsewhere: the level-100 button, the list, the capacities.
  AfterDraw(m, {r});
  // The touch that closes the result only once the presentation has had its time.
  Run(loop(kOneTouchAfter));
}

void DialogGacha::onButtonYes10() {
  GameServices& sv = Services(app());
  sv.log->Info("Gacha button click!(10)");
  PlayController* ctl = Controller();
  if (!ctl) return;
  GameModel& m = ctl->model();
  // The ten-draw spends the stored game's tickets in every scene.
  platform::PrefStore& game = m.store();
  const int tickets = StoredTickets(game);
  if (tickets < kTenDraws) {
    sv.log->Info("gacha: fewer than ten tickets");
    return;
  }
  BeginPresentation();
  GachaDraw d = DrawCharacters(game, app().rng(), kTenDraws, tickets);
  // Any other size counts as failure, since the code below indexes the results up to kTenDraws - 1
  // without further checks.
  if (d.results.size() != static_cast<size_t>(kTenDraws)) {
    sv.log->Error("gacha: the roster is empty");
    EndPresentation();
    return;
  }
  for (size_t i = 0; i < d.results.size(); ++i) {
    const GachaResult& r = d.results[i];
    sv.log->Info("gacha10: i=" + std::to_string(i) + " row=" + std::to_string(r.row) + " key=" + r.key +
                 " img=" + r.picture + " Lv." + std::to_string(r.level));
  }
  // Levels, tickets and the gold bonus in one commit. The tutorial keeps its
  // practice score apart, so there the bonus goes straight to the stored one.
  d.change.Stored();
  if (d.goldPoints > 0) {
    if (m.practice()) {
      const int64_t stored = DecodeInt64(game.GetString(GameManager::KEY_SCORE, GameManager::DEF_SCORE), 0, *sv.log,
                                         GameManager::KEY_SCORE);
      d.change.SetString(GameManager::KEY_SCORE, EncodeInt64(SaturatingAdd(stored, d.goldPoints)));
    } else {
      d.change.AddScore(d.goldPoints);
    }
  }
  m.Commit(d.change);
  // In practice the bonus went to the stored score and not to the practice one, so the score text
  // has nothing new to show.
  if (d.goldPoints > 0 && !m.practice()) ctl->RefreshScoreText();
  SetText(textTicket, TicketCountText(d.ticketsLeft));
  // The presentation, in the mode the switch shows now.
  const bool fast = FastMode();
  if (fast) {
    // The capsules start at 0, 0.3 and so on up to 2.7 seconds. The panel comes at 3 on the same
    // layer, so it is drawn over those that are still fading.
    for (int i = 0; i < kTenDraws; ++i) Run(delayShowFade(kFastStep * static_cast<float>(i), i, d.results[i]));
    Run(delayShowPanel(kFastPanelAt, d.results));
  } else {
    // The first result needs no delay and is shown within the press itself.
    showChara(0, d.results[0]);
    for (int i = 1; i < kTenDraws; ++i) {
      Run(delayShowChara(kTenStep * static_cast<float>(i), i, d.results[i]));
      // The cymbals sound one step after the result scheduled beside them: result 1 comes at 3
      // seconds with cymbals at 6, result 9 at 27 with cymbals at 30. The touch area at 32
      // therefore follows the last sound.
      Run(delayCymbals(kTenStep * static_cast<float>(i + 1)));
    }
  }
  Run(loop(fast ? kFastTouchAfter : kTenTouchAfter));
  AfterDraw(m, d.results);
}

void DialogGacha::showChara(int seq, const GachaResult& result) {
  // The method is public and seq indexes fixed arrays, so a value out of range is ignored.
  if (seq < 0 || seq >= kTenDraws) return;
  ShowResult(result, seq, capsule10[seq], logoGet10[seq], levelDisp10[seq], abilityDisp10[seq]);
  // The last result gets no removal time and stays until EndPresentation, because nothing comes to
  // replace it.
  if (seq < kTenDraws - 1) {
    for (Shown* s : {&capsule10[seq], &logoGet10[seq], &levelDisp10[seq], &abilityDisp10[seq]})
      if (Node* n = s->get()) scene().Destroy(n, kTenShownFor);
  }
  // The result before this one stays on screen for its last second, under
  // this one (the same layers, placed later), and fades out until it goes:
  // two names drawn over each other would read as neither.
  if (seq > 0) Run(giveWay(seq - 1, kTenShownFor - kTenStep));
}

// Remembers the starting opacity of every node in the result's four objects, then scales it down
// frame by frame. With showChara's 4 - 3 = 1 second, a node that began at 0.5 stands at 0.25 after
// half a second. Scaling from the remembered value keeps translucent parts in proportion.
engine::Routine DialogGacha::giveWay(int seq, float seconds) {
  struct Part {
    Shown node;
    float image, text;
  };
  std::vector<Part> parts;
  // Plain pointers are enough for this walk, because the routine doesn't suspend while collecting.
  // The parts kept across frames are held as Shown instead.
  std::vector<Node*> open;
  for (Shown* s : {&capsule10[seq], &logoGet10[seq], &levelDisp10[seq], &abilityDisp10[seq]})
    if (Node* n = s->get()) open.push_back(n);
  // Each node carries its own colour, so the children have to be visited as well; fading the root
  // alone would leave them at full strength.
  while (!open.empty()) {
    Node* n = open.back();
    open.pop_back();
    parts.push_back({Shown(n), n->image ? n->image->color.a : 0.f, n->text ? n->text->color.a : 0.f});
    for (const auto& c : n->children()) open.push_back(c.get());
  }
  // Progress is measured from this moment and not added up per frame, so the fade takes the same
  // time at any frame rate.
  const double from = scene().time();
  for (;;) {
    co_await engine::NextFrame{};
    const float left = 1 - std::clamp(static_cast<float>((scene().time() - from) / seconds), 0.f, 1.f);
    bool any = false;
    for (const Part& p : parts) {
      // Looked up again each frame, since the timed removal may destroy nodes between two frames.
      Node* n = p.node.get();
      if (!n) continue;
      any = true;
      if (n->image) n->image->color.a = p.image * left;
      if (n->text) n->text->color.a = p.text * left;
    }
    // Ends when the fade is complete or as soon as none of the nodes is left.
    if (!any || left <= 0) co_return;
  }
}

// Despite its name it runs once: it waits, then puts up the touch area and, outside practice, the
// share button.
engine::Routine DialogGacha::loop(float second) {
  co_await engine::WaitForSeconds{second};
  Node* s = Spawn(screenTemplate, kLayerScreen);
  if (GachaView* v = ViewOf(s)) SetText(v->text, MesTouchToContinue(app().Shared<LangState>().language));
  // The touch area comes from a template and knows no scene objects. Without these buttons its
  // finish handlers could not find the dialog to close and would do nothing.
  if (InvisibleGachaTouch* t = s ? s->Get<InvisibleGachaTouch>() : nullptr) {
    t->canvasDialogGacha = canvasDialogGacha;
    t->buttonYes = buttonYes;
    t->buttonYes10 = buttonYes10;
  }
  screen = Shown(s);
  // Sharing the result; the tutorial has nothing of its own to share.
  PlayController* ctl = Controller();
  if (buttonTweet && ctl && !ctl->model().practice()) {
    buttonTweet->SetActive(true);
    // The button has a fixed place in the scene, while the touch area has just been spawned, so it
    // is moved above it each time.
    PlaceAtLayer(buttonTweet, kLayerShare);
  }
}

engine::Routine DialogGacha::delayCymbals(float second) {
  co_await engine::WaitForSeconds{second};
  if (audioSourceGacha) audioSourceGacha->PlayOneShot(cymbalsSE);
}

// The result is taken by value because the routine outlives the button handler that started it. A
// reference would dangle once the handler's draw goes out of scope, and the same holds for the
// other delayed steps.
engine::Routine DialogGacha::delayShowChara(float second, int seq, GachaResult result) {
  co_await engine::WaitForSeconds{second};
  showChara(seq, result);
}

// Places the capsules in two rows of five, 130 units apart. Seq 7 has column 7 % 5 = 2, so x is
// -260 + 260 = 0, and it belongs to the second row at y -110; seq 4 lands at 260, 150.
engine::Routine DialogGacha::delayShowFade(float second, int seq, GachaResult result) {
  if (second > 0) co_await engine::WaitForSeconds{second};
  Node* f = Spawn(capsuleFadeTemplate, kLayerCapsule, kFastShownFor);
  if (GachaView* v = ViewOf(f)) SetPicture(v->picture, result.picture);
  // Each lands where the panel will show it.
  if (f) f->position = {-260.f + 130.f * static_cast<float>(seq % 5), seq < 5 ? 150.f : -110.f, 0};
}

engine::Routine DialogGacha::delayShowPanel(float second, std::vector<GachaResult> results) {
  co_await engine::WaitForSeconds{second};
  ShowPanel(results);
}

// Closes a one-draw after the touch. The buttons are judged by the tickets left after the draw,
// which was committed at the press.
void DialogGacha::finishGacha() {
  Services(app()).log->Info("finishGacha");
  EndPresentation();
  if (audioSourceSE) audioSourceSE->Stop();
  if (audioMixer) audioMixer->TransitionTo(optionSoundShot, kMixSeconds);
  PlayController* ctl = Controller();
  if (!ctl) return;
  if (!ctl->model().practice()) {
    SetDrawButtons(std::max(0, ctl->model().Tickets()));
    return;
  }
  // Practice asks for no ticket, so the button has to be closed here to keep the free draw from
  // being repeated before the tutorial moves on.
  Disable(buttonYes);
  ctl->Cue(TutorialCue::OneDrawFinished, canvasDialogGacha);
}

// Takes its count from the store in practice too, as the ten-draw does, and sends no tutorial cue.
void DialogGacha::finishGacha10() {
  Services(app()).log->Info("finishGacha10");
  EndPresentation();
  if (audioSourceSE) audioSourceSE->Stop();
  if (audioMixer) audioMixer->TransitionTo(optionSoundShot, kMixSeconds);
  if (PlayController* ctl = Controller()) SetDrawButtons(StoredTickets(ctl->model().store()));
}

// Each draw button has its own DialogGacha with its own list and token, so both are ended here,
// whichever started the presentation.
void DialogGacha::onButtonNo() {
  Services(app()).log->Info("Gacha close button click!");
  // Whatever still shows goes with the dialog.
  for (Node* b : {buttonYes, buttonYes10})
    if (DialogGacha* d = b ? b->Get<DialogGacha>() : nullptr) d->EndPresentation();
  if (PlayController* ctl = Controller()) {
    GameModel& m = ctl->model();
    if (!m.practice()) {
      CountReturnForInterstitial(gameManager);
      m.CapacitiesChanged();
      m.RespawnTimesChanged();
    } else {
      ctl->Cue(TutorialCue::GachaClosed, canvasDialogGacha);
    }
  }
  // Start may not have run on this instance, so the mixer is fetched if needed before the switch
  // back to the game's sound.
  if (!audioMixer) TakeSources();
  audioMixer->TransitionTo(gameSoundShot, kMixSeconds);
  // The dialog is only deactivated and not destroyed, which is why its presentation had to be
  // cleared above.
  if (canvasDialogGacha) canvasDialogGacha->SetActive(false);
}

// ---------------------------------------------------------------- ToggleFastGacha

void ToggleFastGacha::Configure(engine::Fields& f) { f.Ref("toggle", toggle); }

void ToggleFastGacha::Handlers(engine::TypeRegistration<ToggleFastGacha>& on) {
  on.On("changeToggle", &ToggleFastGacha::changeToggle);
}

// A missing switch is stored as off. The values 1 and 0 match the comparison with 1 in Start and
// FastMode, and the flush saves the choice at once.
void ToggleFastGacha::changeToggle() {
  platform::PrefStore& prefs = *Services(app()).prefs;
  const bool on = toggle && toggle->toggle && toggle->toggle->isOn;
  prefs.SetInt(KEY_TOGGLE_FAST_GACHA, on ? 1 : 0);
  prefs.Flush();
}

// ---------------------------------------------------------------- InvisibleGachaTouch

void InvisibleGachaTouch::Handlers(engine::TypeRegistration<InvisibleGachaTouch>& on) {
  on.On("finishGacha", &InvisibleGachaTouch::finishGacha)
      .On("finishGacha10", &InvisibleGachaTouch::finishGacha10);
}

// Goes through the one-draw button because the objects to clear belong to the instance sitting
// there. Until loop has handed over the button, the call does nothing.
void InvisibleGachaTouch::finishGacha() {
  if (DialogGacha* d = buttonYes ? buttonYes->Get<DialogGacha>() : nullptr) d->finishGacha();
}

// The counterpart for the ten-draw, reaching the separate instance on its own button.
void InvisibleGachaTouch::finishGacha10() {
  if (DialogGacha* d = buttonYes10 ? buttonYes10->Get<DialogGacha>() : nullptr) d->finishGacha10();
}

}  // namespace orb
