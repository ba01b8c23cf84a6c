// The browser build's numbers, in headless chromium on a phone-sized page
// (390x844 at 2x; SwiftShader draws, so the GPU process's work is the CPU's
// here too), the page served by web/serve.py on loopback:
//
// - the first frame, cold (a new profile: nothing cached, no service worker)
//   and warm (the same profile again: the service worker's copy), from the
//   navigation to the game's first present (Module.orbFirstFrameAt), medians
//   of five, with the bytes that came over the network before it (each
//   response's encoded length, headers included, from CDP's Network events);
// - at 572 orbs (every tier at its largest capacity, a late game written by
//   the desktop game's headless mode and put into the page's storage), on a
//   still screen and during a swipe, 10 s each: the turns of the game's loop
//   that drew and those that did not, the game's work per drawn turn (its
//   own timer: events, step, sound, drawing calls), the page's renderer
//   process's CPU time per drawn frame (the main thread and what the page
//   runs beside it), and the GPU process's share of a core (Chrome's process
//   metrics, CDP SystemInfo.getProcessInfo);
// - the GPU process's share for two pages of reference on the same screen:
//   one that draws nothing and one that clears a WebGL canvas each frame.
//
//   node bench/browser_bench.mjs [--desktop DIR]
//
// --desktop DIR names the folder bench/run_figures.sh wrote the desktop's
// figures to in the same run (start_bench, frame_bench): their first start
// and BM_StepAndRender are printed beside the page's, with the ratios the
// page's targets are set in. ORB_GAME_BIN names the desktop game (default
// build/orbshrine), which writes the late-game save from the seed its
// build's idle_bench prints; the rest as for web/test (harness.mjs). The
// figures also go to browser_bench.json in DIR (or the web build).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ROOT, WEB_BUILD, startServers, launchBrowser, newPhone, probe, waitFor, toPage } from '../web/test/harness.mjs';

const GAME_BIN = path.resolve(process.env.ORB_GAME_BIN || path.join(ROOT, 'build/orbshrine'));
const args = process.argv.slice(2);
const DESKTOP = args[0] === '--desktop' ? path.resolve(args[1]) : null;
const VISITS = 5;
const WINDOW_MS = 10000;

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// Every facility and character at level 100, every tier's reference time
// long past: each tier fills to its largest capacity once the game sees
// today's time. The seed is the native benchmarks' own late game.
function lateGameSave() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'orbshrine-bench-'));
  const seed = execFileSync(path.join(path.dirname(GAME_BIN), 'bench/idle_bench'), ['--print-seed'], { encoding: 'utf8' });
  execFileSync(GAME_BIN, ['--headless', '--data-dir', path.join(dir, 'save'), '--locale', 'en_US'],
    { input: seed, encoding: 'utf8', stdio: ['pipe', 'pipe', 'inherit'] });
  const bytes = readFileSync(path.join(dir, 'save', 'prefs.sqlite3'));
  rmSync(dir, { recursive: true, force: true });
  return bytes;
}

// Puts a save file into the page's IndexedDB storage with the page's own
// file system code, in a tab that cannot start the game: another tab holds
// the game's lock meanwhile.
async function seedStorage(ctx, servers, bytes) {
  const holderUrl = servers.pageUrl + 'bench-lock-holder';
  await ctx.route(holderUrl, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>lock</title>' }));
  const holder = await ctx.newPage();
  await holder.goto(holderUrl);
  await holder.evaluate(() => new Promise((held) => {
    navigator.locks.request('orbshrine-save', () => { held(); return new Promise((r) => { window.release = r; }); });
  }));
  const writer = await ctx.newPage();
  await writer.goto(servers.pageUrl);
  await writer.locator('#notice-lock').waitFor();
  await writer.evaluate(async (data) => {
    const sync = (populate) => new Promise((ok, fail) => FS.syncfs(populate, (e) => (e ? fail(e) : ok())));
    FS.mkdir('/orbshrine');
    FS.mount(IDBFS, {}, '/orbshrine');
    await sync(true);
    FS.writeFile('/orbshrine/prefs.sqlite3', new Uint8Array(data));
    await sync(false);
  }, [...bytes]);
  await writer.close();
  await holder.evaluate(() => window.release());
  await holder.close();
}

// CPU seconds so far of the GPU process and of each renderer process.
async function processCpu(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const renderers = {};
  let gpu = 0;
  for (const p of processInfo) {
    if (p.type === 'GPU') gpu += p.cpuTime;
    if (p.type === 'renderer') renderers[p.id] = p.cpuTime;
  }
  return { gpu, renderers, at: performance.now() };
}

// Shares of a core between two readings: the GPU process's, and the busiest
// renderer's (the page's own; the others idle), with its CPU seconds.
function shares(a, b) {
  const seconds = (b.at - a.at) / 1000;
  let renderer = 0;
  for (const [id, t] of Object.entries(b.renderers)) renderer = Math.max(renderer, t - (a.renderers[id] || 0));
  return { seconds, gpu: (b.gpu - a.gpu) / seconds, renderer: renderer / seconds, rendererSeconds: renderer };
}

// A visit to the page in `ctx`: the first frame's time from the navigation,
// and what came over the network before it (CDP's wall clock for each
// response's end against the page's clock at the first frame).
async function visit(ctx, servers) {
  const page = await ctx.newPage();
  const cdp = await ctx.newCDPSession(page);
  await cdp.send('Network.enable');
  const started = new Map();
  const done = [];
  let offset = null;
  cdp.on('Network.requestWillBeSent', (e) => {
    started.set(e.requestId, e.request.url);
    if (offset === null) offset = e.wallTime * 1000 - e.timestamp * 1000;
  });
  const responses = new Map();
  cdp.on('Network.responseReceived', (e) => responses.set(e.requestId, e.response));
  cdp.on('Network.loadingFinished', (e) => done.push({ id: e.requestId, bytes: e.encodedDataLength, end: e.timestamp * 1000 }));
  await page.goto(servers.pageUrl);
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.orbFirstFrameAt, null, { timeout: 60000, polling: 50 });
  const t = await page.evaluate(() => ({ firstFrame: Module.orbFirstFrameAt, wallAt: performance.timeOrigin + Module.orbFirstFrameAt,
    phases: { ...orbPage.times, frame: Module.orbFirstFrameAt } }));
  await page.waitForTimeout(300);
  const files = [];
  for (const d of done) {
    if (offset === null || d.end + offset > t.wallAt) continue;
    const r = responses.get(d.id) || {};
    const name = (started.get(d.id) || '').split('/').pop() || 'index.html';
    files.push({ name, bytes: d.bytes, encoding: (r.headers || {})['content-encoding'] || (r.headers || {})['Content-Encoding'] || '',
      fromServiceWorker: !!r.fromServiceWorker, fromCache: !!r.fromDiskCache });
  }
  await cdp.detach();
  return { page, firstFrame: t.firstFrame, phases: t.phases, files, bytes: files.reduce((n, f) => n + f.bytes, 0) };
}

async function firstFrames(browser, servers) {
  const cold = [];
  const warm = [];
  for (let i = 0; i < VISITS; ++i) {
    const ctx = await newPhone(browser, servers);
    const a = await visit(ctx, servers);
    cold.push(a);
    // The service worker's copy in place before the second visit.
    await a.page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }));
      }
    });
    await a.page.close();
    const b = await visit(ctx, servers);
    warm.push(b);
    await ctx.close();
  }
  return { cold, warm };
}

const orbCount = (s) => (s.orbs || []).reduce((n, o) => n + o.orbs, 0);

// One 10 s window on the page: its turns and the processes' CPU.
async function measure(page, cpuCdp, during) {
  await probe(page, { resetFrames: true });
  const a = await processCpu(cpuCdp);
  await during();
  const b = await processCpu(cpuCdp);
  const state = await probe(page, {});
  const s = shares(a, b);
  const f = state.frames;
  return {
    orbs: orbCount(state),
    seconds: s.seconds,
    turns: f.count,
    drawn: f.drawn.count,
    still: f.still.count,
    drawnWorkMs: { mean: f.drawn.mean, p50: f.drawn.p50, p95: f.drawn.p95 },
    stillWorkMs: { mean: f.still.mean, p50: f.still.p50 },
    gpuShare: s.gpu,
    rendererShare: s.renderer,
    rendererMsPerDrawnFrame: f.drawn.count ? (1000 * s.rendererSeconds) / f.drawn.count : null,
  };
}

// A finger drawn to and fro across the orbs for the window's length, a move a frame.
async function swipeFor(page, ms) {
  const cdp = await page.context().newCDPSession(page);
  const a = await toPage(page, 60, 700);
  const b = await toPage(page, 660, 900);
  const touch = (type, p) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: p ? [{ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 }] : [] });
  await touch('touchStart', a);
  const end = Date.now() + ms;
  for (let i = 0; Date.now() < end; ++i) {
    const f = (i % 120) / 60;
    const k = f <= 1 ? f : 2 - f;
    await touch('touchMove', { x: a.x + (b.x - a.x) * k, y: a.y + (b.y - a.y) * ((i % 30) / 30) });
    await page.waitForTimeout(16);
  }
  await touch('touchEnd', null);
  await cdp.detach();
}

async function at572(browser, servers, cpuCdp, save) {
  const ctx = await newPhone(browser, servers);
  await seedStorage(ctx, servers, save);
  const page = await ctx.newPage();
  await page.goto(servers.pageUrl);
  await waitFor(page, {}, (s) => s.scene === 'GameScene' && orbCount(s) === 572, '572 orbs on the play screen', 60000);
  // The late game opens on the bonus offer: closed, so that the swipe reaches the orbs.
  const no = 'CanvasReward/ImageMsgBox/ButtonNo';
  const close = await waitFor(page, { nodes: [no] }, (s) => s.nodes[no], 'the bonus offer', 20000);
  const c = await toPage(page, close.x + close.w / 2, close.y + close.h / 2);
  await page.touchscreen.tap(c.x, c.y);
  await waitFor(page, { nodes: [no] }, (s) => s.nodes[no] === null && s, 'the bonus offer closed');
  await page.waitForTimeout(3000);
  const still = await measure(page, cpuCdp, () => page.waitForTimeout(WINDOW_MS));
  await page.screenshot({ path: path.join(WEB_BUILD, 'bench-572.png') });
  const swipe = await measure(page, cpuCdp, () => swipeFor(page, WINDOW_MS));
  await ctx.close();
  return { still, swipe };
}

// The GPU process on pages of reference: one that draws nothing, one that
// clears a canvas the page's size each frame.
async function references(browser, servers, cpuCdp) {
  const pages = {
    blank: '<!doctype html><body style="margin:0;background:#000">',
    clear: '<!doctype html><body style="margin:0;background:#000"><canvas id=c style="width:100vw;height:100vh;display:block"></canvas>' +
      '<script>c.width=innerWidth*devicePixelRatio;c.height=innerHeight*devicePixelRatio;const g=c.getContext("webgl");' +
      '(function f(){g.clearColor(0,0,0,1);g.clear(g.COLOR_BUFFER_BIT);requestAnimationFrame(f)})()</script>',
  };
  const out = {};
  for (const [name, html] of Object.entries(pages)) {
    const ctx = await newPhone(browser, servers);
    const url = servers.pageUrl + 'bench-' + name;
    await ctx.route(url, (route) => route.fulfill({ contentType: 'text/html', body: html }));
    const page = await ctx.newPage();
    await page.goto(url);
    await page.waitForTimeout(2000);
    const a = await processCpu(cpuCdp);
    await page.waitForTimeout(WINDOW_MS);
    out[name] = shares(a, await processCpu(cpuCdp)).gpu;
    await ctx.close();
  }
  return out;
}

// A benchmark's median real time in milliseconds from Google Benchmark's console output.
function desktopFigure(file, name) {
  if (!DESKTOP || !existsSync(path.join(DESKTOP, file))) return null;
  const line = readFileSync(path.join(DESKTOP, file), 'utf8').split('\n')
    .find((l) => l.startsWith(name) && /^\S*_median\s/.test(l));
  const m = line && /\s([0-9.]+) (ms|us|ns)\s/.exec(line);
  return m ? Number(m[1]) * { ms: 1, us: 1e-3, ns: 1e-6 }[m[2]] : null;
}

function phases(visits) {
  const out = {};
  for (const k of ['data', 'compiled', 'script', 'run', 'frame']) out[k] = Math.round(median(visits.map((v) => v.phases[k])));
  return out;
}

const fmt = (v, d = 1) => (v === null || v === undefined ? '-' : v.toFixed(d));
const pct = (v) => (100 * v).toFixed(1) + ' %';

const servers = await startServers();
const browser = await launchBrowser();
const cpuCdp = await browser.newBrowserCDPSession();
try {
  const ff = await firstFrames(browser, servers);
  const run = {
    firstFrame: {
      coldMs: median(ff.cold.map((v) => v.firstFrame)), warmMs: median(ff.warm.map((v) => v.firstFrame)),
      cold: ff.cold.map((v) => Math.round(v.firstFrame)), warm: ff.warm.map((v) => Math.round(v.firstFrame)),
      coldBytes: median(ff.cold.map((v) => v.bytes)), warmBytes: median(ff.warm.map((v) => v.bytes)),
      coldFiles: ff.cold[0].files,
      // Medians of the page's clock at each step: the data in, the WebAssembly
      // compiled, the script added, the game's run begun, its first frame.
      coldPhases: phases(ff.cold), warmPhases: phases(ff.warm),
    },
  };
  const save = lateGameSave();
  Object.assign(run, await at572(browser, servers, cpuCdp, save));
  run.reference = await references(browser, servers, cpuCdp);
  run.desktop = {
    firstStartMs: desktopFigure('start_bench.current.txt', 'BM_StartToFirstFrame/0/'),
    stepAndRenderMs: desktopFigure('frame_bench.current.txt', 'BM_StepAndRender_'),
  };

  console.log('bytes over the network before the first frame, cold visit:');
  for (const f of run.firstFrame.coldFiles) console.log('  %s %s %s', f.name.padEnd(26), String(f.bytes).padStart(9), f.encoding);
  console.log('  %s %s', 'total'.padEnd(26), String(run.firstFrame.coldBytes).padStart(9));
  console.log('first frame cold (new profile): median %d ms of %s; %d bytes sent', Math.round(run.firstFrame.coldMs),
    run.firstFrame.cold.join(', '), run.firstFrame.coldBytes);
  console.log('first frame warm (service worker): median %d ms of %s; %d bytes sent', Math.round(run.firstFrame.warmMs),
    run.firstFrame.warm.join(', '), run.firstFrame.warmBytes);
  for (const [name, p] of [['cold', run.firstFrame.coldPhases], ['warm', run.firstFrame.warmPhases]]) {
    console.log('  %s, ms from the navigation: data in %d, WebAssembly compiled %d, script added %d, run begun %d, first frame %d',
      name, p.data, p.compiled, p.script, p.run, p.frame);
  }
  for (const [name, w] of [['still screen', run.still], ['swipe', run.swipe]]) {
    console.log('%s at %d orbs, %s s: %d turns, %d drew (%s a second), %d drew nothing', name, w.orbs, fmt(w.seconds),
      w.turns, w.drawn, fmt(w.drawn / w.seconds), w.still);
    console.log('  game work per drawn turn: mean %s ms, p50 %s ms, p95 %s ms; per turn that drew nothing: mean %s ms',
      fmt(w.drawnWorkMs.mean, 2), fmt(w.drawnWorkMs.p50, 2), fmt(w.drawnWorkMs.p95, 2), fmt(w.stillWorkMs.mean, 3));
    console.log('  renderer process %s of a core, %s ms per drawn frame; GPU process %s of a core',
      pct(w.rendererShare), fmt(w.rendererMsPerDrawnFrame, 2), pct(w.gpuShare));
  }
  console.log('GPU process on pages of reference: drawing nothing %s, clearing each frame %s',
    pct(run.reference.blank), pct(run.reference.clear));
  if (run.desktop.firstStartMs) {
    console.log('desktop first start %s ms: cold %s x, warm %s x', fmt(run.desktop.firstStartMs),
      fmt(run.firstFrame.coldMs / run.desktop.firstStartMs, 2), fmt(run.firstFrame.warmMs / run.desktop.firstStartMs, 2));
  }
  if (run.desktop.stepAndRenderMs) {
    console.log('desktop BM_StepAndRender %s ms: the page\'s drawn turn on a still screen %s x, during the swipe %s x',
      fmt(run.desktop.stepAndRenderMs, 2), fmt(run.still.drawnWorkMs.mean / run.desktop.stepAndRenderMs, 2),
      fmt(run.swipe.drawnWorkMs.mean / run.desktop.stepAndRenderMs, 2));
  }
  writeFileSync(path.join(DESKTOP || WEB_BUILD, 'browser_bench.json'), JSON.stringify(run, null, 2) + '\n');
} finally {
  await browser.close();
  await servers.stop();
}
