// Sharing from the page (the game's side: src/frontend/web_share.cpp).
//
// Where the browser can share a picture (navigator.canShare with a file)
// its share sheet gets the post and the picture; else the post goes on the
// system clipboard and the picture is offered as a download. The notice says
// what the page did, never whether the player posted: the page cannot know.
// Nothing is kept: the picture lives in the page's memory while its notice
// shows.
//
// The share sheet and the clipboard need the player's tap (the browser's
// "user activation", which runs out after a few seconds or less), and the
// game waits a frame and a second after the tap before it shares. Where the
// activation has run out by then, the notice has a Share button whose own
// tap does the sharing.
(function () {
  'use strict';
  var box = null;
  var current = null;   // {post, file, texts, url}
  var hideTimer = 0;
  var SHEET_NOTICE_MS = 4000;

  function activationLeft() {
    var ua = navigator.userActivation;
    // A browser that does not say is tried; its refusal brings the button.
    return !ua || ua.isActive;
  }

  function make(tag, cls, text) {
    var el = document.createElement(tag);
    if (cls) el.className = cls;
    if (text) el.textContent = text;
    return el;
  }

  function close() {
    clearTimeout(hideTimer);
    if (current && current.url) URL.revokeObjectURL(current.url);
    current = null;
    if (box) {
      box.hidden = true;
      box.textContent = '';
    }
  }

  // The notice: its lines, then its buttons with Close last.
  function show(parts, buttons) {
    clearTimeout(hideTimer);
    if (!box) {
      box = make('div');
      box.id = 'share';
      box.setAttribute('role', 'status');
      document.body.appendChild(box);
    }
    box.textContent = '';
    box.appendChild(make('p', 'share-title', current.texts.title));
    parts.forEach(function (p) { box.appendChild(p); });
    var row = make('div', 'share-buttons');
    (buttons || []).forEach(function (b) { row.appendChild(b); });
    var shut = make('button', 'share-close', current.texts.close);
    shut.type = 'button';
    shut.addEventListener('click', close);
    row.appendChild(shut);
    box.appendChild(row);
    box.hidden = false;
  }

  function line(text) { return make('p', '', text); }

  function ask() {
    var c = current;
    var button = make('button', 'share-go', c.texts.share);
    button.type = 'button';
    button.addEventListener('click', function () { deliver(c, true); });
    show([line(c.texts.ask)], [button]);
  }

  // The post on the clipboard, the picture as a link to save it.
  function copyAndOffer(c, fresh) {
    var picture = [];
    if (c.file) {
      if (!c.url) c.url = URL.createObjectURL(c.file);
      var link = make('a', 'share-save', c.texts.savePicture);
      link.href = c.url;
      link.download = c.file.name;
      picture = [line(c.texts.picture), link];
    } else {
      picture = [line(c.texts.noPicture)];
    }
    var byHand = function () {
      var text = make('textarea', 'share-post');
      text.readOnly = true;
      text.value = c.post;
      show([line(c.texts.notCopied), text].concat(picture));
    };
    if (!(navigator.clipboard && navigator.clipboard.writeText)) return byHand();
    var writing;
    try {
      writing = navigator.clipboard.writeText(c.post);
    } catch (err) {
      writing = Promise.reject(err);
    }
    writing.then(function () {
      if (c === current) show([line(c.texts.copied)].concat(picture));
    }, function (err) {
      if (c !== current) return;
      if (err && err.name === 'NotAllowedError' && !fresh) ask();
      else byHand();
    });
  }

  // fresh: called within a tap on the notice's own button.
  function deliver(c, fresh) {
    if (c !== current) return;
    if (!fresh && !activationLeft()) return ask();
    var data = c.file ? { text: c.post, files: [c.file] } : null;
    var can = false;
    try {
      can = !!(data && navigator.share && navigator.canShare && navigator.canShare(data));
    } catch (err) {
      can = false;
    }
    if (!can) return copyAndOffer(c, fresh);
    var sharing;
    try {
      sharing = navigator.share(data);
    } catch (err) {
      sharing = Promise.reject(err);
    }
    show([line(c.texts.sheet)]);
    hideTimer = setTimeout(function () { if (c === current) close(); }, SHEET_NOTICE_MS);
    // The player closing the sheet (AbortError) or posting is not ours to
    // know; a sheet refused for want of the tap brings the button, one that
    // failed otherwise the other way.
    sharing.then(function () {}, function (err) {
      if (c !== current) return;
      clearTimeout(hideTimer);
      if (err && err.name === 'AbortError') {
        hideTimer = setTimeout(function () { if (c === current) close(); }, SHEET_NOTICE_MS);
      } else if (err && err.name === 'NotAllowedError' && !fresh) {
        ask();
      } else {
        copyAndOffer(c, fresh);
      }
    });
  }

  // From the game: the post (with its links), the picture's PNG bytes (none
  // when it could not be made) and the notice's texts in the player's language.
  Module.orbShare = function (post, png, textsJson) {
    close();
    current = {
      post: post,
      file: png && png.length ? new File([png], 'orbshrine.png', { type: 'image/png' }) : null,
      texts: JSON.parse(textsJson),
      url: '',
    };
    deliver(current, false);
  };
})();
