"""Reads the real window's accessible tree through AT-SPI, as a screen reader does.

Prints, as JSON: the page's nodes once the chat screen is there; then, after the
suggestion named on the command line has been pressed through its accessible
action, the nodes once the reply is complete. Each node is its role, name, live
attributes, busy state and own text.
"""
import json
import sys
import time

import pyatspi


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return ''


def nodes(node, out):
    try:
        attributes = dict(pair.split(':', 1) for pair in node.getAttributes())
    except Exception:  # a node may go while it is read
        attributes = {}
    out.append({
        'role': node.getRoleName(),
        'name': node.name,
        'live': attributes.get('live', ''),
        'containerLive': attributes.get('container-live', ''),
        'busy': node.getState().contains(pyatspi.STATE_BUSY),
        'text': text_of(node),
    })
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            nodes(child, out)
    return out


def document():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        found = pyatspi.findDescendant(app, lambda n: n.getRoleName() == 'document web')
        if found is not None:
            return found
    return None


def wait_for(probe, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = probe()
        except Exception:  # the tree changes under the reader
            value = None
        if value:
            return value
        time.sleep(0.2)
    raise SystemExit(f'timed out waiting for {probe.__doc__}')


def main():
    suggestion = sys.argv[1]

    def chat_screen():
        """the chat screen's entry"""
        doc = document()
        if doc is not None and pyatspi.findDescendant(doc, lambda n: n.getRoleName() == 'entry'):
            return doc
        return None

    def whole_tree():
        """a walk of the whole tree that no node left while it was read"""
        return nodes(doc, [])

    doc = wait_for(chat_screen, 60)
    # The screen's parts still glide in: a node may be replaced while it is read.
    welcome = wait_for(whole_tree, 10)
    button = pyatspi.findDescendant(doc, lambda n: n.getRoleName() == 'push button' and n.name == suggestion)
    button.queryAction().doAction(0)

    def complete_reply():
        """a complete reply in the log"""
        log = pyatspi.findDescendant(doc, lambda n: n.getRoleName() == 'log')
        if log is None or log.getState().contains(pyatspi.STATE_BUSY):
            return None
        return log if any(n['text'].endswith('act on.') for n in nodes(log, [])) else None

    wait_for(complete_reply, 60)
    print(json.dumps({'welcome': welcome, 'conversation': wait_for(whole_tree, 10)}))


main()
