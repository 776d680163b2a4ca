import { fetchUserPets, loadPet } from '../../../page/src/pets.js';

// A fake host behind fetch: answers by command name, records what the page sent.
function fakeHost(answers) {
  const calls = [];
  globalThis.fetch = async (url, init) => {
    const name = decodeURIComponent(url.replace('/__ipc/', ''));
    const args = JSON.parse(init.body);
    calls.push({ name, args, method: init.method });
    const [status, body] = answers[name]?.(args) ?? [400, `unknown command ${name}`];
    return { ok: status === 200, status, text: async () => body };
  };
  return calls;
}

afterEach(() => {
  delete globalThis.fetch;
});

const storedFile = JSON.stringify({
  format: 'nubblypet',
  version: 1,
  id: 'their-own-id',
  name: ' Pip ',
  layers: { body: 'data:image/png;base64,B', head1: 'data:image/png;base64,1', head2: 'data:image/png;base64,2' },
});

test('a built-in pet loads without the host, with the five asset paths', async () => {
  const calls = fakeHost({});
  const pet = await loadPet('mint');
  expect(calls).toEqual([]);
  expect(pet.layers).toEqual({
    body: '/pets/mint/body.png',
    head1: '/pets/mint/head1.png',
    head2: '/pets/mint/head2.png',
    head3: '/pets/mint/head3.png',
    head4: '/pets/mint/head4.png',
  });
  expect(pet).toMatchObject({ id: 'mint', name: 'Mint', icon: 'star', sound: 'pop' });
});

test('a user pet is read from pet_file and keeps the requested id', async () => {
  const calls = fakeHost({ pet_file: () => [200, JSON.stringify(storedFile)] });
  const pet = await loadPet('my-0123');
  expect(calls).toEqual([{ name: 'pet_file', args: { id: 'my-0123' }, method: 'POST' }]);
  expect(pet).toMatchObject({ id: 'my-0123', name: 'Pip', icon: 'heart', sound: 'click' });
  expect(Object.keys(pet.layers)).toEqual(['body', 'head1', 'head2']);
});

test.each([
  ['the host refuses the id', () => [400, 'no such pet'], 'no such pet'],
  ['the host cannot read the file', () => [400, 'No such file or directory (os error 2)'],
    'No such file or directory (os error 2)'],
])('%s: loadPet rejects with the reason unchanged', async (_, answer, reason) => {
  fakeHost({ pet_file: answer });
  await expect(loadPet('Mint')).rejects.toBe(reason);
});

test('a stored file the page cannot read rejects with the reader message', async () => {
  fakeHost({ pet_file: () => [200, JSON.stringify('[1,2]')] });
  await expect(loadPet('my-x')).rejects.toThrow("This isn't a Nubbly Pet file.");
});

test('fetchUserPets passes the host list on unchanged, and its failure', async () => {
  const list = [{ id: 'my-b', name: '  odd  name ' }];
  const calls = fakeHost({ list_pets: () => [200, JSON.stringify(list)] });
  await expect(fetchUserPets()).resolves.toEqual(list);
  expect(calls[0]).toMatchObject({ name: 'list_pets', args: {} });
  fakeHost({ list_pets: () => [200, '[]'] });
  await expect(fetchUserPets()).resolves.toEqual([]);
  fakeHost({ list_pets: () => [400, 'broken'] });
  await expect(fetchUserPets()).rejects.toBe('broken');
});
