// Hearts given off by a stroked pet, placed around the pointer near the top of the head.
import { PET_SIZE, PET_TOP } from './layout.js';

export const HEART_GAP_MS = 170;
export const HEART_LIFE_MS = 1000;
export const MAX_HEARTS = 13;

// random() is drawn four times, in the order x, y, size, drift.
export function makeHeart(id, pointerX, box, random = Math.random) {
  const headWidth = PET_SIZE * (box.right - box.left);
  return {
    id,
    x: pointerX + (random() - 0.5) * headWidth * 0.5,
    y: PET_TOP + PET_SIZE * (box.top + (box.bottom - box.top) * (0.05 + 0.2 * random())),
    size: 34 + 16 * random(),
    drift: (random() - 0.5) * 30,
  };
}

export function addHeart(hearts, heart) {
  return [...hearts.slice(-(MAX_HEARTS - 1)), heart];
}
