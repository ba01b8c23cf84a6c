// The page's service worker: the game starts with no network from the copy
// it keeps. web/publish.py writes the version and the files in.
//
// - Each version of the page has a cache of its own, filled when its worker
//   installs: the page, the manifest and the renamed files (their names
//   carry their content's hash). The page is fetched afresh and must be of
//   this version, or the install fails and the browser tries again later:
//   a cache never mixes two versions.
// - A new version waits while the old one has a page open. The page applies
//   it the next time it starts, before the game runs (it posts
//   {orb: 'activate'}), never under a game in play. Once active, the worker
//   removes every other version's cache and takes over the open pages.
// - Requests for the cached files, and the page's own address, are
//   answered from the cache; anything else (another origin, another path)
//   goes to the network untouched. A file missing from the cache (a browser
//   short of space may drop it) is fetched.
'use strict';
var VERSION = '@ORB_VERSION@';
var FILES = @ORB_FILES@;
var PREFIX = 'orbshrine-';
var CACHE = PREFIX + VERSION;
var SCOPE = self.registration.scope;
var PAGE = new URL('./', SCOPE).href;
var OURS = new Set(FILES.map(function (f) { return new URL(f, SCOPE).href; }));

function fill(cache, file) {
  var url = new URL(file, SCOPE).href;
  var page = url === PAGE;
  return fetch(url, {cache: page ? 'no-cache' : 'default', credentials: 'same-origin'}).then(function (r) {
    if (!r.ok) throw new Error(url + ' answered ' + r.status);
    if (!page) return cache.put(url, r);
    return r.clone().text().then(function (text) {
      if (text.indexOf('"version": "' + VERSION + '"') < 0) throw new Error('the page served is not version ' + VERSION);
      return cache.put(url, r);
    });
  });
}

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all(FILES.map(function (f) { return fill(cache, f); }));
  }).catch(function (err) {
    return caches.delete(CACHE).then(function () { throw err; });
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (k) { return k.indexOf(PREFIX) === 0 && k !== CACHE; })
      .map(function (k) { return caches.delete(k); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('message', function (event) {
  if (event.data && event.data.orb === 'activate') self.skipWaiting();
});

self.addEventListener('fetch', function (event) {
  var req = event.request;
  if (req.method !== 'GET') return;
  var url = req.url.split('#')[0];
  var bare = url.split('?')[0];
  var page = req.mode === 'navigate' && (bare === PAGE || bare === PAGE + 'index.html');
  if (!page && !OURS.has(url)) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(page ? PAGE : url);
  }).then(function (hit) {
    return hit || fetch(req);
  }));
});
