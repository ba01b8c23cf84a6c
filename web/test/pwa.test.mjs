// The page as an installable, offline game, served by Debian's nginx with the
// documented server block (web/nginx.conf): what the servers send (nginx and
// web/serve.py alike), the manifest and Chromium's verdict on installing it,
// the service worker's copy starting and playing the game with the network
// gone, an update found during play and used at the next start, the loading
// bar, and a phone turned sideways.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, copyFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { ROOT, WEB_BUILD, PAGE_DIR, startServers, startPage, launchBrowser, newPhone, persistentPhone, probe, waitFor, skipWelcome,
  swipe, waiting, watchProblems, screenshot, gameArea } from './harness.mjs';

const work = mkdtempSync(path.join(os.tmpdir(), 'orbshrine-pwa-'));
// The folder nginx serves: a copy of the build's page, so that a second
// build can take its place as a deployment's would.
const served = path.join(work, 'served');
if (!existsSync(path.join(PAGE_DIR, 'index.html'))) throw new Error('no page in ' + PAGE_DIR + '; run scripts/web.sh');
cpSync(PAGE_DIR, served, { recursive: true });

let servers;
let browser;
before(async () => {
  servers = await startServers({ dir: served, nginx: true });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await servers?.stop();
  rmSync(work, { recursive: true, force: true });
});

// A second build of the same game with one file changed (the script, by a
// comment), published as the build publishes it.
function secondBuild() {
  const build = path.join(work, 'build2');
  const out = path.join(work, 'page2');
  mkdirSync(build, { recursive: true });
  copyFileSync(path.join(WEB_BUILD, 'index.html'), path.join(build, 'index.html'));
  copyFileSync(path.join(WEB_BUILD, 'index.js'), path.join(build, 'index.js'));
  appendFileSync(path.join(build, 'index.js'), '\n// the second build\n');
  for (const f of ['index.wasm', 'index.data', 'privacy.html']) symlinkSync(path.join(WEB_BUILD, f), path.join(build, f));
  execFileSync('python3', [path.join(ROOT, 'web/publish.py'), '--build', build, '--icons', path.join(WEB_BUILD, 'icons'),
    '--sw', path.join(ROOT, 'web/sw.js'), '--out', out], { stdio: ['ignore', 'ignore', 'inherit'] });
  return out;
}

// The deployment's folder replaced by another build's, in place.
function deploy(from) {
  for (const f of readdirSync(served)) rmSync(path.join(served, f));
  for (const f of readdirSync(from)) copyFileSync(path.join(from, f), path.join(served, f));
}

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

function published(dir, re) {
  const names = readdirSync(dir).filter((f) => re.test(f));
  assert.equal(names.length, 1, 'one file like ' + re + ' in ' + dir + ': ' + names);
  return names[0];
}

// The service worker of the page's scope active, controlling the page, its cache filled.
async function offlineReady(page) {
  return page.evaluate(async () => {
    const reg = await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }));
    }
    return { state: reg.active.state, caches: await caches.keys(), version: orbPage.version };
  });
}

test('the server block docs/web.md gives is web/nginx.conf as it stands, the file nginx runs here', () => {
  const block = /```nginx\n([\s\S]*?)```/.exec(readFileSync(path.join(ROOT, 'docs/web.md'), 'utf8'));
  assert.equal(block?.[1], readFileSync(path.join(ROOT, 'web/nginx.conf'), 'utf8'));
});

test('both servers send the page as deployed: the precompressed copy the browser takes, renamed files kept for good, the rest asked again', async () => {
  const wasm = published(PAGE_DIR, /^index\.[0-9a-f]{12}\.wasm$/);
  const icon = published(PAGE_DIR, /^icon-192\.[0-9a-f]{12}\.png$/);
  const forGood = 'public, max-age=31536000, immutable';
  const cases = [
    { file: wasm, accept: 'gzip, deflate, br', encoding: 'br', type: /^application\/wasm$/, cache: forGood },
    { file: wasm, accept: 'gzip', encoding: 'gzip', type: /^application\/wasm$/, cache: forGood },
    { file: wasm, accept: 'br;q=0, gzip;q=0', encoding: undefined, type: /^application\/wasm$/, cache: forGood },
    { file: wasm, accept: undefined, encoding: undefined, type: /^application\/wasm$/, cache: forGood },
    { file: '', accept: 'br', encoding: 'br', type: /^text\/html; charset=utf-8$/, cache: 'no-cache' },
    { file: 'sw.js', accept: 'gzip', encoding: 'gzip', type: /^text\/javascript; charset=utf-8$/, cache: 'no-cache' },
    { file: 'manifest.webmanifest', accept: 'br', encoding: 'br', type: /^application\/manifest\+json/, cache: 'no-cache' },
    { file: icon, accept: 'br, gzip', encoding: undefined, type: /^image\/png$/, cache: forGood },
  ];
  const local = await startPage();
  try {
    for (const [server, base] of [['nginx', servers.pageUrl], ['serve.py', local.url]]) {
      for (const c of cases) {
        const what = server + ' ' + (c.file || '/') + ' for ' + c.accept;
        const r = await get(base + c.file, c.accept === undefined ? {} : { 'Accept-Encoding': c.accept });
        assert.equal(r.status, 200, what);
        assert.equal(r.headers['content-encoding'], c.encoding, what);
        assert.match(r.headers['content-type'], c.type, what);
        assert.equal(r.headers['cache-control'], c.cache, what);
        assert.equal(r.headers['x-content-type-options'], 'nosniff', what);
        if (c.file !== icon) assert.match(r.headers.vary || '', /Accept-Encoding/i, what);
        const size = path.join(PAGE_DIR, (c.file || 'index.html') + (c.encoding ? (c.encoding === 'br' ? '.br' : '.gz') : ''));
        assert.equal(r.body.length, statSync(size).size, what);
        // A page asked for again with its validator costs no body.
        if (c.cache === 'no-cache') {
          const again = await get(base + c.file, { 'Accept-Encoding': c.accept, 'If-None-Match': r.headers.etag });
          assert.equal(again.status, 304, what + ' again');
          assert.equal(again.body.length, 0, what + ' again');
        }
      }
      for (const bad of [wasm + '.br', 'index.html.gz']) {
        assert.equal((await get(base + bad)).status, 404, server + ' ' + bad);
      }
    }
  } finally {
    await local.stop();
  }
});

test('the manifest names the game, its start, its shape and its icons, and Chromium finds the page installable', async () => {
  const ctx = await persistentPhone(path.join(work, 'profile'), servers);
  const page = ctx.pages()[0] || await ctx.newPage();
  const problems = [];
  watchProblems(page, problems);
  await page.goto(servers.pageUrl);
  await waitFor(page, {}, (s) => s.scene === 'TutorialScene', 'the welcome');
  await offlineReady(page);
  const href = await page.evaluate(() => document.querySelector('link[rel=manifest]').href);
  const manifest = await (await fetch(href)).json();
  assert.equal(manifest.name, 'Orb Shrine');
  assert.ok(manifest.short_name && manifest.short_name.length <= 12, 'a short name that fits under an icon');
  assert.equal(new URL(manifest.start_url, href).href, servers.pageUrl);
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.orientation, 'portrait');
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
  assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);
  const sizes = manifest.icons.map((i) => i.sizes + ' ' + i.purpose).sort();
  assert.deepEqual(sizes, ['192x192 any', '192x192 maskable', '512x512 any', '512x512 maskable']);
  for (const icon of manifest.icons) {
    const png = Buffer.from(await (await fetch(new URL(icon.src, href))).arrayBuffer());
    assert.equal(png.subarray(1, 4).toString(), 'PNG', icon.src);
    assert.equal(icon.type, 'image/png');
    // The picture is as large as it says (IHDR's width and height).
    assert.equal(png.readUInt32BE(16) + 'x' + png.readUInt32BE(20), icon.sizes, icon.src);
  }
  const cdp = await ctx.newCDPSession(page);
  const parsed = await cdp.send('Page.getAppManifest');
  assert.deepEqual(parsed.errors, [], 'the manifest as Chromium parses it');
  assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
  assert.deepEqual(problems, []);
  await ctx.close();
});

test('with the network gone the page starts from the service worker\'s copy and plays; the time returns with the network', async () => {
  const ctx = await newPhone(browser, servers);
  const page = await ctx.newPage();
  const problems = [];
  watchProblems(page, problems);
  await skipWelcome(page, servers.pageUrl);
  const ready = await offlineReady(page);
  assert.equal(ready.state, 'activated');
  assert.deepEqual(ready.caches, ['orbshrine-' + ready.version]);
  await waitFor(page, {}, (s) => waiting(s, 0).length > 0, 'a blue orb');
  const orbs = await probe(page, {});
  await swipe(page, waiting(orbs, 0).map((o) => ({ x: o.x, y: o.y })));
  const score = await waitFor(page, { prefs: ['SCORE'] }, (s) => Number(s.prefs.SCORE) > 0 && Number(s.prefs.SCORE), 'points');

  // No network at all: the browser offline, and the server gone too.
  await servers.stopPage();
  await ctx.setOffline(true);
  await page.reload();
  await waitFor(page, { nodes: ['CanvasError'], prefs: ['SCORE'] },
    (s) => s.scene === 'GameScene' && s.nodes.CanvasError && Number(s.prefs.SCORE) >= score, 'the play screen offline, its overlay up');
  assert.equal(await page.evaluate(() => orbPage.version), ready.version);
  await screenshot(page, 'pwa-1-offline');
  const clock = (await probe(page, {})).clock;
  await waitFor(page, {}, (s) => s.clock > clock + 1, 'the game running offline');

  // The network back: the game's next try gets the time, the overlay goes, and the orbs pay again.
  await servers.startPage();
  await ctx.setOffline(false);
  await waitFor(page, { nodes: ['CanvasError'] }, (s) => s.nodes.CanvasError === null && s, 'the overlay gone', 90000);
  const back = await waitFor(page, {}, (s) => waiting(s, 0).length > 0 && s, 'a blue orb', 60000);
  const before = Number((await probe(page, { prefs: ['SCORE'] })).prefs.SCORE);
  await swipe(page, waiting(back, 0).map((o) => ({ x: o.x, y: o.y })));
  await waitFor(page, { prefs: ['SCORE'] }, (s) => Number(s.prefs.SCORE) > before, 'points after the network came back');
  assert.deepEqual(problems, []);
  await ctx.close();
});

test('an update found during play is told in the player\'s language and used at the next start, not before', async () => {
  const second = secondBuild();
  const first = published(served, /^index\.[0-9a-f]{12}\.js$/);
  const ctx = await newPhone(browser, servers, { locale: 'ja-JP' });
  const page = await ctx.newPage();
  const problems = [];
  watchProblems(page, problems);
  try {
    await skipWelcome(page, servers.pageUrl);
    const v1 = (await offlineReady(page)).version;

    deploy(second);
    const v2 = /"version": "([0-9a-f]+)"/.exec(readFileSync(path.join(second, 'index.html'), 'utf8'))[1];
    assert.notEqual(v2, v1);
    assert.notEqual(published(served, /^index\.[0-9a-f]{12}\.js$/), first);
    // The next start is still the first build's (from its copy); the browser
    // finds the second meanwhile, and the player hears of it mid-play.
    await page.reload();
    await waitFor(page, {}, (s) => s.scene === 'GameScene', 'the play screen');
    assert.equal(await page.evaluate(() => orbPage.version), v1);
    await page.evaluate(() => { window.sameVisit = true; });
    await page.locator('#notice-update').waitFor({ timeout: 60000 });
    assert.match(await page.locator('#notice-update').textContent(), /^Orb Shrineの新しいバージョンの準備ができました。次にゲームを開いたときから使われます。/);
    await screenshot(page, 'pwa-2-update-ready-ja');
    // Nothing taken from under the game: the same visit, still playing.
    await page.waitForTimeout(1000);
    assert.equal(await page.evaluate(() => window.sameVisit === true && orbPage.version), v1);
    assert.equal((await probe(page, {})).scene, 'GameScene');
    await page.locator('#notice-update button').click();
    assert.equal(await page.locator('#notice-update').count(), 0);

    // The next start is the second build's, and only its cache is left.
    await page.reload();
    await page.waitForFunction((v) => window.orbPage && orbPage.version === v, v2, { timeout: 30000 });
    await waitFor(page, {}, (s) => s.scene === 'GameScene', 'the play screen of the second build');
    assert.deepEqual(await page.evaluate(() => caches.keys()), ['orbshrine-' + v2]);
    assert.equal(await page.locator('#notice-update').count(), 0);
    assert.deepEqual(problems, []);
  } finally {
    await ctx.close();
    deploy(PAGE_DIR);
  }
});

test('one bar counts every byte the game loads, in the player\'s language, and the WebAssembly compiles as it arrives', async () => {
  const ctx = await newPhone(browser, servers, { locale: 'zh-CN' });
  // Every text the loading status shows, as it shows them.
  await ctx.addInitScript(() => {
    window.orbStatusSeen = [];
    new MutationObserver(() => {
      const s = document.getElementById('status');
      const t = s && s.textContent;
      const last = window.orbStatusSeen[window.orbStatusSeen.length - 1];
      if (t && (!last || last.text !== t)) window.orbStatusSeen.push({ text: t, at: performance.now() });
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  const page = await ctx.newPage();
  const cdp = await ctx.newCDPSession(page);
  await cdp.send('Network.enable');
  // A slow link (8 Mbit/s), so that the bar has steps to show.
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 20, downloadThroughput: 1e6, uploadThroughput: 1e6 });
  await page.goto(servers.pageUrl);
  await waitFor(page, {}, (s) => s.scene === 'TutorialScene', 'the welcome', 60000);
  const seen = await page.evaluate(() => window.orbStatusSeen);
  const steps = seen.map((t) => ({ m: /^加载中… (\d+)%$/.exec(t.text), at: t.at })).filter((t) => t.m)
    .map((t) => ({ pct: Number(t.m[1]), at: t.at }));
  assert.ok(steps.length >= 10, 'steps shown: ' + JSON.stringify(seen));
  const pcts = steps.map((t) => t.pct);
  assert.deepEqual([...pcts].sort((a, b) => a - b), pcts, 'never backwards');
  assert.equal(pcts[pcts.length - 1], 100);
  // 100 % only once both files are in: a bar of one file alone would get
  // there while the other is still coming.
  const ends = await page.evaluate(() => Object.fromEntries(performance.getEntriesByType('resource')
    .filter((r) => /index\.[0-9a-f]{12}\.(wasm|data)$/.test(r.name)).map((r) => [r.name.split('.').pop(), r.responseEnd])));
  assert.ok(ends.wasm && ends.data, JSON.stringify(ends));
  const full = steps.find((t) => t.pct === 100).at;
  assert.ok(full >= Math.max(ends.wasm, ends.data) - 20, '100 % at ' + full + ' ms, the files in at ' + JSON.stringify(ends));
  assert.ok(steps.some((t) => t.pct < 100 && t.at > Math.min(ends.wasm, ends.data)), 'still counting after the first file was in');
  assert.equal(await page.evaluate(() => orbPage.streamed), true, 'compiled as it arrived');
  assert.equal(await page.locator('#orb-progress').isVisible(), false, 'the bar gone once the game runs');
  await ctx.close();
});

test('a phone turned sideways shows the game at the full height, and beside it a hint to turn the phone', async () => {
  const ctx = await newPhone(browser, servers, { viewport: { width: 844, height: 390 }, locale: 'zh-CN' });
  const page = await ctx.newPage();
  const problems = [];
  watchProblems(page, problems);
  await page.goto(servers.pageUrl);
  await waitFor(page, {}, (s) => s.scene === 'TutorialScene', 'the welcome');
  const hint = page.locator('#notice-turn');
  await hint.waitFor();
  assert.equal(await hint.textContent(), '把手机竖过来，游戏会显示得更大。');
  await page.waitForTimeout(300);
  const area = await gameArea(page);
  assert.ok(Math.abs(area.height - 390) <= 1 && area.y >= -0.5, 'the game takes the full height: ' + JSON.stringify(area));
  const box = await page.locator('#notice').boundingBox();
  assert.ok(box.x >= area.x + area.width - 0.5 || box.x + box.width <= area.x + 0.5,
    'the hint beside the game, not over it: ' + JSON.stringify({ box, area }));
  await screenshot(page, 'pwa-3-sideways-zh');
  // Upright again: the hint goes, the game fills the width.
  await page.setViewportSize({ width: 390, height: 844 });
  await hint.waitFor({ state: 'detached' });
  await page.waitForTimeout(300);
  const upright = await gameArea(page);
  assert.ok(Math.abs(upright.width - 390) <= 1, 'the game takes the full width upright: ' + JSON.stringify(upright));
  assert.deepEqual(problems, []);
  await ctx.close();
});
