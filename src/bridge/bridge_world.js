// The host's own script, run before any page script in a script world of its
// own that the page cannot reach: it holds the bridge key, carries the page's
// calls to the host and the host's payloads to the page, and turns presses on
// drag regions into window moves.
(() => {
  'use strict';
  const CALL_EVENT = 'velmoran-bridge-call';
  const ANSWER_EVENT = 'velmoran-bridge-answer';
  const DELIVER_EVENT = 'velmoran-bridge-deliver';
  const key = __VELMORAN_BRIDGE_KEY__;
  const testHooks = __VELMORAN_TEST_HOOKS__;
  const handler = __VELMORAN_HANDLER__;
  const doc = document;

  // One text per message, the key first: "KEY" + kind + payload, kind "c" for a call
  // (payload: its JSON text) or "f" for fetching a held payload (payload: its id).
  // A plain text crosses to the host faster than any structured value.
  const post = (kind, payload) => handler.postMessage(key + kind + payload);
  const emit = (type, detail) => doc.dispatchEvent(new CustomEvent(type, { detail }));
  const ignore = () => {};

  // A page call: "ID:BODY" in, "ID:ANSWER" back. A call the host let go of without
  // an answer, or whose reply the web process lost, comes back as "ID:" alone, so
  // that the page's promise still settles.
  doc.addEventListener(CALL_EVENT, (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const colon = text.indexOf(':');
    if (colon < 1) return;
    const id = text.slice(0, colon);
    const unanswered = () => emit(ANSWER_EVENT, id + ':');
    post('c', text.slice(colon + 1)).then((answer) => {
      if (typeof answer === 'string' && answer !== '') emit(ANSWER_EVENT, id + ':' + answer);
      else unanswered();
    }, unanswered);
  });

  // Payloads from the host: `batch` is the JSON text of [[callbackId, payload], ...];
  // `held` lists [callbackId, fetchId] for payloads too long to send directly.
  globalThis.__velmoranDeliver = (batch, held) => {
    if (batch) emit(DELIVER_EVENT, batch);
    for (const [callbackId, fetchId] of held) {
      post('f', fetchId).then((payload) => {
        if (typeof payload === 'string') emit(DELIVER_EVENT, '[[' + callbackId + ',' + payload + ']]');
      }, ignore);
    }
  };

  // Drag regions: a press with the left button on an element marked
  // `data-drag-region` moves the window; a double press toggles maximize.
  const CLICKABLE_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
  const CLICKABLE_ROLES = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);

  const isClickable = (element) => {
    if (CLICKABLE_TAGS.has(element.tagName)) return true;
    const editable = element.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
    const tabindex = element.getAttribute('tabindex');
    if (tabindex !== null && tabindex !== '-1') return true;
    const role = element.getAttribute('role');
    return role !== null && CLICKABLE_ROLES.has(role);
  };

  const isDragRegion = (event) => {
    const path = event.composedPath();
    for (const node of path) {
      if (!(node instanceof HTMLElement)) continue;
      const value = node.getAttribute('data-drag-region');
      if (value === null) {
        if (isClickable(node)) return false;
        continue;
      }
      if (value === 'false') return false;
      if (value === 'deep') return true;
      if (value === '' || value === 'true') return node === path[0];
    }
    return false;
  };

  doc.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!isDragRegion(event)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const command = event.detail === 2 ? 'window_region_toggle_maximize' : 'window_start_dragging';
    post('c', '{"cmd":"' + command + '","args":{}}').catch(ignore);
  });

  if (testHooks) {
    // Test executable only: send a call with a key of the test's choosing.
    doc.addEventListener('velmoran-test-raw-call', (event) => {
      const request = JSON.parse(event.detail);
      handler.postMessage(String(request.key ?? '') + 'c' + request.body).then((answer) => {
        emit('velmoran-test-raw-answer', JSON.stringify({ id: request.id, answer }));
      }, (error) => {
        emit('velmoran-test-raw-answer', JSON.stringify({ id: request.id, transportError: String(error) }));
      });
    });
  }
})();
