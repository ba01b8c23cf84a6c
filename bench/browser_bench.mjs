// The browser build's numbers, in headless chromium on a phone-sized page
// (SwiftShader draws, so the GPU's work is the CPU's here too):
//
// - what the page downloads (each file as sent, gzip, and as unpacked);
// - how long the page takes to load: from the navigation to the game's
//   first frame, on a first visit (empty storage), median of five;
// - the frame at 572 orbs (every tier at its largest capacity, a late game
//   seeded through the headless game): the work of one frame in the game's
//   loop (events, step, sound, drawing calls) and the interval between
//   frames the page achieves, over ten seconds.
//
//   node bench/browser_bench.mjs        (after scripts/web.sh and the desktop build)
//
// ORB_GAME_BIN names the desktop game (default build/orbshrine), which writes
// the late-game save from the seed its build's idle_bench prints; the rest as
// for web/test (harness.mjs).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ROOT, startServers, launchBrowser, newPhone, probe, waitFor } from '../web/test/harness.mjs';

const GAME_BIN = path.resolve(process.env.ORB_GAME_BIN || path.join(ROOT, 'build/orbshrine'));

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

async function firstVisit(browser, servers) {
  const ctx = await newPhone(browser, servers);
  const page = await ctx.newPage();
  await page.goto(servers.pageUrl);
  await waitFor(page, {}, (s) => s.scene !== '', 'the first frame', 60000);
  const t = await page.evaluate(() => {
    const nav = performance.getEntriesByType('navigation')[0];
    const files = {};
    for (const r of performance.getEntriesByType('resource')) {
      const name = r.name.split('/').pop();
      if (/^index\./.test(name)) files[name] = { sent: r.encodedBodySize, unpacked: r.decodedBodySize, ms: r.duration };
    }
    files['index.html'] = { sent: nav.encodedBodySize, unpacked: nav.decodedBodySize, ms: nav.duration };
    return { firstFrame: performance.now() - nav.startTime, files };
  });
  await ctx.close();
  return t;
}

async function frameAt572(browser, servers, bytes) {
  const ctx = await newPhone(browser, servers);
  await seedStorage(ctx, servers, bytes);
  const page = await ctx.newPage();
  await page.goto(servers.pageUrl);
  const orbs = (s) => (s.orbs || []).reduce((n, o) => n + o.orbs, 0);
  await waitFor(page, {}, (s) => s.scene === 'GameScene' && orbs(s) === 572, '572 orbs on the play screen', 60000);
  await page.waitForTimeout(1000);
  await probe(page, { resetFrames: true });
  // A player's pointer moving now and then: each move is input, so the loop
  // turns at its full rate whatever else is due.
  let moving = true;
  const mover = (async () => {
    for (let i = 0; moving; ++i) {
      await page.mouse.move(100 + (i % 2) * 100, 400);
      await page.waitForTimeout(500);
    }
  })();
  const intervals = await page.evaluate(() => new Promise((done) => {
    const out = [];
    let last = performance.now();
    const end = last + 10000;
    const step = (now) => {
      out.push(now - last);
      last = now;
      if (now < end) requestAnimationFrame(step);
      else done(out);
    };
    requestAnimationFrame(step);
  }));
  moving = false;
  await mover;
  const state = await probe(page, {});
  await page.screenshot({ path: path.join(ROOT, 'build-web', 'bench-572.png') });
  await ctx.close();
  intervals.sort((a, b) => a - b);
  return { orbs: orbs(state), work: state.frames, intervalMs: { p50: median(intervals), p95: intervals[Math.floor(intervals.length * 0.95)] } };
}

const servers = await startServers();
const browser = await launchBrowser();
try {
  const visits = [];
  for (let i = 0; i < 5; ++i) visits.push(await firstVisit(browser, servers));
  const files = visits[0].files;
  let sent = 0;
  let unpacked = 0;
  console.log('download        sent (bytes)   unpacked');
  for (const [name, f] of Object.entries(files).sort()) {
    sent += f.sent;
    unpacked += f.unpacked;
    console.log(name.padEnd(14), String(f.sent).padStart(12), String(f.unpacked).padStart(10));
  }
  console.log('total'.padEnd(14), String(sent).padStart(12), String(unpacked).padStart(10));
  console.log('page load to the first frame (first visit, loopback): median %d ms of %s',
    Math.round(median(visits.map((v) => v.firstFrame))), visits.map((v) => Math.round(v.firstFrame)).join(', '));
  const f = await frameAt572(browser, servers, lateGameSave());
  console.log('frame at %d orbs: work mean %s ms, p50 %s ms, p95 %s ms, max %s ms over %d frames',
    f.orbs, f.work.mean.toFixed(2), f.work.p50.toFixed(2), f.work.p95.toFixed(2), f.work.max.toFixed(2), f.work.count);
  console.log('frame interval at %d orbs: p50 %s ms, p95 %s ms', f.orbs, f.intervalMs.p50.toFixed(1), f.intervalMs.p95.toFixed(1));
} finally {
  await browser.close();
  servers.stop();
}
