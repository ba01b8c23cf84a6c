// What the browser test and the browser benchmark share: the page served on
// loopback (web/serve.py, or nginx with the documented web/nginx.conf), the
// real orbshrine-cloud for the time endpoints, Debian's chromium driven by
// playwright-core, and the game's probe.
//
// Environment: ORB_WEB_BUILD (the web build, default build-web; the page is
// its page/ folder), ORB_CLOUD_BIN
// (default build/server/orbshrine-cloud), ORB_CHROMIUM (default: chromium on
// PATH).
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const WEB_BUILD = path.resolve(process.env.ORB_WEB_BUILD || path.join(ROOT, 'build-web'));
// The page as deployed (web/publish.py).
export const PAGE_DIR = path.join(WEB_BUILD, 'page');
// Where the browser tests put their screenshots.
export const SHOTS = path.resolve(process.env.ORB_WEB_SHOTS || path.join(WEB_BUILD, 'screenshots'));
const CLOUD_BIN = path.resolve(process.env.ORB_CLOUD_BIN || path.join(ROOT, 'build/server/orbshrine-cloud'));
// Where the shipped settings point the time endpoints (assets/settings.json).
export const SHIPPED_CLOUD = 'http://127.0.0.1:8787';
export const CANVAS_W = 720;
export const CANVAS_H = 1280;

function findChromium() {
  if (process.env.ORB_CHROMIUM) return process.env.ORB_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', 'command -v ' + name], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (Debian package chromium; or set ORB_CHROMIUM)');
}

// Starts a child and resolves with the first stdout/stderr line that matches.
function startChild(cmd, args, pattern, what) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let seen = '';
    const timer = setTimeout(() => {
      child.kill();
      reject(new Error(what + ' did not start within 15 s:\n' + seen));
    }, 15000);
    const look = (chunk) => {
      seen += chunk;
      const m = pattern.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolve({ child, match: m });
      }
    };
    child.stdout.setEncoding('utf8').on('data', look);
    child.stderr.setEncoding('utf8').on('data', look);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(what + ' ended (status ' + code + '):\n' + seen));
    });
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// nginx's main configuration around the documented server block, for a
// process of its own (no daemon, no master, its files in `dir`), and the
// block itself as it stands but for its address and folder: each of those
// lines must be there once, so the test runs what the documentation gives.
export function nginxConfig(dir, port, root) {
  const site = readFileSync(path.join(ROOT, 'web/nginx.conf'), 'utf8');
  const edits = [
    [/^(\s*)listen 80;$/m, `$1listen 127.0.0.1:${port};`],
    [/^\s*listen \[::\]:80;\n/m, ''],
    [/^(\s*)root \/var\/www\/orbshrine;$/m, `$1root ${root};`],
  ];
  let mine = site;
  for (const [re, to] of edits) {
    if ((site.match(new RegExp(re.source, 'gm')) || []).length !== 1) throw new Error('web/nginx.conf has no single line ' + re);
    mine = mine.replace(re, to);
  }
  writeFileSync(path.join(dir, 'site.conf'), mine);
  const temp = (n) => `${n}_temp_path ${path.join(dir, n)};`;
  writeFileSync(path.join(dir, 'nginx.conf'), [
    'daemon off;', 'master_process off;', 'worker_processes 1;', `pid ${path.join(dir, 'nginx.pid')};`,
    `error_log ${path.join(dir, 'error.log')} warn;`,
    // Debian's module for brotli_static (modules-enabled loads it on a deployment).
    'load_module /usr/lib/nginx/modules/ngx_http_brotli_static_module.so;',
    'events { worker_connections 128; }',
    'http {', `access_log ${path.join(dir, 'access.log')};`,
    ...['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map(temp),
    'default_type application/octet-stream;', `include ${path.join(dir, 'site.conf')};`, '}', '',
  ].join('\n'));
}

// The page's server on loopback, serving `dir`: web/serve.py, or with
// nginx: true Debian's nginx on the documented server block.
export async function startPage({ dir = PAGE_DIR, nginx = false, port = 0 } = {}) {
  if (!existsSync(path.join(dir, 'index.html'))) throw new Error('no page in ' + dir + '; run scripts/web.sh');
  if (!nginx) {
    const p = await startChild('python3', [path.join(ROOT, 'web/serve.py'), '--dir', dir, '--port', String(port)],
      /^(http:\/\/\S+)\n/m, 'web/serve.py');
    const url = p.match[1];
    return { url, port: Number(new URL(url).port), stop: () => stopChild(p.child) };
  }
  const conf = mkdtempSync(path.join(os.tmpdir(), 'orbshrine-nginx-'));
  const at = port || await freePort();
  nginxConfig(conf, at, path.resolve(dir));
  const child = spawn('nginx', ['-p', conf, '-c', path.join(conf, 'nginx.conf'), '-e', path.join(conf, 'error.log')],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  child.stdout.setEncoding('utf8').on('data', (c) => { said += c; });
  child.stderr.setEncoding('utf8').on('data', (c) => { said += c; });
  const ended = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  const url = `http://127.0.0.1:${at}/`;
  for (const end = Date.now() + 15000; ;) {
    const code = await Promise.race([ended, new Promise((r) => setTimeout(() => r(undefined), 100))]);
    if (code !== undefined) {
      rmSync(conf, { recursive: true, force: true });
      throw new Error('nginx ended (status ' + code + '):\n' + said);
    }
    if (await fetch(url).then((r) => r.ok, () => false)) break;
    if (Date.now() > end) {
      child.kill();
      throw new Error('nginx did not answer within 15 s:\n' + said);
    }
  }
  return {
    url, port: at, conf,
    stop: async () => {
      await stopChild(child);
      rmSync(conf, { recursive: true, force: true });
    },
  };
}

function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  child.removeAllListeners('exit');
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill();
  return gone;
}

// The page and the backend on free loopback ports; the backend's accounts
// and backups in a folder of its own, gone when it stops (its default folder
// is the machine user's, and would keep the accounts a run made). `options`
// are startPage's; stopPage() and startPage() end the page's server and
// start it again on the same address (a network gone, a new build served).
export async function startServers(options = {}) {
  if (!existsSync(CLOUD_BIN)) throw new Error('no ' + CLOUD_BIN + '; build the desktop game first');
  let page = await startPage(options);
  const cloudDir = mkdtempSync(path.join(os.tmpdir(), 'orbshrine-web-cloud-'));
  let cloud;
  try {
    cloud = await startChild(CLOUD_BIN, ['--host', '127.0.0.1', '--port', '0', '--data-dir', cloudDir],
      /listening on (http:\/\/127\.0\.0\.1:\d+)/, 'orbshrine-cloud');
  } catch (e) {
    await page.stop();
    rmSync(cloudDir, { recursive: true, force: true });
    throw e;
  }
  const servers = {
    pageUrl: page.url,
    cloudUrl: cloud.match[1],
    async stopPage() {
      if (page) await page.stop();
      page = null;
    },
    async startPage(more = {}) {
      await servers.stopPage();
      page = await startPage({ ...options, ...more, port: Number(new URL(servers.pageUrl).port) });
    },
    async stop() {
      cloud.child.removeAllListeners('exit');
      cloud.child.once('exit', () => rmSync(cloudDir, { recursive: true, force: true }));
      cloud.child.kill();
      await servers.stopPage();
    },
  };
  return servers;
}

function browserOptions() {
  return {
    executablePath: findChromium(),
    // Chromium refuses to start as root with its sandbox on.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  };
}

export async function launchBrowser() {
  return chromium.launch(browserOptions());
}

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true, locale: 'en-US' };

// A browser context like a phone's, its requests for the shipped backend
// address sent to the backend started here, and nothing else leaving the
// machine (the public time endpoint fails at once, as it would offline).
export async function newPhone(browser, servers, options = {}) {
  const ctx = await browser.newContext({ ...PHONE, ...options });
  await preparePhone(ctx, servers);
  return ctx;
}

// The same phone with a browser profile of its own in `dir`, kept on disk as
// a player's is: Chromium calls no page installable in an incognito profile,
// which every newPhone is.
export async function persistentPhone(dir, servers, options = {}) {
  const ctx = await chromium.launchPersistentContext(dir, { ...browserOptions(), ...PHONE, ...options });
  await preparePhone(ctx, servers);
  return ctx;
}

async function preparePhone(ctx, servers) {
  // Headless chromium lets any page play sound; a phone's browser does not
  // until the player has touched the page, and only some events count as
  // that: a lifted finger, a mouse press, a key (a finger put down does
  // not). The same rule, played here (headless chromium also reports every
  // page as already activated, so the rule keeps its own record): a new
  // audio context starts suspended and resumes only within 5 s of such an
  // event. window.orbAudioResumes records each try.
  await ctx.addInitScript(() => {
    const Real = window.AudioContext;
    if (!Real) return;
    let activatedAt = -Infinity;
    const activate = (e) => {
      if (e.isTrusted && !(e.type === 'pointerup' && e.pointerType === 'mouse')) activatedAt = performance.now();
    };
    for (const type of ['touchend', 'pointerup', 'mousedown', 'keydown']) window.addEventListener(type, activate, true);
    window.orbAudioResumes = [];
    class PolicedAudioContext extends Real {
      constructor(...args) {
        super(...args);
        super.suspend();
      }
      resume() {
        const allowed = performance.now() - activatedAt < 5000;
        window.orbAudioResumes.push(allowed);
        // Refused, the context just stays suspended (chromium leaves the promise pending).
        return allowed ? super.resume() : new Promise(() => {});
      }
    }
    window.AudioContext = PolicedAudioContext;
    window.webkitAudioContext = PolicedAudioContext;
  });
  await ctx.route((url) => !url.href.startsWith(servers.pageUrl), (route) => {
    const url = route.request().url();
    if (url.startsWith(SHIPPED_CLOUD + '/')) return route.continue({ url: servers.cloudUrl + url.slice(SHIPPED_CLOUD.length) });
    return route.abort('internetdisconnected');
  });
}

// Collects into `problems` what a test of the page must not see: errors of
// the page, the game's own error lines and sounds it cannot play (the
// unreachable public time endpoint only warns, as expected here).
export function watchProblems(page, problems) {
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('console', (m) => {
    if (m.text().includes('[ERROR]') || m.text().includes('[WARN] sound')) problems.push(m.text());
  });
}

export async function screenshot(page, name) {
  await page.screenshot({ path: path.join(SHOTS, name + '.png') });
}

// The game's probe (orb_web_probe in src/frontend/web_main.cpp).
export async function probe(page, request = {}) {
  return page.evaluate((req) => {
    if (typeof Module === 'undefined' || !Module.calledRun || !Module._orb_web_probe) return null;
    return JSON.parse(Module.ccall('orb_web_probe', 'string', ['string'], [JSON.stringify(req)]));
  }, request);
}

// Polls the probe until check(state) gives a truthy value, which is returned.
export async function waitFor(page, request, check, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let state = null;
  for (;;) {
    state = await probe(page, request);
    const v = state && check(state);
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what + '; last state: ' + JSON.stringify(state));
    await page.waitForTimeout(100);
  }
}

// Page coordinates of a point on the game's 720x1280 canvas: the canvas
// element fills the page and the game sits in it letterboxed, centred, at
// the largest scale that fits.
export async function toPage(page, x, y) {
  const box = await page.locator('#canvas').boundingBox();
  const scale = Math.min(box.width / CANVAS_W, box.height / CANVAS_H);
  return {
    x: box.x + (box.width - CANVAS_W * scale) / 2 + x * scale,
    y: box.y + (box.height - CANVAS_H * scale) / 2 + y * scale,
  };
}

export async function centreOf(page, node) {
  return toPage(page, node.x + node.w / 2, node.y + node.h / 2);
}

// The game's 720x1280 picture on the page, between its black bars.
export async function gameArea(page) {
  const a = await toPage(page, 0, 0);
  const b = await toPage(page, CANVAS_W, CANVAS_H);
  return { x: a.x, y: a.y, width: b.x - a.x, height: b.y - a.y };
}

// A finger's tap, and a mouse click, on the centre of a game object.
export async function tapOn(page, node) {
  const c = await centreOf(page, node);
  await page.touchscreen.tap(c.x, c.y);
}

export async function clickOn(page, node) {
  const c = await centreOf(page, node);
  await page.mouse.click(c.x, c.y);
}

// One finger drawn through the given canvas points, as a player swipes.
export async function swipe(page, points) {
  const cdp = await page.context().newCDPSession(page);
  const at = [];
  for (const p of points) at.push(await toPage(page, p.x, p.y));
  const touch = (type, p) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: p ? [{ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 }] : [] });
  await touch('touchStart', at[0]);
  for (let i = 1; i < at.length; ++i) {
    // Steps in between, so no orb on the way is jumped over.
    for (let s = 1; s <= 6; ++s) {
      await touch('touchMove', { x: at[i - 1].x + (at[i].x - at[i - 1].x) * s / 6, y: at[i - 1].y + (at[i].y - at[i - 1].y) * s / 6 });
      await page.waitForTimeout(16);
    }
  }
  await touch('touchEnd', null);
  await cdp.detach();
}

// The orbs of a kind (0 blue … 5 gold) waiting on the play screen.
export const waiting = (s, kind) => (s.orbs || []).filter((o) => o.kind === kind && !o.collecting);

// Runs fn(arg) in the page without counting as the player's doing: Playwright's
// own evaluate gives the page a user activation (as a tap does), which would
// hide what a share does once the tap's activation has run out.
export async function quietly(page, fn, arg) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const r = await cdp.send('Runtime.evaluate', {
      expression: '(' + fn.toString() + ')(' + JSON.stringify(arg ?? null) + ')',
      userGesture: false, awaitPromise: true, returnByValue: true,
    });
    if (r.exceptionDetails) throw new Error('in the page: ' + (r.exceptionDetails.exception?.description || r.exceptionDetails.text));
    return r.result.value;
  } finally {
    await cdp.detach();
  }
}

// Hides the page as a browser hides a background tab, or shows it again:
// requestAnimationFrame holds its callbacks while hidden, and the page hears
// of it through visibilitychange. Returns what the game's probe says at once,
// before any frame has run.
export async function setHidden(page, hidden) {
  return quietly(page, (h) => {
    if (!window.orbHeldFrames) {
      const real = window.requestAnimationFrame.bind(window);
      window.orbHeldFrames = [];
      window.requestAnimationFrame = (cb) => (window.orbHidden ? window.orbHeldFrames.push(cb) : real(cb));
      window.orbRealRaf = real;
    }
    window.orbHidden = h;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
    const state = JSON.parse(Module.ccall('orb_web_probe', 'string', ['string'], ['{}']));
    if (!h) window.orbHeldFrames.splice(0).forEach((cb) => window.orbRealRaf(cb));
    return state;
  }, hidden);
}

// A new player's page: loaded, the welcome skipped with a tap, on the play screen.
export async function skipWelcome(page, url) {
  await page.goto(url);
  const skip = await waitFor(page, { nodes: ['ButtonSkip'] },
    (s) => s.scene === 'TutorialScene' && s.nodes.ButtonSkip, 'the welcome screen');
  await tapOn(page, skip);
  await waitFor(page, {}, (s) => s.scene === 'GameScene', 'the play screen');
}
