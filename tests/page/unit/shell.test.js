// The module installs window.__nubblyShell when it loads, so the window comes first.
globalThis.window = globalThis;
const { invoke, listen, popupMenu, startDragging } = await import('../../../page/src/shell.js');

let calls;
let answers;
beforeEach(() => {
  calls = [];
  answers = {};
  globalThis.fetch = async (url, init) => {
    const name = decodeURIComponent(url.slice('/__ipc/'.length));
    const args = JSON.parse(init.body);
    calls.push({ url, name, args, init });
    const [status, body] = answers[name]?.(args) ?? [200, 'null'];
    return { ok: status === 200, status, text: async () => body };
  };
});
afterEach(() => {
  delete globalThis.fetch;
});

test('invoke posts JSON and resolves with the parsed answer', async () => {
  answers.my_pet = () => [200, '"mint"'];
  await expect(invoke('my_pet')).resolves.toBe('mint');
  expect(calls[0].url).toBe('/__ipc/my_pet');
  expect(calls[0].init).toMatchObject({
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: '{}',
  });
  await invoke('shell:event|listen', { event: 'x' });
  expect(calls[1].url).toBe('/__ipc/shell%3Aevent%7Clisten');
});

test('a refusal rejects with the body text unchanged', async () => {
  answers.set_pet = () => [400, 'no such pet'];
  await expect(invoke('set_pet', { pet: 'Mint' })).rejects.toBe('no such pet');
});

test('listen dispatches emitted events until unlistened', async () => {
  let nextId = 40;
  answers['shell:event|listen'] = () => [200, String(++nextId)];
  const seen = [];
  const stopA = await listen('pet-pointer', (p) => seen.push(['a', p]));
  await listen('pet-pointer', (p) => seen.push(['b', p]));
  await listen('pet-reload', () => seen.push(['reload']));
  window.__nubblyShell.emit('pet-pointer', { x: 1.0, y: 2.5 });
  await stopA();
  window.__nubblyShell.emit('pet-pointer', { x: 3, y: 4 });
  window.__nubblyShell.emit('nobody-listens', null);
  expect(seen).toEqual([
    ['a', { x: 1, y: 2.5 }],
    ['b', { x: 1, y: 2.5 }],
    ['b', { x: 3, y: 4 }],
  ]);
  expect(calls.filter((c) => c.name.startsWith('shell:event')).map((c) => [c.name, c.args])).toEqual([
    ['shell:event|listen', { event: 'pet-pointer' }],
    ['shell:event|listen', { event: 'pet-pointer' }],
    ['shell:event|listen', { event: 'pet-reload' }],
    ['shell:event|unlisten', { event: 'pet-pointer', id: 41 }],
  ]);
});

test.each([
  ['the chosen item runs its action', '"b"', ['b']],
  ['a closed menu runs nothing', 'null', []],
])('popupMenu: %s', async (_, chosen, ran) => {
  answers['shell:menu|new'] = () => [200, '{"rid":9}'];
  answers['shell:menu|popup'] = () => [200, chosen];
  const done = [];
  await popupMenu([
    { kind: 'submenu', text: 'S', items: [{ kind: 'check', id: 'b', text: 'B', checked: true, action: () => done.push('b') }] },
    { kind: 'separator' },
    { kind: 'item', id: 'c', text: 'C', action: () => done.push('c') },
  ]);
  expect(done).toEqual(ran);
  expect(calls.map((c) => [c.name, c.args])).toEqual([
    ['shell:menu|new', {
      items: [
        { kind: 'submenu', text: 'S', enabled: true, items: [{ kind: 'check', id: 'b', text: 'B', checked: true, enabled: true }] },
        { kind: 'separator' },
        { kind: 'item', id: 'c', text: 'C', enabled: true },
      ],
    }],
    ['shell:menu|popup', { rid: 9 }],
  ]);
});

test('startDragging asks the shell for the window drag', async () => {
  await startDragging();
  expect(calls.map((c) => [c.name, c.args])).toEqual([['shell:window|start_dragging', {}]]);
});
