// The page's side of the saved game, run before the game's main().
//
// - One page at a time: the browser's lock "orbshrine-save" is held for the
//   page's life. A second tab would load the same save, and whichever synced
//   last would wipe the other's progress, so it waits with a notice instead.
// - Load before open: the save folder is IndexedDB-backed (IDBFS) and is
//   filled from IndexedDB before main() opens the store.
// - Sync after flush: each commit of the store calls Module.orbSaveSync(),
//   which copies the folder to IndexedDB. Syncs never overlap; one asked for
//   during another runs right after it. A failed sync is written to the
//   game's log, shown by the game as it shows a failed save (its strip
//   under the tier panels, in the player's language), and tried again until
//   it works.
//   IDBFS never calls back when IndexedDB fails a request after accepting
//   it (a write refused at commit, as on a full disk): a sync or load that
//   has not answered within save.timeoutMs counts as failed.
// - A save that could not be loaded is never overwritten: the game then runs
//   without saving and the page says so.
// - The sound starts on the player's first tap.
(function () {
  'use strict';
  var SAVE_DIR = '/orbshrine';
  var RETRY_MS = 5000;
  var save = {
    loaded: false,     // the folder holds what IndexedDB held
    running: false,    // a sync is under way
    again: false,      // another sync was asked for meanwhile
    failing: '',       // why the last sync failed ('' = it worked)
    retry: 0,
    syncs: 0,          // completed syncs (for tests and the benchmark)
    failures: 0,
    pendingLog: [],    // lines for the game's log from before it opened
    timeoutMs: 10000,
  };
  Module.orbSave = save;

  function describe(err) {
    if (!err) return 'unknown error';
    if (err.name === 'Error' && err.message) return err.message;
    if (err.name && err.message) return err.name + ': ' + err.message;
    if (typeof err.errno === 'number') return 'file error ' + err.errno;
    return String(err);
  }

  // Lines for the game's log (level 0 info, 1 warning, 2 error); held until
  // the game has opened its log.
  function log(level, text) {
    (level >= 2 ? console.error : level === 1 ? console.warn : console.log)('orbshrine: ' + text);
    if (save.pendingLog) save.pendingLog.push([level, text]);
    else Module.ccall('orb_web_log', null, ['number', 'string'], [level, text]);
  }

  function notice(id, text) {
    var box = document.getElementById('notice');
    if (!box) return;
    var line = document.getElementById('notice-' + id);
    if (!text) {
      if (line) line.remove();
    } else {
      if (!line) {
        line = document.createElement('p');
        line.id = 'notice-' + id;
        box.appendChild(line);
      }
      line.textContent = text;
    }
    box.hidden = !box.firstChild;
  }
  Module.orbShowProblem = function (text) { notice('problem', text); };

  // FS.syncfs with an answer guaranteed: its own, or a failure at the timeout
  // (an answer after that is dropped; the next sync covers it).
  function syncfs(populate, done) {
    var answered = false;
    var limit = save.timeoutMs;
    var timer = setTimeout(function () {
      answered = true;
      done(new Error('the browser\'s storage did not answer within ' + limit / 1000 + ' s'));
    }, limit);
    FS.syncfs(populate, function (err) {
      if (answered) return;
      answered = true;
      clearTimeout(timer);
      done(err);
    });
  }

  Module.orbSaveOpened = function () {
    var lines = save.pendingLog;
    save.pendingLog = null;
    lines.forEach(function (l) { log(l[0], l[1]); });
    // The store has just made or checked its file; keep that too.
    Module.orbSaveSync();
  };

  Module.orbSaveSync = function () {
    if (!save.loaded) return;
    if (save.running) {
      save.again = true;
      return;
    }
    save.running = true;
    syncfs(false, function (err) {
      save.running = false;
      if (err) {
        var why = describe(err);
        save.failures++;
        if (save.failing !== why) log(2, 'the saved game could not be written to this browser\'s storage (' + why + ')');
        save.failing = why;
        Module.ccall('orb_web_copy_problem', null, ['number'], [err && err.name === 'QuotaExceededError' ? 1 : 2]);
        if (!save.retry) save.retry = setTimeout(function () { save.retry = 0; Module.orbSaveSync(); }, RETRY_MS);
      } else {
        save.syncs++;
        if (save.failing) {
          log(0, 'the saved game reached this browser\'s storage again');
          Module.ccall('orb_web_copy_problem', null, ['number'], [0]);
        }
        save.failing = '';
      }
      if (save.again) {
        save.again = false;
        Module.orbSaveSync();
      }
    });
  };

  function load() {
    FS.mkdir(SAVE_DIR);
    FS.mount(IDBFS, {}, SAVE_DIR);
    syncfs(true, function (err) {
      if (err) {
        var why = describe(err);
        log(2, 'the saved game could not be read from this browser\'s storage (' + why + '); this visit is not saved');
        notice('load', 'Your saved game could not be read from this browser\'s storage (' + why + '). ' +
                       'This visit will not be saved; reload the page to try again.');
      } else {
        save.loaded = true;
      }
      removeRunDependency('orb-save');
    });
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    addRunDependency('orb-save');
    if (!(navigator.locks && navigator.locks.request)) {
      load();
      return;
    }
    navigator.locks.request('orbshrine-save', {ifAvailable: true}, function (lock) {
      if (!lock) {
        notice('lock', 'Orb Shrine is already open in another tab or window of this browser. ' +
                       'Close it there, then reload this page.');
        if (Module.setStatus) Module.setStatus('');
        return undefined;
      }
      load();
      return new Promise(function () {});  // held while the page lives
    });
  });

  // Browsers keep a page's sound suspended until the player interacts with
  // it, and only some events count: a finger lifted (not put down), a mouse
  // press, a key. SDL resumes its sound once, on the first touch or press it
  // sees, which on a phone comes too early to be allowed; so every such
  // event tries again until the sound runs.
  var RESUME_EVENTS = ['touchend', 'pointerup', 'mousedown', 'keydown'];
  function resumeAudio() {
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (!ctx) return;
    if (ctx.state === 'running') {
      RESUME_EVENTS.forEach(function (type) { window.removeEventListener(type, resumeAudio, true); });
    } else if (ctx.state === 'suspended') {
      ctx.resume().then(resumeAudio, function () {});
    }
  }
  RESUME_EVENTS.forEach(function (type) { window.addEventListener(type, resumeAudio, true); });

  // A page going out of sight (a phone may end it there without a word) or
  // closing flushes what is still in memory; that commit syncs.
  function flush() {
    if (Module._orb_web_flush && save.pendingLog === null) Module._orb_web_flush();
    if (save.failing) Module.orbSaveSync();
  }
  window.addEventListener('pagehide', flush);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') flush();
  });
})();
