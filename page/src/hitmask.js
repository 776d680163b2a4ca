// The pet at rest as cells of the window, so the host lets clicks through everywhere else.
import {
  ALPHA_THRESHOLD,
  HIT_CELL,
  PET_LEFT,
  PET_SIZE,
  PET_TOP,
  STAGE_HEIGHT,
  STAGE_WIDTH,
} from './layout.js';
import { loadImage, readableCanvas } from './image.js';
import { invoke } from './shell.js';

export function maskBits(data, width, height, cell) {
  const columns = Math.ceil(width / cell);
  const rows = Math.ceil(height / cell);
  // A plain array: a typed array would travel as an object, not as a JSON list.
  const bits = new Array(columns * rows).fill(0);
  for (let y = 0; y < height; y++) {
    const rowStart = Math.floor(y / cell) * columns;
    for (let x = 0; x < width; x++) {
      if (data[(y * width + x) * 4 + 3] > ALPHA_THRESHOLD) bits[rowStart + Math.floor(x / cell)] = 1;
    }
  }
  return bits;
}

// stillWanted() is asked before sending, so a mask of a pet no longer shown is dropped.
export async function sendHitMask(pet, stillWanted = () => true) {
  const context = readableCanvas(STAGE_WIDTH, STAGE_HEIGHT);
  for (const layer of ['body', 'head1']) {
    const image = await loadImage(pet.layers[layer]);
    context.drawImage(image, PET_LEFT, PET_TOP, PET_SIZE, PET_SIZE);
  }
  const { data } = context.getImageData(0, 0, STAGE_WIDTH, STAGE_HEIGHT);
  const bits = maskBits(data, STAGE_WIDTH, STAGE_HEIGHT, HIT_CELL);
  if (!stillWanted()) return false;
  await invoke('set_hit_mask', { w: STAGE_WIDTH, h: STAGE_HEIGHT, cell: HIT_CELL, bits });
  return true;
}
