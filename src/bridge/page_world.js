// The page's end of the host bridge, run in the page's own world before any page
// script: defines `desktopHost` and `hostBridge`. Calls and callback payloads
// cross to the host's script world as DOM events carrying JSON text; the bridge
// key stays in that world and never reaches the page's code.
(() => {
  'use strict';
  const CALL_EVENT = 'velmoran-bridge-call';
  const ANSWER_EVENT = 'velmoran-bridge-answer';
  const DELIVER_EVENT = 'velmoran-bridge-deliver';
  const windowLabel = __VELMORAN_WINDOW_LABEL__;
  const testHooks = __VELMORAN_TEST_HOOKS__;

  // Own references, so that later changes to the page's globals cannot redirect
  // or break the bridge.
  const doc = document;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const addEventListener = EventTarget.prototype.addEventListener;
  const BridgeEvent = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const webCrypto = crypto;
  const getRandomValues = webCrypto.getRandomValues;
  const PromiseCtor = Promise;
  const MapCtor = Map;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapHas = Map.prototype.has;
  const mapDelete = Map.prototype.delete;
  const toText = String;

  const pending = new MapCtor();    // call id -> { resolve, reject, command }
  const callbacks = new MapCtor();  // callback id -> { fn, once }
  let lastCallId = 0;

  // A callback's exception is reported on its own; the other payloads still go out.
  const report = (error) => setTimeout(() => { throw error; }, 0);

  addEventListener.call(doc, ANSWER_EVENT, (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const colon = text.indexOf(':');
    const id = +text.slice(0, colon);
    const call = mapGet.call(pending, id);
    if (!call) return;
    mapDelete.call(pending, id);
    // Every call settles: one the host let go of unanswered, and one whose answer
    // cannot be read, with a text that says so.
    const body = text.slice(colon + 1);
    if (body === '') {
      call.reject('Command ' + call.command + ' ended without an answer');
      return;
    }
    let answer;
    try {
      answer = parse(body);
    } catch {
      answer = null;
    }
    if (typeof answer !== 'object' || answer === null) call.reject('Command ' + call.command + ' got an answer that cannot be read');
    else if (answer.ok) call.resolve(answer.value);
    else call.reject(answer.error);
  });

  addEventListener.call(doc, DELIVER_EVENT, (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    let batch;
    try {
      batch = parse(text);
    } catch {
      return;
    }
    for (let i = 0; i < batch.length; i += 1) {
      const id = batch[i][0];
      const entry = mapGet.call(callbacks, id);
      if (!entry) {
        console.warn(`[velmoran] callback ${id} is not attached; its payload was dropped`);
        continue;
      }
      if (entry.once) mapDelete.call(callbacks, id);
      try {
        entry.fn(batch[i][1]);
      } catch (error) {
        report(error);
      }
    }
  });

  function send(command, args = {}, options) {
    return new PromiseCtor((resolve, reject) => {
      let body;
      const name = toText(command);
      try {
        // Written as JSON: undefined properties are left out, channels become their reference text.
        body = stringify({ cmd: name, args, options });
      } catch (error) {
        reject(toText(error));
        return;
      }
      lastCallId += 1;
      mapSet.call(pending, lastCallId, { resolve, reject, command: name });
      dispatchEvent.call(doc, new BridgeEvent(CALL_EVENT, { detail: lastCallId + ':' + body }));
    });
  }

  function attachCallback(fn, once = false) {
    const draw = new Uint32Array(1);
    let id;
    do {
      getRandomValues.call(webCrypto, draw);
      id = draw[0];
    } while (mapHas.call(callbacks, id));
    mapSet.call(callbacks, id, { fn, once: !!once });
    return id;
  }

  function detachCallback(id) {
    mapDelete.call(callbacks, id);
  }

  const hostBridge = Object.freeze({ send, attachCallback, detachCallback, windowLabel });
  const fixed = { enumerable: false, configurable: false, writable: false };
  Object.defineProperty(globalThis, 'hostBridge', { ...fixed, value: hostBridge });
  Object.defineProperty(globalThis, 'desktopHost', { ...fixed, value: true });
  if (testHooks) {
    Object.defineProperty(globalThis, '__velmoranBridgeState', {
      ...fixed,
      value: () => ({ callbacks: callbacks.size, pendingCalls: pending.size }),
    });
  }
})();
