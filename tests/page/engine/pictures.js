// Test pets drawn at 260 x 260, so they land one to one in the page's pet square.
import { encodePng } from './png.js';

export const SIDE = 260;
const inEllipse = (x, y, cx, cy, rx, ry) => ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1;

// Every figure pixel is fully opaque, so the expected mask can be computed exactly.
export const shapes = {
  body: (x, y) => inEllipse(x, y, 130, 200, 90, 55),
  head: (x, y) => inEllipse(x, y, 130, 100, 80, 80),
};

const FACE_COLOURS = {
  body: [120, 200, 160],
  head1: [250, 210, 120],
  head2: [250, 140, 120],
  head3: [160, 160, 250],
  head4: [250, 120, 200],
};

export function testPetPicture(layer) {
  const colour = FACE_COLOURS[layer];
  const inside = layer === 'body' ? shapes.body : shapes.head;
  return encodePng(SIDE, SIDE, (x, y) => {
    if (!inside(x, y)) return [0, 0, 0, 0];
    // Eyes, so a screenshot shows which face is up.
    if (layer !== 'body' && (inEllipse(x, y, 100, 95, 9, 12) || inEllipse(x, y, 160, 95, 9, 12))) {
      return layer === 'head3' ? [...colour, 255] : [35, 32, 58, 255];
    }
    return [...colour, 255];
  });
}

// The mask the page must send for a test pet: any opaque pixel of body or head1 sets its cell.
export function expectedTestMask() {
  const bits = new Array(80 * 90).fill(0);
  for (let y = 0; y < SIDE; y++) {
    for (let x = 0; x < SIDE; x++) {
      if (shapes.body(x, y) || shapes.head(x, y)) {
        bits[Math.floor((y + 100) / 4) * 80 + Math.floor((x + 30) / 4)] = 1;
      }
    }
  }
  return bits;
}

// Pictures for the hit-mask and head-box checks, addressed by name under /test-pictures/.
export function probePictures() {
  const clear = [0, 0, 0, 0];
  const one = (side, px, py, alpha) => (x, y) => (x === px && y === py ? [10, 20, 30, alpha] : clear);
  return {
    'opaque-260.png': encodePng(260, 260, () => [200, 100, 50, 255]),
    'opaque-520.png': encodePng(520, 520, () => [200, 100, 50, 255]),
    'clear-260.png': encodePng(260, 260, () => clear),
    'alpha40.png': encodePng(260, 260, one(260, 13, 21, 40)),
    'alpha41.png': encodePng(260, 260, one(260, 13, 21, 41)),
    'alpha30.png': encodePng(260, 260, one(260, 13, 21, 30)),
    'alpha20.png': encodePng(260, 260, one(260, 13, 21, 20)),
    'dot-160.png': encodePng(160, 160, one(160, 10, 20, 255)),
    'dot40-160.png': encodePng(160, 160, one(160, 10, 20, 40)),
    'dot41-160.png': encodePng(160, 160, one(160, 10, 20, 41)),
    'pixel-1.png': encodePng(1, 1, () => [1, 2, 3, 255]),
    'clear-160.png': encodePng(160, 160, () => clear),
  };
}
