// What a phone player of the browser game can do to keep the game, in
// Debian's chromium on a phone-sized page with touch: an export downloaded
// and imported in a second browser profile through the file picker, a file
// that is refused, local backups made at start and one restored, a browser
// that keeps nothing (no IndexedDB, or IndexedDB refusing to open), the
// browser asked to keep the storage for good, and the page's notices in
// Japanese and Chinese. Screenshots go to ORB_WEB_SHOTS (default
// build-web/screenshots), named saves-*.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { SHOTS, startServers, launchBrowser, newPhone, probe, waitFor, tapOn, swipe, waiting, watchProblems, screenshot,
  gameArea } from './harness.mjs';

const BLUE = 0;
const UNCHANGED = 'Your current game was not changed.';

let servers;
let browser;
let downloads;
const phones = [];

before(async () => {
  mkdirSync(SHOTS, { recursive: true });
  downloads = mkdtempSync(path.join(os.tmpdir(), 'orb-downloads-'));
  servers = await startServers();
  browser = await launchBrowser();
});

// Each test's phones go with it: a page left open keeps playing.
afterEach(async () => {
  for (const ctx of phones.splice(0)) await ctx.close();
});

after(async () => {
  await browser?.close();
  servers?.stop();
  if (downloads) rmSync(downloads, { recursive: true, force: true });
});

// A browser profile of its own (a phone), with `init` run in every page
// before the game's scripts, and what it must not see collected.
async function phone({ init, arg, locale } = {}) {
  const ctx = await newPhone(browser, servers, locale ? { locale } : {});
  if (init) await ctx.addInitScript(init, arg);
  const page = await ctx.newPage();
  const problems = [];
  watchProblems(page, problems);
  phones.push(ctx);
  return { ctx, page, problems };
}

async function node(page, p) {
  return (await probe(page, { nodes: [p] })).nodes[p];
}

async function tapPath(page, p) {
  const n = await waitFor(page, { nodes: [p] }, (s) => s.nodes?.[p], p);
  await tapOn(page, n);
}

const shownScore = (score) => 'P：' + Number(score).toLocaleString('en-US');

// A new game: the welcome skipped, the play screen with an orb to collect.
async function startNewGame(page) {
  await page.goto(servers.pageUrl);
  await tapPath(page, 'ButtonSkip');
  await waitFor(page, {}, (s) => s.scene === 'GameScene' && waiting(s, BLUE).length >= 1, 'an orb on the play screen');
}

// Collects a blue orb; the score it reached.
async function earn(page) {
  const s = await waitFor(page, { prefs: ['SCORE'] }, (st) => st.scene === 'GameScene' && waiting(st, BLUE).length >= 1 && st,
    'an orb to collect');
  await swipe(page, [waiting(s, BLUE)[0]]);
  const paid = await waitFor(page, { prefs: ['SCORE'] }, (st) => Number(st.prefs.SCORE) > Number(s.prefs.SCORE) && st,
    'the orb paid');
  return paid.prefs.SCORE;
}

// Waits until what the game holds now is in the browser's storage.
async function synced(page) {
  const from = await page.evaluate(() => {
    const syncs = Module.orbSave.syncs;
    Module._orb_web_flush();
    Module.orbSaveSync();
    return syncs;
  });
  for (let i = 0; ; ++i) {
    const s = await page.evaluate(() => ({ syncs: Module.orbSave.syncs, running: Module.orbSave.running }));
    if (s.syncs > from && !s.running) return;
    assert.ok(i < 100, 'never synced');
    await page.waitForTimeout(100);
  }
}

async function openSettings(page) {
  await tapPath(page, 'ButtonConfig');
  await waitFor(page, { nodes: ['CanvasConfig/ButtonRtn'] }, (s) => s.nodes['CanvasConfig/ButtonRtn'], 'the settings');
}

async function noticeOfGame(page) {
  const n = await waitFor(page, { nodes: ['CanvasNotice/TextNotice'] }, (s) => s.nodes['CanvasNotice/TextNotice'],
    'the game\'s notice');
  return n.text;
}

// Taps "Import save" and hands the browser's picker `file` (a path, or
// {name, mimeType, buffer}).
async function importFile(page, file) {
  const chooser = page.waitForEvent('filechooser');
  await tapPath(page, 'CanvasConfig/ButtonImport');
  await (await chooser).setFiles(file);
}

let exported;  // the file the first test downloaded

test('an export downloads the saved game, which a second browser profile imports through its file picker', async () => {
  const a = await phone();
  await startNewGame(a.page);
  await earn(a.page);
  const score = await earn(a.page);
  await openSettings(a.page);
  const download = a.page.waitForEvent('download');
  await tapPath(a.page, 'CanvasConfig/ButtonExport');
  const file = await download;
  assert.match(file.suggestedFilename(), /^orbshrine-save-\d{8}-\d{6}\.json$/);
  exported = path.join(downloads, file.suggestedFilename());
  await file.saveAs(exported);
  const doc = JSON.parse(readFileSync(exported, 'utf8'));
  assert.equal(doc.format, 'orbshrine-save');
  assert.equal(doc.version, 1);
  assert.match(doc.checksum, /^sha256:[0-9a-f]{64}$/);
  assert.equal(doc.values.SCORE, score);
  assert.equal(await noticeOfGame(a.page), 'Your saved game was handed to the browser as the download\n' +
    file.suggestedFilename() + '\nKeep the file, or import it in another browser or on another device.');
  await a.page.waitForTimeout(300);
  await screenshot(a.page, 'saves-1-exported');
  assert.deepEqual(a.problems, []);

  // Another browser profile: another phone, with a game of its own.
  const b = await phone();
  await startNewGame(b.page);
  await openSettings(b.page);
  await importFile(b.page, exported);
  const asked = await waitFor(b.page, { nodes: ['CanvasSaveConfirm/TextConfirm'] },
    (s) => s.nodes['CanvasSaveConfirm/TextConfirm'], 'the question before the import');
  assert.ok(asked.text.includes(shownScore(score)), asked.text);
  await screenshot(b.page, 'saves-2-import-asked');
  await tapPath(b.page, 'CanvasSaveConfirm/ButtonYes');
  await waitFor(b.page, { nodes: ['CanvasGame/TextScore'], prefs: ['SCORE'] },
    (s) => s.scene === 'GameScene' && s.prefs.SCORE === score && s.nodes['CanvasGame/TextScore']?.text === shownScore(score),
    'the imported score on the play screen');
  assert.match(await noticeOfGame(b.page), /was imported/);
  // It is this browser's saved game now, after a reload too.
  await synced(b.page);
  await b.page.reload();
  await waitFor(b.page, { prefs: ['SCORE'] }, (s) => s.scene === 'GameScene' && s.prefs.SCORE === score,
    'the imported score after a reload');
  assert.deepEqual(b.problems, []);
});

test('a file that cannot be imported is refused with the reason, and the game stays as it was', async () => {
  const p = await phone();
  await startNewGame(p.page);
  const score = await earn(p.page);
  await openSettings(p.page);
  const cases = [
    { name: 'notes.json', buffer: Buffer.from('{"shopping": ["rice", "tea"]}'), reason: 'This file is not a saved game of Orb Shrine.' },
    { name: 'cut.json', buffer: Buffer.from('{"format": "orbshrine-save", "version": 1, "val'), reason: 'damaged or cut short' },
    { name: 'huge.json', buffer: Buffer.alloc(2 << 20, 0x20), reason: 'This file is too large to be a saved game.' },
  ];
  for (const c of cases) {
    await importFile(p.page, { name: c.name, mimeType: 'application/json', buffer: c.buffer });
    const told = await noticeOfGame(p.page);
    assert.ok(told.includes(c.reason) && told.includes(UNCHANGED), c.name + ': ' + told);
    assert.equal(await node(p.page, 'CanvasSaveConfirm/TextConfirm'), null, 'nothing is asked');
    if (c.name === 'notes.json') await screenshot(p.page, 'saves-3-refused');
    await tapPath(p.page, 'ButtonNoticeOk');
    assert.equal((await probe(p.page, { prefs: ['SCORE'] })).prefs.SCORE, score);
  }
  assert.deepEqual(p.problems, []);
});

test('a picker the tap no longer allows opens from the notice\'s own button', async () => {
  // As a browser that counts the game's tap as over by the time the game
  // acts on it.
  const p = await phone({
    init: () => Object.defineProperty(navigator, 'userActivation', { get: () => ({ isActive: false, hasBeenActive: true }) }),
  });
  await startNewGame(p.page);
  await openSettings(p.page);
  await tapPath(p.page, 'CanvasConfig/ButtonImport');
  const button = p.page.locator('#notice-pick button').first();
  await button.waitFor();
  assert.equal(await p.page.locator('#notice-pick').textContent(), 'Choose the saved-game file to import. Choose file Cancel');
  await screenshot(p.page, 'saves-4-pick-again');
  const chooser = p.page.waitForEvent('filechooser');
  await button.tap();
  await (await chooser).setFiles(exported);
  await waitFor(p.page, { nodes: ['CanvasSaveConfirm/TextConfirm'] }, (s) => s.nodes['CanvasSaveConfirm/TextConfirm'],
    'the question before the import');
  assert.equal(await p.page.locator('#notice-pick').count(), 0, 'the notice went with its tap');
});

test('local backups are made at each start, kept in the browser, and one is restored from the settings', async () => {
  const p = await phone();
  await startNewGame(p.page);
  const first = await earn(p.page);
  await synced(p.page);
  await p.page.reload();  // this start copies the game as it was left
  await waitFor(p.page, { prefs: ['SCORE'] }, (s) => s.scene === 'GameScene' && s.prefs.SCORE === first, 'the game again');
  const second = await earn(p.page);
  await openSettings(p.page);
  await tapPath(p.page, 'CanvasConfig/ButtonBackups');
  const row = 'CanvasSaveList/Content/*[0]';
  const listed = await waitFor(p.page, { nodes: [row + '/TextScore', row + '/Button'] }, (s) => s.nodes[row + '/Button'] && s,
    'the list of backups');
  assert.equal(listed.nodes[row + '/TextScore'].text, shownScore(first));
  await screenshot(p.page, 'saves-5-backups');
  await tapOn(p.page, listed.nodes[row + '/Button']);
  await tapPath(p.page, 'CanvasSaveConfirm/ButtonYes');
  await waitFor(p.page, { prefs: ['SCORE'] }, (s) => s.scene === 'GameScene' && s.prefs.SCORE === first, 'the restored game');
  assert.match(await noticeOfGame(p.page), /was restored\.\nThe game it replaced was kept as the backup of/);
  await synced(p.page);

  // The restore, and the backups with the game it replaced, are in the
  // browser's storage: a reload finds them.
  await p.page.reload();
  await waitFor(p.page, { prefs: ['SCORE'] }, (s) => s.scene === 'GameScene' && s.prefs.SCORE === first, 'the restored game after a reload');
  await openSettings(p.page);
  await tapPath(p.page, 'CanvasConfig/ButtonBackups');
  const scores = [0, 1, 2].map((i) => 'CanvasSaveList/Content/*[' + i + ']/TextScore');
  const after = await waitFor(p.page, { nodes: scores }, (s) => s.nodes[scores[2]] && s, 'three backups');
  assert.deepEqual(scores.map((k) => after.nodes[k].text), [shownScore(first), shownScore(second), shownScore(first)]);
  assert.deepEqual(p.problems, []);
});

// Browsers that keep nothing for the page: none has IndexedDB, or it
// refuses to open at once or later (private windows of some browsers).
const NO_STORAGE = [
  { what: 'no IndexedDB at all', init: () => { delete window.indexedDB; } },
  {
    what: 'IndexedDB refusing to open',
    init: () => {
      IDBFactory.prototype.open = function () { throw new DOMException('storage is off for this site', 'InvalidStateError'); };
    },
  },
  {
    what: 'IndexedDB failing the open after accepting it',
    init: () => {
      IDBFactory.prototype.open = function () {
        const request = {};
        setTimeout(() => {
          request.error = new DOMException('the private window keeps nothing', 'UnknownError');
          if (request.onerror) request.onerror({ preventDefault() {} });
        }, 50);
        return request;
      };
    },
  },
];

for (const [i, c] of NO_STORAGE.entries()) {
  test('a browser that keeps nothing still plays, unsaved, with one notice that says why: ' + c.what, async () => {
    const p = await phone({ init: c.init });
    await p.page.goto(servers.pageUrl);
    const skip = await waitFor(p.page, { nodes: ['ButtonSkip'] }, (s) => s.nodes?.ButtonSkip, 'the welcome of a new game');
    if (i === 0) assert.equal(await p.page.evaluate(() => typeof indexedDB), 'undefined');
    const notices = p.page.locator('#notice p');
    assert.equal(await notices.count(), 1, 'one notice');
    assert.equal(await p.page.locator('#notice-storage').textContent(),
      'This browser does not let the game save here (a private window, or site storage turned off), so your progress ' +
      'ends when the page closes. To keep your game, play in a normal window, or keep a copy with Backup (the cloud) or ' +
      'Export save in the settings.');
    // Under the game, not over any of it.
    const box = await p.page.locator('#notice').boundingBox();
    const area = await gameArea(p.page);
    assert.ok(box.y >= area.y + area.height - 0.5, 'the notice starts at ' + box.y + ', the game ends at ' + (area.y + area.height));
    if (i === 0) await screenshot(p.page, 'saves-6-no-storage');

    await tapOn(p.page, skip);
    const score = await earn(p.page);
    assert.ok(Number(score) > 100);
    await openSettings(p.page);
    assert.equal((await node(p.page, 'CanvasConfig/TextKeeping')).text, 'Not being saved in this browser');
    await tapPath(p.page, 'CanvasConfig/ButtonBackups');
    const empty = await waitFor(p.page, { nodes: ['CanvasSaveList/TextEmpty'] }, (s) => s.nodes['CanvasSaveList/TextEmpty'],
      'the empty list');
    assert.equal(empty.text, 'This browser is not saving the game, so it keeps no local backups either.');
    if (i === 0) await screenshot(p.page, 'saves-7-no-storage-backups');
    // Nothing was stored, nothing claimed: no copy to the browser, no
    // saved game that "could not be read", and a reload is a new game.
    assert.equal(await p.page.evaluate(() => Module.orbSave.syncs), 0);
    assert.equal(await notices.count(), 1);
    assert.doesNotMatch(await p.page.locator('#notice').textContent(), /could not be read/);
    await p.page.reload();
    await waitFor(p.page, { nodes: ['ButtonSkip'] }, (s) => s.scene === 'TutorialScene' && s.nodes.ButtonSkip, 'a new game again');
    assert.deepEqual(p.problems, []);
  });
}

// The browser's answer to the page's request to keep its storage for good.
for (const granted of [true, false]) {
  test('the browser is asked to keep the game once the player has earned points, not at load: ' +
       (granted ? 'granted' : 'refused'), async () => {
    const p = await phone({
      arg: granted,
      init: (answer) => {
        window.orbKeepAsks = 0;
        let kept = false;
        navigator.storage.persisted = () => Promise.resolve(kept);
        navigator.storage.persist = () => {
          window.orbKeepAsks++;
          kept = answer;
          return Promise.resolve(answer);
        };
      },
    });
    const asks = () => p.page.evaluate(() => window.orbKeepAsks);
    await p.page.goto(servers.pageUrl);
    await waitFor(p.page, { nodes: ['ButtonSkip'] }, (s) => s.nodes?.ButtonSkip, 'the welcome');
    await p.page.waitForTimeout(1000);
    assert.equal(await asks(), 0, 'not at load');
    await tapPath(p.page, 'ButtonSkip');
    await waitFor(p.page, {}, (s) => s.scene === 'GameScene' && waiting(s, BLUE).length >= 1, 'the play screen');
    await p.page.waitForTimeout(1000);
    assert.equal(await asks(), 0, 'not for a welcome skipped');
    await openSettings(p.page);
    assert.equal((await node(p.page, 'CanvasConfig/TextKeeping')).text, 'The browser may clear it when space runs low');
    await tapPath(p.page, 'CanvasConfig/ButtonRtn');
    await earn(p.page);
    await earn(p.page);
    await openSettings(p.page);
    const shown = granted ? 'The browser keeps it for good' : 'The browser may clear it when space runs low';
    await waitFor(p.page, { nodes: ['CanvasConfig/TextKeeping'] }, (s) => s.nodes['CanvasConfig/TextKeeping']?.text === shown,
      'the browser\'s answer in the settings');
    assert.equal(await asks(), 1, 'once a visit');
    if (granted) await screenshot(p.page, 'saves-8-kept');
    assert.deepEqual(p.problems, []);
  });
}

test('the page\'s own notices speak Japanese and Chinese, and the stored language once it is read', async () => {
  // Japanese: loading, then a second tab.
  const ja = await phone({ locale: 'ja-JP' });
  await ja.page.route('**/index.*.data', async (route) => {
    await new Promise((r) => setTimeout(r, 1500));
    await route.continue();
  });
  await ja.page.goto(servers.pageUrl, { waitUntil: 'domcontentloaded' });
  assert.match(await ja.page.locator('#status').textContent(), /^読み込み中…/);
  assert.equal(await ja.page.evaluate(() => document.documentElement.lang), 'ja');
  await waitFor(ja.page, { nodes: ['ButtonSkip'] }, (s) => s.nodes?.ButtonSkip, 'the welcome');
  const second = await ja.ctx.newPage();
  await second.goto(servers.pageUrl);
  await second.locator('#notice-lock').waitFor();
  assert.equal(await second.locator('#notice-lock').textContent(),
    'Orb Shrineはこのブラウザの別のタブかウィンドウですでに開いています。そちらを閉じてから、このページを再読み込みしてください。');
  await screenshot(second, 'saves-9-second-tab-ja');
  await second.close();

  // Chinese: a browser that keeps nothing; then the player picks English,
  // and the page follows the stored choice.
  const zh = await phone({ locale: 'zh-CN', init: () => { delete window.indexedDB; } });
  await zh.page.goto(servers.pageUrl);
  await zh.page.locator('#notice-storage').waitFor();
  assert.equal(await zh.page.locator('#notice-storage').textContent(),
    '此浏览器不允许游戏在这里保存（无痕窗口，或网站存储已关闭），关闭页面后进度就会消失。要保留游戏，请在普通窗口中游玩，' +
    '或用“备份”（云端）或设置中的“导出存档”保留副本。');
  assert.equal(await zh.page.evaluate(() => document.documentElement.lang), 'zh-Hans');
  await tapPath(zh.page, 'ButtonSkip');
  await waitFor(zh.page, {}, (s) => s.scene === 'GameScene', 'the play screen');
  await screenshot(zh.page, 'saves-10-no-storage-zh');
  await openSettings(zh.page);
  await tapPath(zh.page, 'CanvasConfig/DropdownLanguage');
  await tapPath(zh.page, 'DropdownList/Item2');
  await waitFor(zh.page, { prefs: ['lang'] }, (s) => s.prefs.lang === 'en', 'English chosen');
  await tapPath(zh.page, 'CanvasConfig/ButtonRtn');
  await waitFor(zh.page, { nodes: ['CanvasGame/TextScore'] }, (s) => s.scene === 'GameScene' && s.nodes['CanvasGame/TextScore'],
    'the play screen in English');
  assert.match(await zh.page.locator('#notice-storage').textContent(), /^This browser does not let the game save here/);
  assert.equal(await zh.page.evaluate(() => document.documentElement.lang), 'en');
  assert.deepEqual(ja.problems, []);
  assert.deepEqual(zh.problems, []);
});
