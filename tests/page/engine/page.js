import { testPetPicture } from './pictures.js';

const DATA_LAYERS = new Map(
  ['body', 'head1', 'head2', 'head3', 'head4'].map((layer) => [
    'data:image/png;base64,' + testPetPicture(layer).toString('base64'),
    layer,
  ]),
);

// What the tests read from the page under test, and how they wait for it.

export async function waitFor(what, probe, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One snapshot of the view, in page terms.
export function viewState(wd) {
  return wd.run(`
    const q = (s) => document.querySelector(s);
    const pet = q('.stage > .pet');
    const tilt = q('.tilt');
    const head = q('.head');
    const bubble = q('.bubble');
    return {
      stage: q('#root > .stage') !== null,
      pet: pet !== null,
      body: pet ? pet.querySelector(':scope > img').getAttribute('src') : null,
      faces: head ? [...head.querySelectorAll('img')].map((i) => [i.getAttribute('src'), i.style.opacity]) : [],
      headClass: head ? head.className : null,
      bubble: bubble ? bubble.textContent : null,
      hearts: pet ? [...pet.querySelectorAll(':scope > .heart')].map((h) => h.tagName.toLowerCase()) : [],
      tiltTransform: tilt ? tilt.style.transform : null,
      tiltOrigin: tilt ? tilt.style.transformOrigin : null,
      headOrigin: head ? head.style.transformOrigin : null,
    };
  `);
}

// The layer of a face picture: a built-in asset path, or one of the test data URLs.
export function layerOf(src) {
  const asset = src.match(/^\/pets\/[a-z]+\/(\w+)\.png$/);
  return asset ? asset[1] : (DATA_LAYERS.get(src) ?? src.slice(0, 30));
}

export function shownFace(state) {
  const up = state.faces.find(([, opacity]) => opacity === '1');
  return up ? layerOf(up[0]) : null;
}

export function emit(wd, event, payload) {
  return wd.run('window.__nubblyShell.emit(arguments[0], arguments[1]);', event, payload);
}

export function press(x, y, holdMs = 30, button = 0) {
  return [
    { type: 'pointerMove', x, y, origin: 'viewport', duration: 0 },
    { type: 'pointerDown', button },
    { type: 'pause', duration: holdMs },
    { type: 'pointerUp', button },
  ];
}
