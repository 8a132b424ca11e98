// The host's handler over a web view whose only channel is posted messages (the
// Windows web view): each text goes out numbered, "N:" + text, and its answer
// comes back as a posted message "aN:" + answer; payloads for the page's
// callbacks come as "d" + the JSON text of [batch, held]; dropped files go with
// a message of their own. Run first, before the host's script that uses it; it
// keeps its own references to everything it calls, so that the page's later
// changes to its globals cannot reach the messages.
const __velmoranPort = (() => {
  'use strict';
  const webview = window.chrome.webview;
  const postMessage = webview.postMessage.bind(webview);
  // A runtime too old to attach files to a message drops the files.
  const postWithObjects = webview.postMessageWithAdditionalObjects
    ? webview.postMessageWithAdditionalObjects.bind(webview)
    : () => {};
  const PromiseCtor = Promise;
  const waiting = new Map();
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  const parse = JSON.parse;
  let last = 0;

  webview.addEventListener('message', (event) => {
    const text = event.data;
    if (typeof text !== 'string' || text === '') return;
    if (text[0] === 'a') {
      const colon = text.indexOf(':');
      const id = +text.slice(1, colon);
      const settle = mapGet.call(waiting, id);
      if (!settle) return;
      mapDelete.call(waiting, id);
      settle(text.slice(colon + 1));
    } else if (text[0] === 'd') {
      let parts;
      try {
        parts = parse(text.slice(1));
      } catch {
        return;
      }
      globalThis.__velmoranDeliver(parts[0], parts[1]);
    }
  });

  return {
    // "drop:" and the drop's position, with the dropped files attached.
    postFiles: (text, files) => postWithObjects(text, files),
    postMessage: (text) => new PromiseCtor((resolve) => {
      last += 1;
      mapSet.call(waiting, last, resolve);
      postMessage(last + ':' + text);
    }),
  };
})();
