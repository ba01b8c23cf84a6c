// The page's side of the game, run before the game's main().
//
// - The page's notices: under the game, never over it, in the player's
//   language (web/shell.html's words).
// - One page at a time: the browser's lock "orbshrine-save" is held for the
//   page's life. A second tab would load the same save, and whichever synced
//   last would wipe the other's progress, so it waits with a notice instead.
// - Storage first: where the browser has no IndexedDB, or refuses to open it
//   (some private windows), the game starts all the same, saves nothing and
//   says so once; it does not claim to have read a saved game.
// - Load before open: the save folder is IndexedDB-backed (IDBFS) and is
//   filled from IndexedDB before main() opens the store.
// - Sync after flush: each commit of the store, and each local backup made
//   or removed, calls Module.orbSaveSync(), which copies the folder to
//   IndexedDB. Syncs never overlap; one asked for during another runs right
//   after it. A failed sync is written to the game's log, shown by the game
//   as it shows a failed save (its strip under the tier panels, in the
//   player's language), and tried again until it works.
//   IDBFS never calls back when IndexedDB fails a request after accepting
//   it (a write refused at commit, as on a full disk): a sync or load that
//   has not answered within save.timeoutMs counts as failed.
// - A save that could not be loaded is never overwritten: the game then runs
//   without saving and the page says so.
// - Lasting storage: once the player has earned the first points of the
//   visit (the game calls Module.orbAskToKeep), the browser is asked to keep
//   the storage for good (navigator.storage.persist); the game's settings
//   panel says what it answered.
// - The player's files: an export is the browser's own download of it; an
//   import opens the browser's file picker, within the player's tap.
// - The sound starts on the player's first tap.
(function () {
  'use strict';
  var SAVE_DIR = '/orbshrine';
  var RETRY_MS = 5000;
  var save = {
    loaded: false,     // the folder holds what IndexedDB held
    storage: '',       // why the browser keeps nothing this visit ('' = it keeps the game)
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

  // ---------------------------------------------------------------- the page's notices
  //
  // Each notice is one line of the box under the canvas, by id: the page's
  // own words (an id of web/shell.html's words, with their values), shown in
  // the player's language and again in the new one when it changes, or a
  // text the game has already put in the player's language. Buttons on a
  // notice act and then remove it. The canvas is told its new size, so the
  // game lays itself out in what is left.
  var notices = [];
  function renderNotices() {
    var box = document.getElementById('notice');
    if (!box) return;
    box.textContent = '';
    notices.forEach(function (n) {
      var line = document.createElement('p');
      line.id = 'notice-' + n.id;
      line.appendChild(document.createTextNode(n.words ? orbWords.text(n.words, n.args) : n.text));
      (n.buttons || []).forEach(function (b) {
        var button = document.createElement('button');
        button.type = 'button';
        button.textContent = orbWords.text(b.words);
        if (b.quiet) button.className = 'quiet';
        button.addEventListener('click', function () {
          notice(n.id, null);
          b.act();
        });
        line.appendChild(document.createTextNode(' '));
        line.appendChild(button);
      });
      box.appendChild(line);
    });
    var was = box.hidden;
    box.hidden = notices.length === 0;
    if (was !== box.hidden || !box.hidden) window.dispatchEvent(new Event('resize'));
  }
  // `words` null removes the notice; `buttons` [{words, act, quiet}].
  function notice(id, words, args, buttons) {
    notices = notices.filter(function (n) { return n.id !== id; });
    if (words) notices.push({id: id, words: words, args: args, buttons: buttons});
    renderNotices();
  }
  function noticeText(id, text) {
    notices = notices.filter(function (n) { return n.id !== id; });
    if (text) notices.push({id: id, text: text});
    renderNotices();
  }
  Module.orbNotice = notice;
  Module.orbShowProblem = function (text) { noticeText('problem', text); };
  // The game's language, once it has read its saved game and whenever the
  // player changes it.
  Module.orbPageLanguage = function (tag) {
    if (tag === orbWords.language) return;
    orbWords.use(tag);
    renderNotices();
  };

  // ---------------------------------------------------------------- the saved game in the browser's storage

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
    if (save.storage) log(1, 'this browser keeps nothing for the game (' + save.storage + '); this visit is not saved');
    tellKeeping();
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

  // Whether the browser lets the page have IndexedDB at all: done(why), why
  // '' when it does. Also tells whether the game's database was made just
  // now (fresh: nothing was ever saved in this browser). Opened without a
  // version, as IDBFS opens it with its own.
  function probeStorage(done) {
    var answered = false;
    function answer(why, fresh) {
      if (answered) return;
      answered = true;
      clearTimeout(timer);
      done(why, fresh);
    }
    var timer = setTimeout(function () {
      answer('IndexedDB did not answer within ' + save.timeoutMs / 1000 + ' s', false);
    }, save.timeoutMs);
    var idb = null;
    try {
      idb = window.indexedDB;
    } catch (e) {
      return answer(describe(e), false);
    }
    if (!idb) return answer('this browser has no IndexedDB', false);
    var fresh = false;
    try {
      var req = idb.open(SAVE_DIR);
      req.onupgradeneeded = function (e) { fresh = e.oldVersion === 0; };
      req.onsuccess = function () {
        req.result.close();
        answer('', fresh);
      };
      req.onerror = function (e) {
        if (e && e.preventDefault) e.preventDefault();
        answer('IndexedDB refused to open: ' + describe(req.error), false);
      };
    } catch (e) {
      answer('IndexedDB refused to open: ' + describe(e), false);
    }
  }

  // Nothing is kept: the folder lives in memory only, the game runs on it.
  function playUnsaved(why) {
    save.storage = why;
    if (!FS.analyzePath(SAVE_DIR).exists) FS.mkdir(SAVE_DIR);
    notice('storage', 'storage');
  }

  function load() {
    probeStorage(function (unavailable, fresh) {
      if (unavailable) {
        playUnsaved(unavailable);
        removeRunDependency('orb-save');
        return;
      }
      FS.mkdir(SAVE_DIR);
      FS.mount(IDBFS, {}, SAVE_DIR);
      syncfs(true, function (err) {
        if (err) {
          var why = describe(err);
          log(2, 'the saved game could not be read from this browser\'s storage (' + why + '); this visit is not saved');
          // A browser that never held a saved game has none that failed to be read.
          if (fresh) playUnsaved(why);
          else notice('load', 'load', {why: why});
        } else {
          save.loaded = true;
        }
        removeRunDependency('orb-save');
      });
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
        notice('lock', 'lock');
        if (Module.setStatus) Module.setStatus('');
        return undefined;
      }
      load();
      return new Promise(function () {});  // held while the page lives
    });
  });

  // ---------------------------------------------------------------- how long the browser keeps it

  // 0 nothing is kept, 1 the browser may clear it when space runs low, 2 it
  // has granted to keep it.
  var keeping = {state: 1, asked: false};
  Module.orbKeeping = keeping;
  function tellKeeping() {
    if (save.pendingLog !== null || !save.loaded) return;
    Module.ccall('orb_web_keeping', null, ['number'], [keeping.state]);
  }
  function persisted() {
    return navigator.storage && navigator.storage.persisted ? navigator.storage.persisted() : Promise.resolve(false);
  }
  // What the browser already grants, without asking.
  persisted().then(function (kept) {
    if (kept) {
      keeping.state = 2;
      tellKeeping();
    }
  }, function () {});
  // The player has something to keep now: ask once a visit (a browser may
  // ask the player, or decide by itself).
  Module.orbAskToKeep = function () {
    if (keeping.asked || !save.loaded) return;
    keeping.asked = true;
    if (!(navigator.storage && navigator.storage.persist)) {
      log(1, 'this browser cannot be asked to keep the saved game for good (no navigator.storage.persist)');
      return;
    }
    persisted().then(function (kept) { return kept || navigator.storage.persist(); }).then(function (granted) {
      log(0, granted ? 'the browser keeps the saved game for good (persistent storage granted)'
                     : 'the browser did not grant persistent storage; it may clear the saved game when space runs low');
      keeping.state = granted ? 2 : 1;
      tellKeeping();
    }, function (err) {
      log(1, 'the browser could not be asked to keep the saved game (' + describe(err) + ')');
    });
  };

  // ---------------------------------------------------------------- the player's files

  // What the game's EM_JS calls hand back: 0 when the page did it, else why
  // not as a string in the game's memory (the game frees it).
  Module.orbAnswer = function (why) {
    if (!why) return 0;
    var bytes = new TextEncoder().encode(why);
    var p = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, p);
    HEAPU8[p + bytes.length] = 0;
    return p;
  };

  // An export: the browser's own download of the bytes, named by the game.
  Module.orbOfferFile = function (name, type, bytes) {
    if (typeof Blob === 'undefined' || !(window.URL && URL.createObjectURL)) return 'this browser cannot hand over files';
    try {
      var url = URL.createObjectURL(new Blob([bytes], {type: type}));
      var a = document.createElement('a');
      a.href = url;
      a.download = name;
      a.style.display = 'none';
      document.body.appendChild(a);
      a.click();
      a.remove();
      // The browser may still be reading it after click() returns.
      setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
      return '';
    } catch (e) {
      return describe(e);
    }
  };

  // An import: the picked file goes into the page's memory (never into the
  // saved folder) under the player's name for it, and the game checks it.
  var PICK_DIR = '/picked';
  function pickedName(name) {
    var n = String(name || '').replace(/[\/\\\u0000-\u001f]/g, '_').slice(-120);
    return n && n !== '.' && n !== '..' ? n : 'picked.json';
  }
  function handPicked(name, path, size, why) {
    Module.ccall('orb_web_file_picked', null, ['string', 'string', 'number', 'string'], [name, path, size, why]);
  }
  function readPicked(file, largest) {
    var name = pickedName(file.name);
    // Too large to be a save: not read at all, it could be any size.
    if (file.size > largest) return handPicked(name, '', file.size, '');
    file.arrayBuffer().then(function (buf) {
      if (!FS.analyzePath(PICK_DIR).exists) FS.mkdir(PICK_DIR);
      FS.readdir(PICK_DIR).forEach(function (f) {
        if (f !== '.' && f !== '..') FS.unlink(PICK_DIR + '/' + f);
      });
      FS.writeFile(PICK_DIR + '/' + name, new Uint8Array(buf));
      handPicked(name, PICK_DIR + '/' + name, file.size, '');
    }, function (err) {
      handPicked(name, '', file.size, describe(err));
    });
  }
  function openPicker(accept, largest) {
    var input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.style.display = 'none';
    input.addEventListener('change', function () {
      var file = input.files && input.files[0];
      input.remove();
      if (file) readPicked(file, largest);
    });
    input.addEventListener('cancel', function () { input.remove(); });
    document.body.appendChild(input);
    input.click();
  }
  Module.orbPickFile = function (accept, largest) {
    if (typeof File === 'undefined' || !File.prototype.arrayBuffer) return 'this browser cannot read a chosen file';
    notice('pick', null);
    // A browser opens its picker only within a tap. The game's tap comes a
    // frame after the finger; should the browser count it as over, the
    // notice's button is a tap of its own.
    if (navigator.userActivation && !navigator.userActivation.isActive) {
      notice('pick', 'pick', null, [
        {words: 'pickButton', act: function () { openPicker(accept, largest); }},
        {words: 'cancel', quiet: true, act: function () {}},
      ]);
      return '';
    }
    openPicker(accept, largest);
    return '';
  };

  // ---------------------------------------------------------------- sound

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

  // ---------------------------------------------------------------- leaving the page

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
