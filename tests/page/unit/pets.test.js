import {
  BUILT_IN_PETS,
  cleanLine,
  cleanLines,
  DEFAULT_LINES,
  isBuiltInIcon,
  isBuiltInSound,
  parsePetFile,
} from '../../../page/src/pets.js';

const PNG = 'data:image/png;base64,AAAA';
const LAYERS = { body: PNG, head1: PNG, head2: PNG };
const NOT_A_FILE = "This isn't a Nubbly Pet file.";
const NEWER = 'This pet was made for a newer Nubbly Pet. Get the latest version.';
const MISSING = 'This Nubbly Pet file is missing its pictures.';

const file = (members) => JSON.stringify({ format: 'nubblypet', version: 1, layers: LAYERS, ...members });
const pngOf = (length) => 'data:image/png;base64,' + 'A'.repeat(length - 22);
const soundOf = (head, length) => head + 'A'.repeat(length - head.length);
const WAV = 'data:audio/wav;base64,';

describe('parsePetFile failures', () => {
  test.each([
    ['an empty text', '', NOT_A_FILE],
    ['null', 'null', NOT_A_FILE],
    ['an empty list', '[]', NOT_A_FILE],
    ['a lone string', '"nubblypet"', NOT_A_FILE],
    ['a byte-order mark before the object', '\uFEFF' + file({}), NOT_A_FILE],
    ['trailing text', file({}) + ' x', NOT_A_FILE],
    ['a version written as text', file({ version: '2' }), NOT_A_FILE],
    ['no version', JSON.stringify({ format: 'nubblypet', layers: LAYERS }), NOT_A_FILE],
    ['a format in other letter case', file({ format: 'NubblyPet' }), NOT_A_FILE],
    ['version 2.5', file({ version: 2.5 }), NEWER],
    ['version 3', file({ version: 3 }), NEWER],
    ['version 3 without layers', JSON.stringify({ format: 'nubblypet', version: 3 }), NEWER],
    ['no layers', JSON.stringify({ format: 'nubblypet', version: 1 }), MISSING],
    ['layers that are a list', file({ layers: [PNG, PNG, PNG] }), MISSING],
    ['a body prefix in capitals', file({ layers: { ...LAYERS, body: 'DATA:IMAGE/PNG;base64,A' } }), MISSING],
    ['no head2', file({ layers: { body: PNG, head1: PNG } }), MISSING],
    ['a head1 that is no text', file({ layers: { ...LAYERS, head1: 5 } }), MISSING],
  ])('%s fails', (_, text, error) => {
    expect(parsePetFile(text)).toEqual({ ok: false, error });
  });
});

describe('parsePetFile accepted versions', () => {
  test.each([2, 1, 0, -1, 1.5])('version %s passes', (version) => {
    expect(parsePetFile(file({ version })).ok).toBe(true);
  });
});

describe('parsePetFile defaults and limits', () => {
  const read = (members) => {
    const result = parsePetFile(file(members));
    expect(result.ok).toBe(true);
    return result;
  };

  test('a minimal file gets every default', () => {
    expect(read({})).toEqual({
      ok: true,
      pet: { name: 'My pet', layers: LAYERS, lines: [...DEFAULT_LINES], icon: 'heart', sound: 'click' },
      id: null,
    });
  });

  test('optional layers are kept only as PNG data URLs; other layer names are ignored', () => {
    const { pet } = read({
      layers: { ...LAYERS, head3: 'data:image/jpeg;base64,AA', head4: PNG, head5: PNG, tail: PNG },
    });
    expect(pet.layers).toEqual({ ...LAYERS, head4: PNG });
  });

  test('a key given twice counts with its last value', () => {
    const text = `{"format":"nubblypet","version":1,"layers":${JSON.stringify(LAYERS)},"name":"A","name":"B"}`;
    expect(parsePetFile(text).pet.name).toBe('B');
  });

  test.each([
    ['star', 'star'],
    ['STAR', 'heart'],
    ['data:image/gif;base64,AA', 'heart'],
    [pngOf(430080), pngOf(430080)],
    [pngOf(430081), 'heart'],
    [7, 'heart'],
  ])('icon %#', (icon, expected) => {
    expect(read({ icon }).pet.icon).toBe(expected);
  });

  test.each([
    ['boop', 'boop'],
    ['Boop', 'click'],
    [WAV + 'UklG', WAV + 'UklG'],
    ['data:audio/x-m4a;base64,AA', 'data:audio/x-m4a;base64,AA'],
    ['data:audio/flac;base64,AA', 'click'],
    ['data:audio/mpeg,AA', 'click'],
    ['data:audio/WAV;base64,AA', 'click'],
    [soundOf(WAV, 860160), soundOf(WAV, 860160)],
    [soundOf(WAV, 860161), 'click'],
    [null, 'click'],
  ])('sound %#', (sound, expected) => {
    expect(read({ sound }).pet.sound).toBe(expected);
  });

  test.each([
    ['one text instead of a list', 'hello', [...DEFAULT_LINES]],
    ['mixed entries', [3, '  two\twords\n ', '', '   '], ['two words']],
    ['30 entries, the first 10 blank', [...Array(10).fill(' '), ...Array.from({ length: 20 }, (_, i) => `l${i}`)],
      Array.from({ length: 20 }, (_, i) => `l${i}`)],
    ['only blanks', ['', ' \u3000 '], [...DEFAULT_LINES]],
  ])('lines: %s', (_, lines, expected) => {
    expect(read({ lines }).pet.lines).toEqual(expected);
  });

  test.each([
    ['spaces only', '   ', 'My pet'],
    ['missing', undefined, 'My pet'],
    ['a number', 12, 'My pet'],
    ['spaces around', '  Pip  ', 'Pip'],
    ['45 characters', 'x'.repeat(45), 'x'.repeat(40)],
    ['a line break inside', 'Pip\nPop', 'Pip\nPop'],
    ['cut after the trim, not trimmed again', ' ' + 'a'.repeat(39) + ' b', 'a'.repeat(39) + ' '],
  ])('name: %s', (_, name, expected) => {
    expect(read({ name }).pet.name).toBe(expected);
  });

  test.each([
    ['my-pet.1:x_y', 'my-pet.1:x_y'],
    ['has space', null],
    ['a'.repeat(80), 'a'.repeat(80)],
    ['a'.repeat(81), null],
    ['', null],
    [42, null],
  ])('id %#', (id, expected) => {
    expect(read({ id }).id).toBe(expected);
  });
});

describe('cleanLine and cleanLines', () => {
  test.each([
    ['  a \t\n b  ', 'a b'],
    ['\u00A0x\u2028y\uFEFF', 'x y'],
    ['x'.repeat(50), 'x'.repeat(40)],
    ['x'.repeat(39) + ' yz', 'x'.repeat(39) + ' '],
    ['\u{1F600}'.repeat(21), '\u{1F600}'.repeat(20)],
  ])('cleanLine %#', (text, expected) => {
    expect(cleanLine(text)).toBe(expected);
  });

  test.each([
    [null, []],
    [{ 0: 'a' }, []],
    [['a', null, ['b'], { c: 1 }, ' d '], ['a', 'd']],
  ])('cleanLines %#', (value, expected) => {
    expect(cleanLines(value)).toEqual(expected);
  });
});

describe('the catalogue', () => {
  test('built-in pets in menu order with their exact lines', () => {
    expect(BUILT_IN_PETS.map((p) => [p.id, p.name, p.icon, p.sound])).toEqual([
      ['nubbly', 'Nubbly', 'heart', 'click'],
      ['mint', 'Mint', 'star', 'pop'],
      ['mochi', 'Mochi', 'note', 'boop'],
    ]);
    expect(BUILT_IN_PETS[0].lines).toEqual(['click!', 'hi!', 'hehe', 'poke!', '\u266A']);
    expect(BUILT_IN_PETS[1].lines.at(-1)).toBe('\u2606');
    expect(BUILT_IN_PETS[2].lines[4]).toBe('hm hm \u266A');
  });

  test.each([
    ['heart', true, false],
    ['sparkle', true, false],
    ['chirp', false, true],
    ['Heart', false, false],
    [undefined, false, false],
    [['heart'], false, false],
  ])('isBuiltInIcon/isBuiltInSound %#', (value, icon, sound) => {
    expect(isBuiltInIcon(value)).toBe(icon);
    expect(isBuiltInSound(value)).toBe(sound);
  });
});
