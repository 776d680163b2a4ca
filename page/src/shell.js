// The page's side of the host protocol: commands over fetch, events through
// window.__nubblyShell.emit, and the shell's own page commands (events, menus, window drag).

const listeners = new Map(); // event name -> Map(listener id -> handler)

function emit(name, payload) {
  const handlers = listeners.get(name);
  if (!handlers) return;
  for (const handler of [...handlers.values()]) {
    try {
      handler(payload);
    } catch {
      // One faulty handler must not keep the others from their event.
    }
  }
}

if (typeof window !== 'undefined') {
  window.__nubblyShell = { emit };
}

export async function invoke(name, args) {
  const response = await fetch('/__ipc/' + encodeURIComponent(name), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(args ?? {}),
  });
  const text = await response.text();
  if (!response.ok) throw text;
  return text === '' ? null : JSON.parse(text);
}

// Resolves, once the host has registered the listener, with the function that removes it.
export async function listen(event, handler) {
  const id = await invoke('shell:event|listen', { event });
  let handlers = listeners.get(event);
  if (!handlers) {
    handlers = new Map();
    listeners.set(event, handlers);
  }
  handlers.set(id, handler);
  return () => {
    handlers.delete(id);
    if (handlers.size === 0 && listeners.get(event) === handlers) listeners.delete(event);
    return invoke('shell:event|unlisten', { event, id }).catch(() => {});
  };
}

// Items: {kind: 'item' | 'check', id, text, enabled?, checked?, action?}, {kind: 'separator'},
// {kind: 'submenu', text, enabled?, items}. The host gets them without their actions and
// answers with the chosen id, whose action then runs here.
export async function popupMenu(items) {
  const actions = new Map();
  const describe = (item) => {
    switch (item.kind) {
      case 'separator':
        return { kind: 'separator' };
      case 'submenu':
        return {
          kind: 'submenu',
          text: item.text,
          enabled: item.enabled ?? true,
          items: item.items.map(describe),
        };
      case 'check':
        if (item.action) actions.set(item.id, item.action);
        return {
          kind: 'check',
          id: item.id,
          text: item.text,
          checked: Boolean(item.checked),
          enabled: item.enabled ?? true,
        };
      default:
        if (item.action) actions.set(item.id, item.action);
        return { kind: 'item', id: item.id, text: item.text, enabled: item.enabled ?? true };
    }
  };
  const { rid } = await invoke('shell:menu|new', { items: items.map(describe) });
  const chosen = await invoke('shell:menu|popup', { rid });
  const action = chosen == null ? undefined : actions.get(chosen);
  if (action) action();
  return chosen ?? null;
}

export function startDragging() {
  return invoke('shell:window|start_dragging', {});
}
