// The page's own text element for the game's text fields.
//
// A phone's browser opens its keyboard (and its input methods) only for a
// focused element of the page, and only when it takes the focus during the
// player's tap; the game draws its fields on the canvas. So when a tap is
// about to focus a game field, a hidden <input> of the kind the field is
// (e-mail, password, new password) takes the focus, within the tap, over the
// field. It does the editing (typed words, the input method's composition,
// deletion, selection) and tells the game what it holds after each change
// (orb_web_field_edit, in src/frontend/web_keyboard.cpp); the game shows it
// in its field, the composition underlined at the caret, and tells the
// element at the end of each turn what its field holds (report below). When
// the game's field loses the focus the element gives it up, and its value
// is emptied whenever it loses the focus: a password never stays in the page.
//
// Keys typed into it are its own: SDL's keyboard on the window would take
// them a second time. Where the element does not have the focus, a
// computer's keys reach the game through SDL as before.
(function () {
  'use strict';
  var CANVAS_W = 720;
  var CANVAS_H = 1280;
  var DRAG = 12;  // canvas pixels a finger may move and still tap (the game's own rule)

  var input = null;      // the element, made on first use
  var field = null;      // the game field it stands in for: {path, kind, maxLength}
  var composing = false;
  var compData = '';     // what the input method composes now
  var compBase = null;   // {from, length}: the caret and the text's length without the selection, at its start
  var attaching = false;
  var downAt = null;     // where the finger went down, on the canvas
  var sent = null;       // what the element last told the game: {path, value, from, to}

  function ready() {
    return typeof Module !== 'undefined' && Module.calledRun && Module._orb_web_field_edit;
  }

  // The game keeps its 720x1280 shape in the canvas, letterboxed and centred.
  function letterbox() {
    var r = Module.canvas.getBoundingClientRect();
    var scale = Math.min(r.width / CANVAS_W, r.height / CANVAS_H);
    return { scale: scale, x: r.left + (r.width - CANVAS_W * scale) / 2, y: r.top + (r.height - CANVAS_H * scale) / 2 };
  }

  function toCanvas(clientX, clientY) {
    var b = letterbox();
    return { x: (clientX - b.x) / b.scale, y: (clientY - b.y) / b.scale };
  }

  function ask(name, types, args) {
    var json = Module.ccall(name, 'string', types, args);
    return json ? JSON.parse(json) : null;
  }

  function chars(s) { return Array.from(s).length; }

  // The part the input method composes: its last word, where the caret ends
  // it (as browsers put it); else where it began, as long as it has grown.
  function composingRange(v) {
    var end = input.selectionEnd || 0;
    var n = compData.length;
    if (n && end >= n && v.slice(end - n, end) === compData) return [end - n, end];
    var from = compBase ? compBase.from : end;
    if (n && v.slice(from, from + n) === compData) return [from, from + n];
    return [from, from + Math.max(0, v.length - (compBase ? compBase.length : v.length))];
  }

  function push(enter) {
    if (!field || !input || document.activeElement !== input || !ready()) return;
    var v = input.value, from = input.selectionStart || 0, to = input.selectionEnd || 0;
    var comp = composing ? composingRange(v) : [0, 0];
    sent = { path: field.path, value: v, from: from, to: to };
    Module.ccall('orb_web_field_edit', null,
      ['string', 'string', 'number', 'number', 'number', 'number', 'number', 'number'],
      [field.path, v, from, to, input.selectionDirection === 'backward' ? 1 : 0, comp[0], comp[1], enter ? 1 : 0]);
  }

  // The game's field holds what the element last told it: the element may
  // be ahead already (a caret moved by a key whose push is still to come),
  // and keeps what it has.
  function caughtUp(state) {
    return sent && sent.path === state.path && sent.value === state.text && sent.from === state.selFrom &&
      sent.to === state.selTo;
  }

  function element() {
    if (input) return input;
    input = document.createElement('input');
    input.id = 'orb-keyboard';
    input.tabIndex = -1;
    input.spellcheck = false;
    input.setAttribute('autocapitalize', 'off');
    input.setAttribute('autocorrect', 'off');
    input.setAttribute('enterkeyhint', 'done');
    ['keydown', 'keypress', 'keyup'].forEach(function (type) {
      input.addEventListener(type, function (e) { e.stopPropagation(); });
    });
    input.addEventListener('keydown', function (e) {
      if (e.key === 'Enter' && !e.isComposing && e.keyCode !== 229) {
        e.preventDefault();
        push(true);
      } else if (e.key === 'Tab') {
        e.preventDefault();
      }
    });
    // Caret moves by keys; the selection's own event where the browser has it.
    input.addEventListener('keyup', function () { if (!composing) push(false); });
    input.addEventListener('select', function () { if (!composing) push(false); });
    document.addEventListener('selectionchange', function () { if (!composing) push(false); });
    // What is typed or pasted beyond the field's limit never reaches the
    // element either: only what fits is inserted.
    input.addEventListener('beforeinput', function (e) {
      if (!field || !field.maxLength || e.isComposing || typeof e.data !== 'string') return;
      if (e.inputType.indexOf('insert') !== 0 || e.inputType === 'insertCompositionText') return;
      var v = input.value, from = input.selectionStart || 0, to = input.selectionEnd || 0;
      var room = field.maxLength - (chars(v) - chars(v.slice(from, to)));
      if (chars(e.data) <= room) return;
      e.preventDefault();
      input.setRangeText(Array.from(e.data).slice(0, Math.max(0, room)).join(''), from, to, 'end');
      push(false);
    });
    input.addEventListener('input', function () { push(false); });
    input.addEventListener('compositionstart', function (e) {
      composing = true;
      compData = e.data || '';
      var from = input.selectionStart || 0, to = input.selectionEnd || 0;
      compBase = { from: from, length: input.value.length - (to - from) };
    });
    input.addEventListener('compositionupdate', function (e) { compData = e.data || ''; });
    input.addEventListener('compositionend', function () {
      composing = false;
      compData = '';
      push(false);
    });
    input.addEventListener('blur', function () {
      composing = false;
      input.value = '';
      sent = null;
    });
    // Back after the page or the window lost the focus: the field's text again.
    input.addEventListener('focus', function () {
      if (attaching || !field || !ready()) return;
      var now = ask('orb_web_field_focused', [], []);
      if (now && now.path === field.path) load(now);
      else release();
    });
    document.body.appendChild(input);
    return input;
  }

  // The keyboard the phone shows and the entry a password manager offers.
  function configure(kind) {
    var secret = kind === 'password' || kind === 'new-password';
    // A field of type "email" has no caret for scripts to read or set, so
    // e-mail fields are text with the e-mail keyboard.
    input.type = secret ? 'password' : 'text';
    input.inputMode = kind === 'email' ? 'email' : 'text';
    input.name = kind === 'email' ? 'email' : secret ? 'password' : 'text';
    input.setAttribute('autocomplete', kind === 'email' ? 'username' : kind === 'password' ? 'current-password'
      : kind === 'new-password' ? 'new-password' : 'off');
  }

  function place(state) {
    var b = letterbox();
    input.style.left = (b.x + state.x * b.scale) + 'px';
    input.style.top = (b.y + state.y * b.scale) + 'px';
    input.style.width = Math.max(1, state.w * b.scale) + 'px';
    input.style.height = Math.max(1, state.h * b.scale) + 'px';
  }

  function load(state) {
    if (input.value !== state.text) input.value = state.text;
    var dir = state.backward ? 'backward' : 'forward';
    if (input.selectionStart !== state.selFrom || input.selectionEnd !== state.selTo ||
        (state.selFrom !== state.selTo && input.selectionDirection !== dir)) {
      input.setSelectionRange(state.selFrom, state.selTo, dir);
    }
  }

  function attach(state) {
    element();
    var focused = document.activeElement === input;
    // Another kind of field needs another keyboard: the element is left and
    // taken again (still within the tap).
    if (focused && field && field.kind !== state.kind) {
      attaching = true;
      input.blur();
      attaching = false;
      focused = false;
    }
    field = { path: state.path, kind: state.kind, maxLength: state.maxLength };
    composing = false;
    configure(state.kind);
    place(state);
    attaching = true;
    input.value = state.text;
    if (!focused) input.focus();
    load(state);
    attaching = false;
  }

  function release() {
    field = null;
    composing = false;
    sent = null;
    if (!input) return;
    input.value = '';
    if (document.activeElement === input) input.blur();
  }

  // The end of every turn in which the focused field changed: "" when none
  // has the focus any more.
  function report(json) {
    if (!json) {
      release();
      return;
    }
    var state = JSON.parse(json);
    if (!field || field.path !== state.path || field.kind !== state.kind) {
      attach(state);
      return;
    }
    field.maxLength = state.maxLength;
    place(state);
    // A composition under way is the input method's until it ends.
    if (document.activeElement === input && !composing && !caughtUp(state)) load(state);
  }

  function onCanvas(e) { return ready() && e.target === Module.canvas; }

  function fieldAt(clientX, clientY) {
    var p = toCanvas(clientX, clientY);
    return { at: p, field: ask('orb_web_field_at', ['number', 'number'], [p.x, p.y]) };
  }

  // A tap elsewhere ends a composition first, so the word being composed
  // is in the field before the game sees the tap (a button's press ends the
  // edit).
  function down(clientX, clientY) {
    var hit = fieldAt(clientX, clientY);
    downAt = hit.at;
    if (composing && field && !(hit.field && hit.field.path === field.path)) {
      composing = false;
      push(false);
      input.blur();
    }
  }

  // The tap that will focus a game field focuses the element, while the
  // browser still counts it as the player's.
  function up(clientX, clientY) {
    var hit = fieldAt(clientX, clientY);
    var from = downAt;
    downAt = null;
    if (!hit.field || !from || Math.hypot(hit.at.x - from.x, hit.at.y - from.y) > DRAG) return;
    if (field && field.path === hit.field.path && document.activeElement === input) return;
    attach(hit.field);
  }

  window.addEventListener('touchstart', function (e) {
    if (onCanvas(e) && e.touches.length === 1) down(e.changedTouches[0].clientX, e.changedTouches[0].clientY);
  }, true);
  window.addEventListener('touchend', function (e) {
    if (onCanvas(e) && e.touches.length === 0) up(e.changedTouches[0].clientX, e.changedTouches[0].clientY);
  }, true);
  window.addEventListener('mousedown', function (e) {
    if (onCanvas(e) && e.button === 0) down(e.clientX, e.clientY);
  }, true);
  window.addEventListener('mouseup', function (e) {
    if (onCanvas(e) && e.button === 0) up(e.clientX, e.clientY);
  }, true);
  window.addEventListener('resize', function () {
    if (!field || !ready()) return;
    var now = ask('orb_web_field_focused', [], []);
    if (now && now.path === field.path) place(now);
  });

  Module.orbKeyboard = { report: report };
})();
