// The real window as a screen reader reads it: its accessible tree through AT-SPI
// on a private session bus under Xvfb. The caption buttons, the message box and Send
// carry their names; a suggestion pressed through its accessible action brings the
// reply into a live log; the emblem and the ambient field, pictures made of glyphs,
// are nowhere in the tree.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { buildDir, findWindow, launch, startAccessibilityBus, startDisplay } from './harness.mjs';

const velmoran = join(buildDir, 'velmoran');
const readTree = join(import.meta.dirname, 'accessible_tree.py');
const placeholderReply =
  'Demo mode. The engine is not connected yet. Once it is, Velmoran answers here with positions, signals and risk, with numbers you can act on.';

// The glyphs the emblem and the field are drawn with, in runs as they draw them.
const glyphPicture = /[.:+*#@]{3,}|(?:[.:+*#@] +){3,}/;

test('the accessible tree names every control, holds the replies in a live log and no picture of glyphs', async () => {
  const bus = await startAccessibilityBus();
  const display = await startDisplay();
  const app = launch(velmoran, [], { env: { ...display.env, ...bus.env } });
  try {
    await findWindow(display);
    // Debian's own python, which has the AT-SPI bindings.
    const { stdout } = await promisify(execFile)('/usr/bin/python3', [readTree, 'Show my open positions'], {
      env: { ...display.env, ...bus.env },
      timeout: 150000,
    });
    const { welcome, conversation } = JSON.parse(stdout);
    const named = (tree, role) => tree.filter((node) => node.role === role).map((node) => node.name);

    assert.deepEqual(named(welcome, 'push button'), [
      'Minimize', 'Maximize', 'Close',
      'What is the engine watching right now?', 'Show my open positions', 'Risk on the book today',
      'Send',
    ]);
    assert.deepEqual(named(welcome, 'entry'), ['Message']);
    assert.deepEqual(named(welcome, 'log'), [], 'no log before the first question');

    // The conversation: a polite live log, no longer busy, holding the question and
    // the whole reply; the suggestions have gone.
    const logs = conversation.filter((node) => node.role === 'log');
    assert.equal(logs.length, 1);
    assert.deepEqual({ name: logs[0].name, live: logs[0].live, busy: logs[0].busy }, { name: 'Conversation', live: 'polite', busy: false });
    const inLog = conversation.filter((node) => node.containerLive === 'polite').map((node) => node.text);
    assert.ok(inLog.includes('Show my open positions'), JSON.stringify(inLog));
    assert.ok(inLog.some((text) => text.includes(placeholderReply)), JSON.stringify(inLog));
    assert.deepEqual(named(conversation, 'push button'), ['Minimize', 'Maximize', 'Close', 'Send']);

    // Neither the emblem nor the field: no node, no text made of their glyphs.
    for (const node of [...welcome, ...conversation]) {
      assert.ok(!glyphPicture.test(node.text) && !glyphPicture.test(node.name), `a picture of glyphs: ${JSON.stringify(node)}`);
      assert.ok(!['canvas', 'image'].includes(node.role), `a picture: ${JSON.stringify(node)}`);
    }
  } finally {
    app.child.kill('SIGKILL');
    await app.exited;
    await display.stop();
    await bus.stop();
  }
});
