// Files dragged onto the page from another program, on a web view that gives the
// page the files but not their paths (the Windows web view): told to the page as
// `velmoran-drag-drop` events like on every system, "enter", "over" and "leave"
// from here, and the drop sent to the host with the files attached, which
// answers with the event that carries their paths. Drags inside the page, and
// text dragged in, stay the page's own.
(() => {
  'use strict';
  const includes = Array.prototype.includes;
  const from = Array.from;
  const stringify = JSON.stringify;
  const EventCtor = CustomEvent;
  const carriesFiles = (event) => {
    const types = event.dataTransfer ? event.dataTransfer.types : null;
    return !!types && includes.call(types, 'Files');
  };
  const report = (type, event) => {
    const detail = { type };
    if (event) detail.position = { x: Math.round(event.clientX), y: Math.round(event.clientY) };
    window.dispatchEvent(new EventCtor('velmoran-drag-drop', { detail }));
  };
  // Entering and leaving the page's elements nest; the drag has left the window
  // when every element it entered has been left.
  let depth = 0;
  window.addEventListener('dragenter', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    depth += 1;
    if (depth === 1) report('enter', event);
  }, true);
  window.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    report('over', event);
  }, true);
  window.addEventListener('dragleave', (event) => {
    if (!carriesFiles(event) || depth === 0) return;
    depth -= 1;
    if (depth === 0) report('leave', null);
  }, true);
  window.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    // Never a navigation to the dropped file, nor the page's own handling.
    event.preventDefault();
    event.stopImmediatePropagation();
    depth = 0;
    const position = { x: Math.round(event.clientX), y: Math.round(event.clientY) };
    __velmoranPort.postFiles('drop:' + stringify(position), from(event.dataTransfer.files));
  }, true);
})();
