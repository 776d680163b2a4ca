// The page's catalogue of pets and its own, lenient reading of pet files.
import { invoke } from './shell.js';

export const LAYER_NAMES = Object.freeze(['body', 'head1', 'head2', 'head3', 'head4']);
export const REQUIRED_LAYERS = Object.freeze(['body', 'head1', 'head2']);
export const ICON_NAMES = Object.freeze(['heart', 'note', 'star', 'sparkle']);
export const SOUND_NAMES = Object.freeze(['click', 'pop', 'boop', 'chirp']);
export const DEFAULT_ICON = 'heart';
export const DEFAULT_SOUND = 'click';
export const DEFAULT_LINES = Object.freeze(['click!', 'hi!', 'hehe', 'poke!', '\u266A']);
export const PNG_DATA_PREFIX = 'data:image/png;base64,';
export const PET_ID_PATTERN = /^[A-Za-z0-9._:-]{1,80}$/;
export const AUDIO_DATA_PATTERN =
  /^data:audio\/(?:mpeg|mp3|wav|x-wav|wave|ogg|webm|mp4|aac|x-m4a);base64,/;

export const MAX_VERSION = 2;
export const MAX_ICON_LENGTH = 430080;
export const MAX_SOUND_LENGTH = 860160;
export const MAX_TEXT_LENGTH = 40;
export const MAX_LINES = 20;
export const DEFAULT_NAME = 'My pet';

export const NOT_A_PET_FILE = "This isn't a Nubbly Pet file.";
export const NEWER_VERSION = 'This pet was made for a newer Nubbly Pet. Get the latest version.';
export const MISSING_PICTURES = 'This Nubbly Pet file is missing its pictures.';

export const BUILT_IN_PETS = Object.freeze([
  Object.freeze({
    id: 'nubbly',
    name: 'Nubbly',
    icon: 'heart',
    sound: 'click',
    lines: DEFAULT_LINES,
  }),
  Object.freeze({
    id: 'mint',
    name: 'Mint',
    icon: 'star',
    sound: 'pop',
    lines: Object.freeze([
      'splash!',
      'hi hi!',
      'ribbit!',
      'rain or shine!',
      'puddle time?',
      'hehe',
      '\u2606',
    ]),
  }),
  Object.freeze({
    id: 'mochi',
    name: 'Mochi',
    icon: 'note',
    sound: 'boop',
    lines: Object.freeze(['mochi~', 'so fluffy', 'boop!', 'nap time?', 'hm hm \u266A', 'warm scarf']),
  }),
]);

export function isBuiltInIcon(value) {
  return typeof value === 'string' && ICON_NAMES.includes(value);
}

export function isBuiltInSound(value) {
  return typeof value === 'string' && SOUND_NAMES.includes(value);
}

// JavaScript's \s and trim() cover exactly the white space a line may carry.
export function cleanLine(text) {
  return text.replace(/\s+/g, ' ').trim().slice(0, MAX_TEXT_LENGTH);
}

export function cleanLines(value) {
  if (!Array.isArray(value)) return [];
  return value
    .filter((entry) => typeof entry === 'string')
    .map(cleanLine)
    .filter((line) => line !== '')
    .slice(0, MAX_LINES);
}

// Only own members count, so a key such as "constructor" never reads from the prototype.
function member(object, key) {
  return Object.hasOwn(object, key) ? object[key] : undefined;
}

function isPlainObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function parsePetFile(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, error: NOT_A_PET_FILE };
  }
  if (!isPlainObject(value)) return { ok: false, error: NOT_A_PET_FILE };
  const version = member(value, 'version');
  if (member(value, 'format') !== 'nubblypet' || typeof version !== 'number') {
    return { ok: false, error: NOT_A_PET_FILE };
  }
  if (version > MAX_VERSION) return { ok: false, error: NEWER_VERSION };

  const layerMembers = member(value, 'layers') ?? {};
  const layers = {};
  if (isPlainObject(layerMembers)) {
    for (const name of LAYER_NAMES) {
      const picture = member(layerMembers, name);
      if (typeof picture === 'string' && picture.startsWith(PNG_DATA_PREFIX)) {
        layers[name] = picture;
      }
    }
  }
  if (!REQUIRED_LAYERS.every((name) => name in layers)) {
    return { ok: false, error: MISSING_PICTURES };
  }

  const icon = member(value, 'icon');
  const sound = member(value, 'sound');
  const lines = cleanLines(member(value, 'lines'));
  const name = member(value, 'name');
  const id = member(value, 'id');
  const trimmedName = typeof name === 'string' ? name.trim() : '';
  return {
    ok: true,
    pet: {
      name: trimmedName !== '' ? trimmedName.slice(0, MAX_TEXT_LENGTH) : DEFAULT_NAME,
      layers,
      lines: lines.length > 0 ? lines : [...DEFAULT_LINES],
      icon:
        isBuiltInIcon(icon) ||
        (typeof icon === 'string' &&
          icon.startsWith(PNG_DATA_PREFIX) &&
          icon.length <= MAX_ICON_LENGTH)
          ? icon
          : DEFAULT_ICON,
      sound:
        isBuiltInSound(sound) ||
        (typeof sound === 'string' &&
          AUDIO_DATA_PATTERN.test(sound) &&
          sound.length <= MAX_SOUND_LENGTH)
          ? sound
          : DEFAULT_SOUND,
    },
    id: typeof id === 'string' && PET_ID_PATTERN.test(id) ? id : null,
  };
}

export function builtInLayers(id) {
  return Object.fromEntries(LAYER_NAMES.map((layer) => [layer, `/pets/${id}/${layer}.png`]));
}

// Rejects with the host's reason unchanged, or with an Error carrying the reader's message.
export async function loadPet(id) {
  const builtIn = BUILT_IN_PETS.find((pet) => pet.id === id);
  if (builtIn) {
    return {
      id: builtIn.id,
      name: builtIn.name,
      layers: builtInLayers(builtIn.id),
      lines: [...builtIn.lines],
      icon: builtIn.icon,
      sound: builtIn.sound,
    };
  }
  const text = await invoke('pet_file', { id });
  const result = parsePetFile(text);
  if (!result.ok) throw new Error(result.error);
  return { id, ...result.pet };
}

export function fetchUserPets() {
  return invoke('list_pets', {});
}
