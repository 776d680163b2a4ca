import { vi } from 'vitest';

const shell = vi.hoisted(() => ({ userPets: [], listFails: false, menus: [], invoked: [] }));
vi.mock('../../../page/src/shell.js', () => ({
  invoke: vi.fn(async (name, args) => {
    shell.invoked.push([name, args]);
    if (name === 'list_pets') {
      if (shell.listFails) throw 'no list';
      return shell.userPets;
    }
    return null;
  }),
  popupMenu: vi.fn(async (items) => {
    shell.menus.push(items);
    return null;
  }),
}));

const { showPetMenu } = await import('../../../page/src/petMenu.js');

beforeEach(() => {
  shell.userPets = [];
  shell.listFails = false;
  shell.menus = [];
  shell.invoked = [];
});

const strip = (items) =>
  items.map(({ action, items: sub, ...rest }) => (sub ? { ...rest, items: strip(sub) } : rest));

test('the menu: every pet to change to, then add and put away with the shown name', async () => {
  shell.userPets = [{ id: 'my-1', name: 'Zed' }, { id: 'my-2', name: 'Alf' }];
  await showPetMenu('my-2', 'Alf the Great', () => {});
  const check = (id, text, checked) => ({ kind: 'check', id: 'pet-menu-pet-' + id, text, checked, enabled: true });
  expect(strip(shell.menus[0])).toEqual([
    {
      kind: 'submenu',
      text: 'Change pet',
      enabled: true,
      items: [
        check('nubbly', 'Nubbly', false),
        check('mint', 'Mint', false),
        check('mochi', 'Mochi', false),
        check('my-1', 'Zed', false),
        check('my-2', 'Alf', true),
      ],
    },
    { kind: 'separator' },
    { kind: 'item', id: 'pet-menu-add', text: 'Add another Alf the Great', enabled: true },
    { kind: 'item', id: 'pet-menu-remove', text: 'Put Alf the Great away', enabled: true },
  ]);
  expect(shell.invoked).toEqual([['list_pets', {}]]);
});

test('without the host list only the built-in pets are offered', async () => {
  shell.listFails = true;
  await showPetMenu('nubbly', 'Nubbly', () => {});
  const change = shell.menus[0][0].items;
  expect(change.map((i) => [i.id, i.checked])).toEqual([
    ['pet-menu-pet-nubbly', true],
    ['pet-menu-pet-mint', false],
    ['pet-menu-pet-mochi', false],
  ]);
});

test('the actions choose a pet, add one and put this one away', async () => {
  const chosen = [];
  await showPetMenu('mint', 'Mint', (id) => chosen.push(id));
  const [change, , add, remove] = shell.menus[0];
  change.items[2].action();
  add.action();
  remove.action();
  expect(chosen).toEqual(['mochi']);
  expect(shell.invoked.slice(1)).toEqual([['add_pet', {}], ['remove_pet', {}]]);
});
