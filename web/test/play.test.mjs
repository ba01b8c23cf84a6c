// The browser build played as a new player would, in Debian's chromium on a
// phone-sized page: the welcome skipped with a tap (which also starts the
// sound), orbs swiped with a finger, the facility screen opened with the
// mouse and a level bought, the page reloaded and the progress still there.
// Then the page's own duties: a second tab is refused, a failed save is shown
// and retried, and the game keeps its shape on a landscape screen.
// Screenshots go to ORB_WEB_SHOTS (default build-web/screenshots).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { SHOTS, SHIPPED_CLOUD, startServers, launchBrowser, newPhone, probe, waitFor, centreOf, tapOn, clickOn,
  swipe as swipeOn, waiting, watchProblems, screenshot, setHidden } from './harness.mjs';

const BLUE = 0;

let servers;
let browser;
let ctx;
let page;
const problems = [];

const watch = (p) => watchProblems(p, problems);
const shot = (name, p = page) => screenshot(p, name);

const tap = (node) => tapOn(page, node);
const click = (node) => clickOn(page, node);
const swipe = (points) => swipeOn(page, points);
const audioState = () => page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state);
const saves = () => page.evaluate(() => ({ syncs: Module.orbSave.syncs, running: Module.orbSave.running, failing: Module.orbSave.failing }));

before(async () => {
  mkdirSync(SHOTS, { recursive: true });
  servers = await startServers();
  browser = await launchBrowser();
  ctx = await newPhone(browser, servers);
  page = await ctx.newPage();
  watch(page);
});

after(async () => {
  await browser?.close();
  servers?.stop();
});

test('a new player skips the welcome, swipes orbs, buys a level and finds it all after a reload', async () => {
  await page.goto(servers.pageUrl);
  const welcome = await waitFor(page, { nodes: ['ButtonSkip'] },
    (s) => s.scene === 'TutorialScene' && s.nodes.ButtonSkip, 'the welcome screen');
  await page.waitForTimeout(500);
  await shot('1-welcome');
  // Browsers keep sound off until the player touches the page.
  assert.equal(await audioState(), 'suspended');
  await tap(welcome);

  const orbs = await waitFor(page, {}, (s) => s.scene === 'GameScene' && waiting(s, BLUE).length >= 3 && waiting(s, BLUE),
    'three blue orbs on the play screen');
  assert.equal(await audioState(), 'running', 'the first tap starts the sound: ' +
    JSON.stringify(await page.evaluate(() => window.orbAudioResumes)));
  const before = await probe(page, { nodes: ['CanvasGame/TextScore'], prefs: ['SCORE', 'FIRST_PLAY'] });
  assert.equal(before.prefs.FIRST_PLAY, '1');
  assert.equal(before.nodes['CanvasGame/TextScore'].text, 'P：100');
  await shot('2-play');

  await swipe(orbs.slice(0, 3));
  const after3 = await waitFor(page, { prefs: ['SCORE'] }, (s) => Number(s.prefs.SCORE) >= 130 && s, 'the swiped orbs paid');
  const score = Number(after3.prefs.SCORE);

  const menu = (await probe(page, { nodes: ['ButtonMenu'] })).nodes.ButtonMenu;
  await click(menu);
  const row = 'CanvasMenu/Content/*[0]';
  const opened = await waitFor(page, { nodes: [row + '/Button', row + '/txtLv', 'CanvasMenu/TextScore'] },
    (s) => s.nodes[row + '/Button'] && s, 'the facility screen');
  assert.equal(opened.nodes[row + '/txtLv'].text, 'Lv.1');
  const price = Number(opened.nodes[row + '/Button/Text']?.text ?? (await probe(page, { nodes: [row + '/Button/Text'] })).nodes[row + '/Button/Text'].text);
  assert.equal(price, 120);
  await page.waitForTimeout(300);
  await shot('3-facility');

  const synced = (await saves()).syncs;
  await tap(opened.nodes[row + '/Button']);
  const bought = await waitFor(page, { prefs: ['FCLT_TORO', 'SCORE'], nodes: [row + '/txtLv'] },
    (s) => s.prefs.FCLT_TORO === '2' && s, 'the lantern at level 2');
  assert.equal(bought.nodes[row + '/txtLv'].text, 'Lv.2');
  assert.equal(Number(bought.prefs.SCORE), score - price);
  await page.waitForTimeout(300);
  await shot('4-facility-bought');

  // The purchase is in the browser's storage once a sync after it is done.
  await waitFor(page, {}, async () => true, 'a frame');
  for (let i = 0; ; ++i) {
    const s = await saves();
    if (s.syncs > synced && !s.running) break;
    assert.ok(i < 100, 'the purchase was never synced: ' + JSON.stringify(s));
    await page.waitForTimeout(100);
  }
  const kept = Number(bought.prefs.SCORE);

  await page.reload();
  const shown = 'P：' + kept.toLocaleString('en-US');
  const back = await waitFor(page, { nodes: ['CanvasGame/TextScore'], prefs: ['SCORE', 'FCLT_TORO'] },
    (s) => s.scene === 'GameScene' && s.nodes['CanvasGame/TextScore']?.text === shown && s,
    'the kept score on the play screen after the reload');
  assert.equal(back.prefs.FCLT_TORO, '2');
  assert.equal(Number(back.prefs.SCORE), kept);

  const config = (await probe(page, { nodes: ['ButtonConfig'] })).nodes.ButtonConfig;
  await click(config);
  await waitFor(page, { nodes: ['CanvasConfig/ButtonRtn'] }, (s) => s.nodes['CanvasConfig/ButtonRtn'], 'the settings');
  await page.waitForTimeout(300);
  await shot('5-settings');
  await click((await probe(page, { nodes: ['CanvasConfig/ButtonRtn'] })).nodes['CanvasConfig/ButtonRtn']);
  assert.deepEqual(problems, []);
});

test('a second tab of the game waits instead of loading the same save', async () => {
  const second = await ctx.newPage();
  await second.goto(servers.pageUrl);
  await second.locator('#notice-lock').waitFor();
  assert.match(await second.locator('#notice-lock').textContent(), /already open in another tab/);
  await second.waitForTimeout(1000);
  assert.equal(await second.evaluate(() => Module.calledRun === true), false, 'the game must not start');
  await shot('6-second-tab', second);
  await second.close();
});

// Two ways IndexedDB refuses a write: at once, and at commit (the way a
// full disk shows up), after which IDBFS never answers at all.
const REFUSALS = [
  {
    what: 'a write refused at once',
    refuse: () => {
      IDBObjectStore.prototype.put = function () { throw new DOMException('the disk is full', 'QuotaExceededError'); };
    },
    logged: 'QuotaExceededError: the disk is full',
    shown: 'The disk is full: progress cannot be saved until space is freed.',
  },
  {
    what: 'a write refused at commit',
    refuse: () => {
      IDBObjectStore.prototype.put = function (...args) {
        const request = window.orbRealPut.apply(this, args);
        this.transaction.abort();
        return request;
      };
    },
    logged: 'did not answer within 1.5 s',
    shown: 'Progress cannot be saved right now; the game keeps trying.',
  },
];

for (const r of REFUSALS) {
  test('a save the browser refuses is shown in the game and tried again until it lands: ' + r.what, async () => {
    await waitFor(page, {}, (s) => s.scene === 'GameScene' && waiting(s, BLUE).length >= 1, 'an orb to collect', 15000);
    await page.evaluate(() => { window.orbRealPut = IDBObjectStore.prototype.put; });
    // Refused from a moment no sync is under way (orbs that come due save
    // too), so every sync that fails is one that started refused.
    for (;;) {
      const idle = await page.evaluate(() => {
        if (Module.orbSave.running) return false;
        Module.orbSave.timeoutMs = 1500;
        return true;
      });
      if (idle) {
        await page.evaluate(r.refuse);
        break;
      }
      await page.waitForTimeout(20);
    }
    assert.equal((await saves()).failing, '');
    const s = await probe(page, { prefs: ['SCORE'] });
    await swipe([waiting(s, BLUE)[0]]);  // collecting an orb saves
    const strip = 'ImageSaveWarning/TextSaveWarning';
    const warned = await waitFor(page, { nodes: [strip] }, (st) => st.nodes[strip], 'the game\'s warning');
    assert.equal(warned.text, r.shown);
    await page.waitForTimeout(300);
    await shot('7-save-failing');

    await page.evaluate(() => {
      IDBObjectStore.prototype.put = window.orbRealPut;
      Module.orbSave.timeoutMs = 10000;
    });
    await waitFor(page, { nodes: ['ImageSaveWarning'] }, (st) => st.nodes.ImageSaveWarning === null && st,
      'the warning gone once a save lands', 15000);
    assert.equal((await saves()).failing, '');
    const logged = problems.filter((p) => p.includes('could not be written to this browser'));
    assert.equal(logged.length, 1, 'the game log has the failure once: ' + JSON.stringify(problems));
    assert.ok(logged[0].includes(r.logged), logged[0]);
    problems.length = 0;
    // What the retry stored is what the game holds: the orb's points too.
    const held = (await probe(page, { prefs: ['SCORE'] })).prefs.SCORE;
    assert.ok(Number(held) > Number(s.prefs.SCORE));
    await page.reload();
    await waitFor(page, { prefs: ['SCORE'] }, (st) => st.scene === 'GameScene' && st.prefs.SCORE === held && st,
      'the score of the retried save after a reload');
  });
}

test('a save that cannot be read is never overwritten: the visit runs unsaved and says so', async () => {
  const kept = (await probe(page, { prefs: ['SCORE'] })).prefs.SCORE;
  // The next load of the page finds IndexedDB unreadable.
  await page.evaluate(() => { sessionStorage.setItem('orbBreakLoad', '1'); });
  await ctx.addInitScript(() => {
    if (sessionStorage.getItem('orbBreakLoad') !== '1') return;
    sessionStorage.removeItem('orbBreakLoad');
    IDBIndex.prototype.openKeyCursor = function () { throw new DOMException('the storage is unreadable', 'UnknownError'); };
  });
  await page.reload();
  await page.locator('#notice-load').waitFor();
  assert.match(await page.locator('#notice-load').textContent(), /could not be read.*UnknownError.*will not be saved/);
  // A new game runs (the welcome again), and playing it stores nothing.
  const welcome = await waitFor(page, { nodes: ['ButtonSkip'] }, (s) => s.scene === 'TutorialScene' && s.nodes.ButtonSkip, 'a new game');
  await shot('8-load-failed');
  await tap(welcome);
  await waitFor(page, { prefs: ['SCORE'] }, (s) => s.scene === 'GameScene' && s.prefs.SCORE === '100', 'the new game');
  assert.equal((await saves()).syncs, 0);
  problems.length = 0;

  await page.reload();
  const back = await waitFor(page, { prefs: ['SCORE', 'FCLT_TORO'] }, (s) => s.scene === 'GameScene' && s, 'the kept game');
  assert.equal(back.prefs.SCORE, kept);
  assert.equal(back.prefs.FCLT_TORO, '2');
});

test('a text field takes what the keyboard types', async () => {
  await click((await probe(page, { nodes: ['ButtonBackup'] })).nodes.ButtonBackup);
  const field = 'CanvasBackup/InputFieldId';
  const shown = await waitFor(page, { nodes: [field] }, (s) => s.nodes[field], 'the backup screen');
  await click(shown);
  // Keys count once the game has given the field the keyboard (the next frame).
  await waitFor(page, {}, (s) => s.focus.endsWith('/InputFieldId'), 'the field focused');
  await page.keyboard.type('player@example.org');
  await page.keyboard.press('Backspace');
  const typed = await waitFor(page, { nodes: [field] }, (s) => s.nodes[field]?.text === 'player@example.or' && s,
    'the typed address');
  assert.ok(typed);
  await shot('6-backup-typed');
  await click((await probe(page, { nodes: ['CanvasBackup/ButtonCancel'] })).nodes['CanvasBackup/ButtonCancel']);
  await waitFor(page, { nodes: ['CanvasBackup'] }, (s) => s.nodes.CanvasBackup === null && s, 'the backup screen closed');
});

test('a page out of sight pauses the game, and back in view its clock has run on by the time away', async () => {
  assert.equal((await probe(page, {})).paused, false);
  const away = await setHidden(page, true);
  assert.equal(away.paused, true);
  await page.waitForTimeout(1500);
  const back = await setHidden(page, false);
  assert.equal(back.paused, false);
  assert.ok(back.clock - away.clock >= 1.4, 'the clock ran ' + (back.clock - away.clock) + ' s');
  await waitFor(page, {}, (s) => s.clock > back.clock, 'frames again');
});

test('what the page fetches: a redirect is refused, an oversized answer cut off, a silent server timed out', async () => {
  const cors = { 'Access-Control-Allow-Origin': '*' };
  const url = SHIPPED_CLOUD + '/php/getTime.php';
  const cases = [
    {
      what: 'a redirect',
      answer: (route) => route.fulfill({ status: 302, headers: { ...cors, Location: 'http://127.0.0.1:9/php/getTime.php' } }),
      logged: 'GetTime() redirect refused: ' + url,
    },
    {
      what: 'an answer of 2 MiB',
      answer: (route) => route.fulfill({ status: 200, headers: cors, contentType: 'application/json', body: ' '.repeat(2 << 20) }),
      logged: 'GetTime() answer larger than 1048576 bytes',
    },
    { what: 'no answer', answer: () => {}, logged: 'GetTime() no answer from ' + url + ' within 10000 ms' },
  ];
  for (const c of cases) {
    const other = await newPhone(browser, servers);
    const p = await other.newPage();
    await p.route(url, c.answer);
    const lines = [];
    p.on('console', (m) => lines.push(m.text()));
    await p.goto(servers.pageUrl);
    // The play screen asks for the time (the welcome screen does not).
    const skip = await waitFor(p, { nodes: ['ButtonSkip'] }, (st) => st.nodes?.ButtonSkip, 'the welcome screen');
    const at = await centreOf(p, skip);
    await p.touchscreen.tap(at.x, at.y);
    for (let waited = 0; !lines.some((l) => l.includes(c.logged)); waited += 100) {
      assert.ok(waited < 20000, c.what + ': no line "' + c.logged + '" in ' + JSON.stringify(lines));
      await p.waitForTimeout(100);
    }
    await other.close();
  }
});

test('on a landscape screen the game keeps its portrait shape between black bars', async () => {
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.waitForTimeout(500);
  const box = await page.locator('#canvas').boundingBox();
  assert.deepEqual([box.width, box.height], [1280, 720], 'the canvas fills the page');
  const png = await page.screenshot({ path: path.join(SHOTS, '9-landscape.png') });
  const pixels = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    // Fractions of the page, whatever its pixel ratio.
    const at = (fx, fy) => Array.from(g.getImageData(Math.round(fx * img.width), Math.round(fy * img.height), 1, 1).data.slice(0, 3));
    return { left: at(0.02, 0.5), right: at(0.98, 0.5), middle: at(0.5, 0.5) };
  }, png.toString('base64'));
  assert.deepEqual(pixels.left, [0, 0, 0]);
  assert.deepEqual(pixels.right, [0, 0, 0]);
  assert.notDeepEqual(pixels.middle, [0, 0, 0]);
  // And a click still lands where the game drew the button.
  const config = (await probe(page, { nodes: ['ButtonConfig'] })).nodes.ButtonConfig;
  const c = await centreOf(page, config);
  assert.ok(c.x > 640 - 360 * 720 / 1280 && c.x < 640 + 360 * 720 / 1280);
  await page.mouse.click(c.x, c.y);
  await waitFor(page, { nodes: ['CanvasConfig/ButtonRtn'] }, (s) => s.nodes['CanvasConfig/ButtonRtn'], 'the settings in landscape');
  await shot('10-landscape-settings');
  assert.deepEqual(problems, []);
});
