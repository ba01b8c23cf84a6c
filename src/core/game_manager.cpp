#include "core/game_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/encodings.h"
#include "core/orb_manager.h"
#include "core/services.h"
#include "core/stored_model.h"
#include "core/time_sync.h"
#include "data/chara.h"
#include "data/facility.h"
#include "data/lang.h"
#include "data/lv100.h"
#include "engine/animator.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "core/facility_pictures.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"

namespace orb {

using engine::Color;
using engine::Node;
using engine::Vec3;

namespace {

const Color kCyan{0, 1, 1, 1};
const Color kYellow{1, 0.92f, 0.016f, 1};
const Color kWhite{1, 1, 1, 1};

// The literal "1900/01/01": the tiers of 3 s to 5 min run only from a reference time after it.
const DateTime k1900 = DateTime::FromCivil(1900, 1, 1);

// Facilities whose production feeds each tier's kind.
const std::array<std::vector<const char*>, 6> kTierFacilities = {{
    {CmnFacility::KEY_FCLT_TORO, CmnFacility::KEY_FCLT_SAISENBOX, CmnFacility::KEY_FCLT_CHOZU},
    {CmnFacility::KEY_FCLT_OMIKUJI, CmnFacility::KEY_FCLT_ISHITORO},
    {CmnFacility::KEY_FCLT_KOMAINU, CmnFacility::KEY_FCLT_DASHI},
    {CmnFacility::KEY_FCLT_KOMAGITSUNE, CmnFacility::KEY_FCLT_SHIMENAWA},
    {CmnFacility::KEY_FCLT_OMIKOSHI, CmnFacility::KEY_FCLT_OBELISK},
    {CmnFacility::KEY_FCLT_AKSIC},
}};

// A GMT network time as UTC seconds since 1970.
int64_t UnixSeconds(const DateTime& gmt) {
  static const DateTime kEpoch = DateTime::FromCivil(1970, 1, 1);
  return gmt.TicksSince(kEpoch) / DateTime::kTicksPerSecond;
}

std::string D2(int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
  return buf;
}

}  // namespace

engine::Color ScorePopupColor(ORB_KIND kind) {
  static const std::array<Color, 6> kPointColor = {{
      {0, 191 / 255.f, 1, 1},
      {0, 1, 127 / 255.f, 1},
      {1, 0, 1, 1},
      {1, 0, 0, 1},
      {192 / 255.f, 192 / 255.f, 192 / 255.f, 1},
      {1, 1, 0, 1},
  }};
  const int k = static_cast<int>(kind);
  return k >= 0 && k < 6 ? kPointColor[static_cast<size_t>(k)] : kWhite;
}

void PlayGetMotion(Node* mokugyo) {
  if (!mokugyo || !mokugyo->animator()) return;
  // A new collection restarts the "get" motion instead of queueing it.
  if (mokugyo->animator()->IsInState("Base Layer.get@ImageMokugyo"))
    mokugyo->animator()->Play("Base Layer.get@ImageMokugyo", 0, 0);
  else
    mokugyo->animator()->SetTrigger("isGetScore");
}

std::string FormatN0(int64_t v) {
  const bool neg = v < 0;
  // Unsigned arithmetic keeps INT64_MIN exact.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string digits = std::to_string(u);
  std::string out;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return neg ? "-" + out : out;
}

GameManager::GameManager()
    : model_(std::make_unique<StoredGameModel>()),
      maxOrb(model_->tiers().maxOrb),
      timeOrb(model_->tiers().timeOrb),
      currentOrb(model_->tiers().currentOrb) {
  model_->onScoreChanged = [this] { ShowScore(); };
}
GameManager::~GameManager() = default;

NetClockState& GameManager::clock() const { return app().Shared<NetClockState>(); }

void GameManager::Configure(engine::Fields& f) {
  static const char* kSuffixU[] = {"3S", "30S", "5M", "1H", "6H", "12H"};
  static const char* kSuffixL[] = {"3s", "30s", "5m", "1h", "6h", "12h"};
  f.Ref("canvasError", canvasError);
  f.Ref("canvasGame", canvasGame);
  f.Ref("textScore", textScore);
  for (int i = 0; i < kTiers; ++i) {
    f.Ref(("textRemTime_" + std::string(kSuffixU[i])).c_str(), textRemTime[i]);
    f.Ref(("textMaxOrb_" + std::string(kSuffixU[i])).c_str(), textMaxOrb[i]);
    f.Value(("getScoreSE_" + std::string(kSuffixL[i])).c_str(), getScoreSE[i]);
  }
  f.Ref("imageMokugyo", imageMokugyo);
  f.Ref("imageBonz", imageBonz);
  f.Ref("orbLayerTop", orbLayerTop, false);
  f.Tmpl("orbTemplate", orbTemplate);
  f.Tmpl("scorePopup", scorePopup);
  f.Tmpl("levelUpEffect", levelUpEffect);
  f.Tmpl("particleTapEffect", particleTapEffect);
  f.Tmpl("particleDragEffect", particleDragEffect);
  f.Value("BGM_main", BGM_main);
  f.Value("BGM_lv100", BGM_lv100);
  f.Value("flgNetworkError2", net.flgNetworkError2);
  f.Ref("buttonLv100", buttonLv100, false);
  f.Needs(orbTemplate, "TextCnt");
  // The facility pictures are found by name at every redraw; declaring them
  // here makes a renamed one a load error.
  for (const std::string& name : FacilityPictureNames()) {
    Node* pic = nullptr;
    f.ChildOf(canvasGame, name.c_str(), pic);
  }
  const GameServices& sv = Services(app());
  if (sv.prefs && sv.log) model_->Bind(*sv.prefs, *sv.log);
}

GameModel& GameManager::model() { return *model_; }

void GameManager::ShowFacilityPictures() { dispFacility(canvasGame, model_->view()); }

int64_t GameManager::getScore() const { return model_->Score(); }

void GameManager::setScore(int64_t s) { model_->SetScoreInMemory(s); }

void GameManager::Start() {
  GameServices& sv = Services(app());
  platform::PrefStore& prefs = *sv.prefs;
  // The interstitial component, on this object, where the screens that
  // count returns find it. It is made by name: the ads are a layer above this one.
  bool hasInterstitial = false;
  for (const auto& b : node().behaviours()) hasInterstitial = hasInterstitial || app().registry().Is("InterstitialAds", *b);
  if (!hasInterstitial)
    if (auto b = app().registry().Create("InterstitialAds")) node().AddBehaviour(std::move(b));
  // The device's time zone, asked at every start: it may have changed since.
  timeZoneOffsetSeconds = sv.device->UtcOffsetSeconds();
  // The display language, before any localised label starts.
  SetCurrentLanguage(app(), CmnLang::JudgeLanguage(prefs, *sv.device));
  // First play: seed a game and go to the tutorial; the rest still runs on the seeded values.
  // A flag that is stored but cannot be read is not 0: something wrote it, so
  // this is a played game, and seeding would overwrite its progress.
  if (const std::optional<int32_t> firstPlay = prefs.ReadInt(Prefs::KEY_FIRST_PLAY, Prefs::DEF_FIRST_PLAY);
      firstPlay && *firstPlay == 0) {
    prefs.SetString(KEY_SCORE, "100");
    prefs.SetInt(std::string(CmnChara::KEY_LEVEL_) + CmnChara::DEFAULT_CHARA, 1);
    prefs.SetInt(CmnFacility::KEY_FCLT_TORO, 1);
    prefs.SetString(keys::ToggleMainCharaKeys::KEY_MAIN_CHARA, CmnChara::DEFAULT_CHARA);
    prefs.Flush();
    app().LoadScene("TutorialScene");
  }
  // Network time: the first fetch goes out before anything reads the clock.
  if (!fetcher_) {
    fetcher_ = std::make_unique<TimeFetcher>(*sv.http, *sv.device, *sv.log, clock(), net,
                                             TimeEndpoints::FromSettings(*sv.settings));
    sync_ = std::make_unique<TimeSync>(*fetcher_, net);
  }
  sync_->Fetch(app().realtimeSinceStartup());
  // The clock counts from here until a fetched time lands.
  startupTime = app().realtimeSinceStartup();
  timeFresh_ = false;
  // The three shared players: effects, music, gacha.
  engine::AudioSystem& audio = app().audio();
  audioSourceSE = &audio.Source("SE", "SE");
  audioSourceBGM = &audio.Source("BGM", "BGM");
  audioSourceGacha = &audio.Source("Gacha", "Gacha");
  audioSourceBGM->volume = VOLUME_BGM;
  audioSourceSE->volume = VOLUME_SE;
  audioSourceGacha->volume = VOLUME_GACHA;
  // The model reads the stored game; the score first, which the screens below show.
  model_->Bind(prefs, *sv.log);
  model_->LoadScore();
  // Volumes from the settings sliders, then the play screen's music.
  audio.mixer.SetFloat("BGMVol", ReadVolumeDb(prefs, Prefs::KEY_VOL_BGM, Prefs::DEF_VOL_BGM));
  audio.mixer.SetFloat("SEVol", ReadVolumeDb(prefs, Prefs::KEY_VOL_SE, Prefs::DEF_VOL_SE));
  audio.mixer.TransitionTo("gameSoundShot", 0);
  if (!BGM_main.empty() && (!audioSourceBGM->playing() || audioSourceBGM->clip() != BGM_main)) {
    audioSourceBGM->SetClip(BGM_main);
    audioSourceBGM->loop = true;
    audioSourceBGM->Play();
  }
  // Waiting orbs; a negative stored count is taken as 0.
  for (int i = 0; i < kTiers; ++i) currentOrb[i] = std::max(0, prefs.GetInt(KEYS_ORB[i], DEF_ORB));
  // Capacities and respawn times, from the facility levels just read.
  ApplyMaxOrb();
  ApplyTimeOrb();
  // The main character's and the facilities' pictures, as stored.
  ShowMainCharacter();
  ShowFacilityPictures();
  // The level-100 button opens only with a character past level 100.
  if (buttonLv100 && buttonLv100->button) buttonLv100->button->interactable = CmnLv100::IsLv100overChara(prefs);
  // The waiting orbs on screen, within the capacities set above.
  PutWaitingOrbs();
  // The tiers' reference times, which the first fetched time may still move.
  LoadReferenceTimes();
  // The score label last, once everything that adds to it has run.
  RefreshScoreText();
}

void GameManager::ApplyMaxOrb() { model_->CapacitiesChanged(); }

void GameManager::ApplyTimeOrb() { model_->RespawnTimesChanged(); }

void GameManager::ShowMainCharacter() {
  if (!imageBonz) return;
  const platform::PrefStore& prefs = *Services(app()).prefs;
  std::string key = prefs.GetString(keys::ToggleMainCharaKeys::KEY_MAIN_CHARA, CmnChara::DEFAULT_CHARA);
  std::string img = CmnChara::GetImgName("ID", key);
  // A key the roster does not hold (an edited store) shows the default character.
  if (img.empty()) img = CmnChara::GetImgName("ID", CmnChara::DEFAULT_CHARA);
  imageBonz->Image().path = img;
}

bool GameManager::OrbOneOn() const {
  const GameServices& sv = Services(app());
  return ReadSwitch(*sv.prefs, Prefs::KEY_ORB_ONE, Prefs::DEF_ORB_ONE, false, *sv.log);
}

void GameManager::PutWaitingOrbs() {
  const bool orbOne = OrbOneOn();
  if (!orbOne) {
    for (int t = 1; t <= kTiers; ++t)
      for (int k = 0; k < currentOrb[t - 1]; ++k) CreateOrb(t);
    return;
  }
  for (int t = 4; t <= 6; ++t)
    for (int k = 0; k < currentOrb[t - 1]; ++k) CreateOrb(t);
  for (int t = 1; t <= 3; ++t) CreateOrb(t, currentOrb[t - 1]);
}

void GameManager::LoadReferenceTimes() {
  const GameServices& sv = Services(app());
  // An unreadable time is treated like an absent one: the tier starts counting now.
  for (int i = 0; i < kTiers; ++i)
    lastDateTime[i] = ReadReferenceTime(*sv.prefs, KEYS_TIME[i], *sv.log).value_or(clock().ntpDateTime);
}

Node* GameManager::MakeEffect(const engine::Template* t, Node* parent, Vec3 pos, float life) {
  if (!t || !parent) return nullptr;
  Node* n = scene().Instantiate(*t, parent);
  if (!n) return nullptr;
  n->position = pos;
  if (life > 0) scene().Destroy(n, life);
  return n;
}

void GameManager::Update() {
  // Touch effects follow every finger, whatever it lands on.
  for (const engine::Touch& touch : app().input().touches()) {
    const engine::Vec3 local = node().CanvasToLocal(touch.position);
    if (touch.phase == engine::TouchPhase::Began) MakeEffect(particleTapEffect, &node(), {local.x, local.y, 0}, 2);
    else if (touch.phase == engine::TouchPhase::Moved) MakeEffect(particleDragEffect, &node(), {local.x, local.y, 0}, 2);
  }
  // Clock. A fetched time counts from the anchoring, or from the sending of
  // its request when that came later (a retry); a retry round starts here
  // when one is due.
  const double now = app().realtimeSinceStartup();
  if (askAgainAt_ && now >= *askAgainAt_ && sync_) {
    askAgainAt_.reset();
    sync_->Fetch(now);
  }
  const std::optional<TimeSync::Landed> landed = sync_ ? sync_->Frame(now) : std::nullopt;
  if (landed) {
    startupTime = std::max(startupTime, landed->sentAt);
    timeFresh_ = true;
    // Each round's answer is a witness for the daily rules: one answer alone
    // never moves a stored date back.
    platform::PrefStore& prefs = *Services(app()).prefs;
    const std::string answers = WithAnswer(prefs.GetString(KEY_NET_ANSWERS, DEF_NET_ANSWERS),
                                           UnixSeconds(clock().ntpDateTimeGmt), landed->round != answersRound_);
    answersRound_ = landed->round;
    model_->Commit(ModelChange().SetString(KEY_NET_ANSWERS, answers));
  }
  const double since = now - startupTime;
  ntpPastDateTime = clock().ntpDateTime.AddSeconds(since);
  ntpPastDateTimeGmt = clock().ntpDateTimeGmt.AddSeconds(since);
  // A reference time later than a time just fetched was taken from a clock
  // that has since proved wrong (an answer from the future, a clock set back):
  // left alone it would hold the tier back for as long. It counts from the
  // fetched time instead. Only a fetch that landed here may do this: the
  // provisional time after a resume lags by the time away, and the unset
  // clock lies in year 1.
  if (landed)
    for (DateTime& R : lastDateTime)
      if (R > clock().ntpDateTime) R = clock().ntpDateTime;
  // Error overlay while both time endpoints fail (the scene's
  // flgNetworkError2 enables it); the retries run on TimeSync's back-off.
  const bool allFailed = net.flgNetworkError && net.flgNetworkError2 && net.flgNetworkError3;
  if (canvasError) canvasError->SetActive(allFailed);
  // Tiers, on the clock as it now stands.
  const std::array<int, kTiers> before = currentOrb;
  for (int t = 1; t <= kTiers; ++t) TierStep(t);
  if (landed && onTimeLanded) {
    std::array<int, kTiers> made{};
    for (int i = 0; i < kTiers; ++i) made[i] = std::max(0, currentOrb[i] - before[i]);
    onTimeLanded(ntpPastDateTime, made);
  }
}

double GameManager::NextWake(double now) const {
  // Woken a little early rather than a frame late: the clock's seconds and
  // the network time's ticks do not round alike.
  constexpr double kEarly = 0.001;
  double next = sync_ ? sync_->NextWake(now) : kNever;
  if (askAgainAt_) next = std::min(next, *askAgainAt_);
  if (next <= now) return now;
  const bool allFailed = net.flgNetworkError && net.flgNetworkError2 && net.flgNetworkError3;
  if (canvasError && canvasError->activeSelf() != allFailed) return now;
  // What TierStep would read this frame. A tier that does not run shows a
  // dash and keeps its reference at the clock; that follows time alone, and
  // the frame before any other change brings it up to date.
  const DateTime N = clock().ntpDateTime.AddSeconds(now - startupTime);
  for (int t = 1; t <= kTiers; ++t) {
    const int i = t - 1;
    const DateTime& R = lastDateTime[i];
    if (timeFresh_ && R <= k1900) return now;
    if (!TierRuns(t, R) || R <= k1900) continue;
    const int64_t Tt = static_cast<int64_t>(timeOrb[i]) * DateTime::kTicksPerSecond;
    if (Tt <= 0) continue;
    const int64_t E = N.TicksSince(R);
    if (E >= Tt) return now;
    // The countdown shows whole seconds; the orb comes at its last one.
    const double left = static_cast<double>(Tt - E) / DateTime::kTicksPerSecond;
    next = std::min(next, now + (left - std::floor(left)) - kEarly);
  }
  return std::max(now, next);
}

bool GameManager::TierRuns(int t, const DateTime& R) const {
  if (currentOrb[t - 1] >= maxOrb[t - 1]) return false;
  if (t == 1) return R > k1900;
  if (t <= 3) return R > k1900 && TierUnlocked(t);
  return TierUnlocked(t);
}

bool GameManager::TierUnlocked(int tier) const {
  const platform::PrefStore& prefs = *Services(app()).prefs;
  int sum = 0;
  for (const char* key : kTierFacilities[tier - 1]) sum += CmnFacility::GetLevel(prefs, key);
  return sum > 0;
}

void GameManager::TierStep(int t) {
  const int i = t - 1;
  int& C = currentOrb[i];
  const int M = maxOrb[i];
  const int T = timeOrb[i];
  DateTime& R = lastDateTime[i];
  const DateTime N = ntpPastDateTime;
  // A reference time not after 1900 is none: a new tier, or one that filled
  // or was emptied while no time had been fetched since the anchoring. It
  // counts from the first fetched time, never from the unset clock (nor the
  // lagging one after a resume), so no tier fills at once when time arrives.
  if (timeFresh_ && R <= k1900) R = N;

  const bool running = TierRuns(t, R);
  Node* rem = textRemTime[i];
  auto dash = [&] {
    if (rem) {
      rem->Text().text = "-";
      rem->Text().color = kCyan;
    }
  };
  auto showDash = [&] {
    dash();
    R = ReferenceNow();
  };
  if (!running) {
    showDash();
  } else if (R <= k1900) {
    dash();  // no time fetched since the anchoring: nothing to count from yet
  } else {
    // E in ticks keeps the 100 ns resolution of the clock.
    int64_t E = N.TicksSince(R);
    const int64_t Tt = static_cast<int64_t>(T) * DateTime::kTicksPerSecond;
    if (Tt > 0 && E >= Tt) {
      // The reference time moves before each new orb is saved: stored apart,
      // the count with the old time would bring the orb again after a cut.
      if (t <= 3) {
        const int64_t n = E / Tt;
        E %= Tt;
        R = N.AddTicks(-E);
        CreateNewOrb(t, static_cast<int>(std::min<int64_t>(n, INT32_MAX)));
      } else {
        do {
          E -= Tt;
          R = N.AddTicks(-E);
          CreateNewOrb(t);
        } while (E >= Tt && C < M);
      }
      platform::PrefStore& prefs = *Services(app()).prefs;
      prefs.SetInt(KEYS_ORB[i], C);
      prefs.SetString(KEYS_TIME[i], EncodePackedTime(R));
    }
    if (C < M) ShowCountdown(t, static_cast<double>(Tt - E) / DateTime::kTicksPerSecond);
    else showDash();
  }
  if (Node* free = textMaxOrb[i]) {
    if (t == 2 && !running) free->Text().text = C < M ? "" : "0";
    else free->Text().text = std::to_string(M - C);
  }
}

DateTime GameManager::ReferenceNow() const { return timeFresh_ ? ntpPastDateTime : DateTime{}; }

void GameManager::ShowCountdown(int t, double W) {
  Node* rem = textRemTime[t - 1];
  if (!rem) return;
  // Time-span components: hours 0-23, minutes and seconds 0-59, fractions dropped.
  const int64_t total = static_cast<int64_t>(W);
  const int64_t h = total / 3600 % 24, m = total / 60 % 60, s = total % 60;
  engine::TextPart& tx = rem->Text();
  if (t <= 2) {
    tx.text = D2(s);
    tx.color = kCyan;
  } else if (t <= 4) {
    if (m != 0) tx.text = D2(m) + ":" + D2(s), tx.color = kYellow;
    else tx.text = D2(s), tx.color = kCyan;
  } else {
    if (h != 0) tx.text = D2(h) + ":" + D2(m), tx.color = kWhite;
    else if (m != 0) tx.text = D2(m) + ":" + D2(s), tx.color = kYellow;
    else tx.text = D2(s), tx.color = kCyan;
  }
}

Node* GameManager::NewOrbObject() {
  // Put in place at once: moving it there afterwards scans every orb before it,
  // which makes a start with many stored orbs quadratic.
  const Node* below = orbLayerTop && orbLayerTop->parent() == canvasGame ? orbLayerTop : nullptr;
  Node* orb = scene().Instantiate(*orbTemplate, canvasGame, below);
  // The orb finds this controller without a search through the whole scene.
  if (orb)
    if (auto* om = orb->Get<OrbManager>()) om->gameManager = &node();
  return orb;
}

void GameManager::CreateOrb(int respawnTime) {
  if (!orbTemplate || !canvasGame) return;
  Node* orb = NewOrbObject();
  if (!orb) return;
  const float x = app().Range(-300, 300), y = app().Range(-400, -140);
  orb->position = {x, y, 0};
  if (auto* om = orb->Get<OrbManager>()) om->SetKind(KindOfTier(respawnTime));
}

void GameManager::CreateOrb(int respawnTime, int orbCnt) {
  if (orbCnt <= 0 || !orbTemplate || !canvasGame || respawnTime < 1 || respawnTime > 3) return;
  Node* orb = NewOrbObject();
  if (!orb) return;
  const float x = app().Range(-300, 300), y = app().Range(-400, -140);
  orb->position = {x, y, 0};
  auto* om = orb->Get<OrbManager>();
  if (orbCnt > 1) {
    if (Node* cnt = orb->FindDescendant("TextCnt")) {
      cnt->Text().text = std::to_string(orbCnt);
      cnt->SetActive(true);
    }
    orb->scale = {2, 2, 1};
    auto ctrl = app().FindAnimController("Animations/ImageOrbBig");
    if (!orb->animator()) orb->SetAnimator(std::make_unique<engine::AnimatorPart>(ctrl));
    else orb->animator()->SetController(ctrl);
  }
  if (om) {
    om->howManyOrb = orbCnt;
    om->SetKind(KindOfTier(respawnTime));
  }
}

void GameManager::CreateNewOrb(int respawnTime, int orbCnt) {
  const int i = respawnTime - 1;
  if (respawnTime < 1 || respawnTime > 3) return;
  const bool orbOne = OrbOneOn();
  if (!orbOne) {
    for (int k = 0; k < orbCnt; ++k) {
      if (currentOrb[i] >= maxOrb[i]) return;  // full: no save, as a new game would not save either
      CreateOrb(respawnTime);
      ++currentOrb[i];
    }
  } else {
    const int n = std::min(orbCnt, maxOrb[i] - currentOrb[i]);
    CreateOrb(respawnTime, n);
    if (n > 0) currentOrb[i] += n;
  }
  SaveGameData();
}

void GameManager::CreateNewOrb(int respawnTime) {
  const int i = respawnTime - 1;
  if (respawnTime < 1 || respawnTime > kTiers) return;
  if (currentOrb[i] >= maxOrb[i]) return;
  CreateOrb(respawnTime);
  ++currentOrb[i];
  SaveGameData();
}

void GameManager::SaveGameData() {
  platform::PrefStore& prefs = *Services(app()).prefs;
  prefs.SetString(KEY_SCORE, EncodeInt64(model_->Score()));
  for (int i = 0; i < kTiers; ++i) {
    prefs.SetInt(KEYS_ORB[i], currentOrb[i]);
    prefs.SetString(KEYS_TIME[i], EncodePackedTime(lastDateTime[i]));
  }
  prefs.Flush();
}

void GameManager::ShowScore() {
  if (textScore) textScore->Text().text = "P：" + FormatN0(model_->Score());
}

void GameManager::RefreshScoreText() {
  ShowScore();
  platform::PrefStore& prefs = *Services(app()).prefs;
  prefs.SetString(KEY_SCORE, EncodeInt64(model_->Score()));
  prefs.Flush();
}

void GameManager::RefreshScore() {
  model_->LoadScore();
  ShowScore();
}

std::optional<std::string> GameManager::GetLocalDate() const {
  return orb::GetLocalDate(ntpPastDateTimeGmt, timeZoneOffsetSeconds);
}

std::optional<double> GameManager::LocalDateTurnsAt(double now) const {
  if (!GetLocalDate()) return std::nullopt;
  // The network time the next frame's clock step would give, in local ticks.
  const DateTime gmt = clock().ntpDateTimeGmt.AddSeconds(now - startupTime);
  const int64_t local = gmt.ticks() + static_cast<int64_t>(timeZoneOffsetSeconds) * DateTime::kTicksPerSecond;
  int64_t into = local % DateTime::kTicksPerDay;
  if (into < 0) into += DateTime::kTicksPerDay;
  return now + static_cast<double>(DateTime::kTicksPerDay - into) / DateTime::kTicksPerSecond;
}

void GameManager::AskTimeAgain() {
  const std::optional<DailyClock> c = DailyClockNow();
  if (!sync_ || !c || !c->latestAnswer || askedAgainAfter_ == c->latestAnswer) return;
  askedAgainAfter_ = c->latestAnswer;
  askAgainAt_ = app().realtimeSinceStartup() + kAskAgainSeconds;
  Services(app()).log->Info("a stored day lies beyond the latest time answer; asking the time again in " +
                            std::to_string(static_cast<int>(kAskAgainSeconds)) + " s");
}

std::optional<DailyClock> GameManager::DailyClockNow() const {
  if (!GetLocalDate()) return std::nullopt;
  DailyClock c;
  c.now = UnixSeconds(ntpPastDateTimeGmt);
  c.zone = timeZoneOffsetSeconds;
  ReadAnswers(*Services(app()).prefs, c);
  return c;
}

void GameManager::GetOrb(ORB_KIND orbKind, int magnification, int howManyOrb) {
  const int k = static_cast<int>(orbKind);
  if (k < 0 || k >= kTiers) return;
  // The striking instrument strikes as the orb is taken.
  PlayGetMotion(imageMokugyo);
  // The popup, filled in below once the points are known.
  Node* popup = scorePopup && canvasGame ? scene().Instantiate(*scorePopup, canvasGame) : nullptr;
  Node* popupText = popup ? (popup->text ? popup : popup->FindDescendant("Text")) : nullptr;
  // Sound, the kind's production and its colour.
  if (audioSourceSE) audioSourceSE->PlayOneShot(getScoreSE[k]);
  const int64_t P = CmnFacility::getProdOrb(*Services(app()).prefs, orbKind);
  if (popupText) popupText->Text().color = ScorePopupColor(orbKind);
  // Waiting count. It goes into the store with the points: flushed apart,
  // a cut between the two would pay this orb again at the next start.
  currentOrb[k] -= k <= 2 ? howManyOrb : 1;
  // Points: production times the orbs taken and the doubling, saturating.
  int64_t points = 0;
  if (__builtin_mul_overflow(P, static_cast<int64_t>(howManyOrb), &points) ||
      __builtin_mul_overflow(points, static_cast<int64_t>(magnification), &points))
    points = INT64_MAX;
  model_->Commit(ModelChange().AddScore(points).SetInt(KEYS_ORB[k], currentOrb[k]));
  // Popup text and the level-up effect for a doubled orb.
  if (popupText) {
    if (magnification >= 2) {
      popupText->Text().text = std::to_string(P) + "x" + std::to_string(magnification);
      MakeEffect(levelUpEffect, canvasGame, {0, 100, 0}, 1);
    } else {
      popupText->Text().text = std::to_string(points);
    }
  }
  // The popup rises from the middle of the game canvas for half a second.
  if (popup) {
    popup->position = {0, 100, 0};
    scene().Destroy(popup, 0.5f);
  }
  // Score, waiting counts and reference times, flushed together.
  SaveGameData();
}

void GameManager::OnApplicationPause(bool paused) {
  if (paused) return;
  startupTime = app().realtimeSinceStartup();
  timeFresh_ = false;
  if (sync_) sync_->Fetch(startupTime);
}

}  // namespace orb
