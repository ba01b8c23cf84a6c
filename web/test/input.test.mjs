// The page's own elements for what a canvas cannot do on a phone: the text
// fields' keyboard (a hidden <input> over the game's field, web/keyboard.js)
// and sharing (the browser's share sheet, else the clipboard and a
// download, web/share.js). Played in Debian's chromium on a phone-sized page
// with touch, as a new player would: a cloud account made and used with
// everything typed through the hidden element, a Japanese input method's
// composition among it; then a share with the Web Share API (Chromium on
// Linux has none: an init script plays one), one without it, and one whose
// tap had run out by the time the game shared.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { WEB_BUILD, startServers, launchBrowser, newPhone, probe, waitFor, tapOn, setHidden, skipWelcome } from './harness.mjs';

const SHOTS = path.resolve(process.env.ORB_WEB_SHOTS || path.join(WEB_BUILD, 'screenshots'));
const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const LINKS = '\n【Android】https://orbshrine.example/store/android\n【iPhone】https://orbshrine.example/store/ios';

let servers;
let browser;

before(async () => {
  mkdirSync(SHOTS, { recursive: true });
  servers = await startServers();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  servers?.stop();
});

// A phone whose page's errors and the game's error lines are collected.
async function phone(options) {
  const ctx = await newPhone(browser, servers, options);
  const page = await ctx.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('console', (m) => { if (m.text().includes('[ERROR]')) problems.push(m.text()); });
  return { ctx, page, problems };
}

async function node(page, p) {
  return waitFor(page, { nodes: [p] }, (s) => s.nodes[p], p);
}

// What the hidden element is and holds now.
function element(page) {
  return page.evaluate(() => {
    const el = document.getElementById('orb-keyboard');
    return el && {
      value: el.value, type: el.type, inputMode: el.inputMode, autocomplete: el.getAttribute('autocomplete'),
      focused: document.activeElement === el, selection: [el.selectionStart, el.selectionEnd],
    };
  });
}

// Types through the phone's keyboard: the text arrives as a keyboard's
// suggestion or an input method's word does, without key presses.
async function typeOn(page, text) {
  await page.keyboard.insertText(text);
}

// Taps a game field and waits until the game has given it the keyboard.
async function focusField(page, p) {
  await tapOn(page, await node(page, p));
  await waitFor(page, {}, (s) => s.focus.endsWith(p.split('/').pop()) && s.focus.startsWith(p.split('/')[0]), p + ' focused');
}

async function fieldText(page, p, want) {
  return waitFor(page, { nodes: [p] }, (s) => s.nodes[p]?.text === want && s.nodes[p], p + ' holding ' + JSON.stringify(want));
}

test('a cloud account made and used with the phone\'s keyboard, a Japanese input method among it', async () => {
  const { ctx, page, problems } = await phone({ locale: 'ja-JP' });
  const ime = await ctx.newCDPSession(page);
  const compose = (text) => ime.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
  await skipWelcome(page, servers.pageUrl);
  await tapOn(page, await node(page, 'ButtonBackup'));
  await tapOn(page, await node(page, 'CanvasBackup/ButtonCreateId'));

  const id = 'CanvasCreateId/InputFieldId';
  const pw = 'CanvasCreateId/InputFieldPw';
  await focusField(page, id);
  assert.deepEqual(await element(page).then((e) => [e.focused, e.type, e.inputMode, e.autocomplete]),
    [true, 'text', 'email', 'username'], 'the e-mail keyboard, offered as the account\'s name');

  await typeOn(page, 'orb.player+');
  await fieldText(page, id, 'orb.player+');
  // The input method composes in kana (shown underlined at the caret, not
  // yet typed), and the player takes it as letters.
  for (const kana of ['か', 'かぐ', 'かぐら']) await compose(kana);
  const composing = await waitFor(page, { nodes: [id, id + '/Text'] }, (s) => s.nodes[id]?.composing === 'かぐら' && s.nodes, 'the composition');
  assert.equal(composing[id].text, 'orb.player+');
  assert.equal(composing[id + '/Text'].text, 'orb.player+かぐら');
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(SHOTS, 'input-1-composing.png') });
  await typeOn(page, 'kagura');
  await fieldText(page, id, 'orb.player+kagura');
  assert.equal((await probe(page, { nodes: [id] })).nodes[id].composing, '');

  // A slip mended: a letter deleted, the caret moved back, one typed there.
  await typeOn(page, '@exampl.orgx');
  await page.keyboard.press('Backspace');
  await fieldText(page, id, 'orb.player+kagura@exampl.org');
  for (let i = 0; i < 4; ++i) await page.keyboard.press('ArrowLeft');
  await typeOn(page, 'e');
  await fieldText(page, id, 'orb.player+kagura@example.org');

  const password = 'kagura7pass';
  await focusField(page, pw);
  assert.deepEqual(await element(page).then((e) => [e.focused, e.type, e.autocomplete]),
    [true, 'password', 'new-password'], 'a password keyboard, for a new password');
  await typeOn(page, password);
  await fieldText(page, pw + '/Text', '*'.repeat(password.length));
  assert.equal((await probe(page, { nodes: [pw] })).nodes[pw].text, undefined, 'a password is not the probe\'s to read');
  await page.screenshot({ path: path.join(SHOTS, 'input-2-password.png') });

  // Back to the address: the element holds the address, not the password.
  await focusField(page, id);
  assert.deepEqual(await element(page).then((e) => [e.type, e.value]), ['text', 'orb.player+kagura@example.org']);
  await focusField(page, pw);
  assert.equal((await element(page)).value, password);

  await tapOn(page, await node(page, 'CanvasCreateId/ButtonOk'));
  await waitFor(page, {}, (s) => s.focus === '', 'the password field left');
  const left = await element(page);
  assert.equal(left.focused, false);
  assert.equal(left.value, '', 'the password is gone from the page');
  const created = 'CanvasBackup/TextMessage';
  await waitFor(page, { nodes: [created] }, (s) => s.nodes[created]?.text.startsWith('ユーザIDの新規作成に成功しました。'),
    'the account made', 15000);

  // The same address and password sign in and back up: each character
  // typed reached the game as it was typed. The address comes over from the
  // new account; its last word is typed again, left uncommitted (as a
  // phone's keyboard holds the last one) and taken in when the player taps
  // on, and Enter (the keyboard's Done) ends the edit.
  const backupId = 'CanvasBackup/InputFieldId';
  const backupPw = 'CanvasBackup/InputFieldPw';
  await fieldText(page, backupId, 'orb.player+kagura@example.org');
  await focusField(page, backupId);
  for (let i = 0; i < 3; ++i) await page.keyboard.press('Backspace');
  await fieldText(page, backupId, 'orb.player+kagura@example.');
  await compose('org');
  await waitFor(page, { nodes: [backupId] }, (s) => s.nodes[backupId]?.composing === 'org', 'the last word composing');
  await focusField(page, backupPw);
  await fieldText(page, backupId, 'orb.player+kagura@example.org');
  await typeOn(page, password);
  await page.keyboard.press('Enter');
  await waitFor(page, {}, (s) => s.focus === '', 'the edit ended by Enter');
  assert.equal((await element(page)).value, '');
  await tapOn(page, await node(page, 'CanvasBackup/ButtonOk'));
  await waitFor(page, { nodes: [created] }, (s) => s.nodes[created]?.text.startsWith('バックアップが完了しました。'),
    'the backup made with the typed password', 20000);
  await page.screenshot({ path: path.join(SHOTS, 'input-3-backed-up.png') });
  assert.deepEqual(problems, []);
  await ctx.close();
});

// navigator.share and canShare as a phone's browser has them: a sheet that
// takes a text and PNG files, refused without the player's tap; each share
// is recorded (the PNG's first bytes) in window.orbShared.
function webShare() {
  window.orbShared = [];
  navigator.canShare = (data) => !!data && Array.isArray(data.files) && data.files.every((f) => f.type === 'image/png');
  navigator.share = async (data) => {
    if (!navigator.userActivation.isActive) throw new DOMException('a share needs the player\'s tap', 'NotAllowedError');
    const files = await Promise.all(data.files.map(async (f) =>
      ({ name: f.name, type: f.type, head: Array.from(new Uint8Array(await f.arrayBuffer()).slice(0, 8)) })));
    window.orbShared.push({ text: data.text, files });
  };
}

const shared = (page) => page.evaluate(() => window.orbShared);
const notice = (page) => page.locator('#share').textContent();
// Only the game's own screenshot is kept; no copies of shared pictures.
const savedFiles = (page) => page.evaluate(() => FS.readdir('/orbshrine').filter((f) => f !== '.' && f !== '..'));

async function shareFromPlayScreen(page) {
  await tapOn(page, await node(page, 'ButtonShare'));
}

test('a share with the browser\'s share sheet hands it the post and the picture', async () => {
  const { ctx, page, problems } = await phone({ locale: 'ja-JP' });
  await ctx.addInitScript(webShare);
  await skipWelcome(page, servers.pageUrl);
  await shareFromPlayScreen(page);
  await page.waitForFunction(() => window.orbShared.length === 1);
  const [s] = await shared(page);
  assert.match(s.text, new RegExp('^.+ Lv\\.\\d+ 愛情[\\d.]+%\\n#オーブ神社 #放置ゲーム' + LINKS + '$'));
  assert.equal(s.files.length, 1);
  assert.deepEqual([s.files[0].type, s.files[0].head], ['image/png', PNG]);
  assert.match(await notice(page), /共有メニューを開きました。/);
  assert.doesNotMatch(await notice(page), /投稿しました|posted/, 'nothing said of what the player did');
  await page.screenshot({ path: path.join(SHOTS, 'share-1-sheet.png') });
  const files = await savedFiles(page);
  assert.ok(files.includes('KD_ScreenShot.png'), JSON.stringify(files));
  assert.deepEqual(files.filter((f) => f.endsWith('.png') || f === 'shared'), ['KD_ScreenShot.png']);
  assert.deepEqual(problems, []);
  await ctx.close();
});

test('a share without the share sheet puts the post on the clipboard and offers the picture', async () => {
  const { ctx, page, problems } = await phone({ locale: 'en-US' });
  await ctx.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: servers.pageUrl });
  await skipWelcome(page, servers.pageUrl);
  assert.equal(await page.evaluate(() => typeof navigator.share), 'undefined');
  await shareFromPlayScreen(page);
  const save = page.locator('#share .share-save');
  await save.waitFor();
  const post = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(post, new RegExp('^.+ Lv\\.\\d+ Affection [\\d.]+%\\n#OrbShrine #IdleGame' + LINKS + '$'));
  assert.match(await notice(page), /The post and its links are copied: paste them where you post\./);
  assert.match(await notice(page), /The picture is ready to save/);
  await page.screenshot({ path: path.join(SHOTS, 'share-2-copied.png') });
  const [download] = await Promise.all([page.waitForEvent('download'), save.tap()]);
  assert.equal(download.suggestedFilename(), 'orbshrine.png');
  const file = await download.path();
  assert.deepEqual(Array.from(readFileSync(file).subarray(0, 8)), PNG);
  await page.locator('#share .share-close').tap();
  assert.equal(await page.locator('#share').isHidden(), true);
  assert.deepEqual((await savedFiles(page)).filter((f) => f.endsWith('.png') || f === 'shared'), ['KD_ScreenShot.png']);
  assert.deepEqual(problems, []);
  await ctx.close();
});

test('a share whose tap ran out before the game shared asks for a tap on its Share button', async () => {
  const { ctx, page, problems } = await phone({ locale: 'zh-CN' });
  await ctx.addInitScript(webShare);
  await skipWelcome(page, servers.pageUrl);
  // The tap, then the page out of sight for longer than a tap's activation
  // lasts (5 s in Chromium), the game's second of waiting after it; nothing
  // here may touch the page meanwhile (Playwright's evaluate counts as a tap).
  await shareFromPlayScreen(page);
  await page.waitForTimeout(300);
  await setHidden(page, true);
  await page.waitForTimeout(6000);
  await setHidden(page, false);
  await page.waitForTimeout(2500);
  const go = page.locator('#share .share-go');
  assert.equal(await go.count(), 1, 'the Share button: ' + await page.locator('#share').textContent().catch(() => 'no notice'));
  assert.deepEqual(await shared(page), [], 'no sheet without a tap');
  assert.match(await notice(page), /点击“分享”即可分享帖子和图片。/);
  assert.equal((await go.textContent()), '分享');
  await page.screenshot({ path: path.join(SHOTS, 'share-3-ask.png') });
  await go.tap();
  await page.waitForFunction(() => window.orbShared.length === 1);
  const [s] = await shared(page);
  assert.match(s.text, new RegExp('^.+ Lv\\.\\d+ 爱情[\\d.]+%\\n#宝珠神社 #放置游戏' + LINKS + '$'));
  assert.deepEqual(s.files[0].head, PNG);
  assert.match(await notice(page), /已打开分享菜单。/);
  assert.deepEqual(problems, []);
  await ctx.close();
});
