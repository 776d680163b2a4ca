// The head's tilt spring and the head box it swings about.
import { ALPHA_THRESHOLD } from './layout.js';
import { loadImage, readableCanvas } from './image.js';

export const TILT_FREQUENCY = 2.4; // Hz
export const TILT_DAMPING = 0.18; // damping ratio
const KICK_FACTOR = 5; // degrees per second per stage pixel
const MAX_TILT_SPEED = 90; // degrees per second
const FADE_ANGLE = 10; // degrees

export const DEFAULT_HEAD_BOX = Object.freeze({ left: 0.15, top: 0.1, right: 0.85, bottom: 0.7 });
const HEAD_MARGIN = 0.04;

export function newTiltState() {
  return { angle: 0, speed: 0, lean: 0 };
}

// One semi-implicit Euler step: the angle moves with the new speed.
export function tiltStep(state, dt) {
  const omega = 2 * Math.PI * TILT_FREQUENCY;
  const speed =
    state.speed +
    (-omega * omega * (state.angle - state.lean) - 2 * TILT_DAMPING * omega * state.speed) * dt;
  return { angle: state.angle + speed * dt, speed, lean: state.lean };
}

// A push further the way the head already leans fades out by FADE_ANGLE.
export function tiltKick(state, dx) {
  const fade =
    Math.sign(dx) === Math.sign(state.angle)
      ? Math.max(0, 1 - Math.abs(state.angle) / FADE_ANGLE)
      : 1;
  const speed = Math.min(
    MAX_TILT_SPEED,
    Math.max(-MAX_TILT_SPEED, state.speed + dx * KICK_FACTOR * fade),
  );
  return { angle: state.angle, speed, lean: state.lean };
}

// The figure's bounding box in the picture, as fractions of its side; never fails.
export async function measureHeadBox(src, size = 160) {
  try {
    const image = await loadImage(src);
    const context = readableCanvas(size, size);
    context.drawImage(image, 0, 0, size, size);
    const { data } = context.getImageData(0, 0, size, size);
    let minX = size;
    let minY = size;
    let maxX = -1;
    let maxY = -1;
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < size; x++) {
        if (data[(y * size + x) * 4 + 3] > ALPHA_THRESHOLD) {
          if (x < minX) minX = x;
          if (x > maxX) maxX = x;
          if (y < minY) minY = y;
          if (y > maxY) maxY = y;
        }
      }
    }
    if (maxX < 0) return { ...DEFAULT_HEAD_BOX };
    return { left: minX / size, top: minY / size, right: (maxX + 1) / size, bottom: (maxY + 1) / size };
  } catch {
    return { ...DEFAULT_HEAD_BOX };
  }
}

// The neck: the middle of the box, a little above its bottom edge.
export function headPivot(box) {
  return { x: (box.left + box.right) / 2, y: box.bottom - (box.bottom - box.top) * 0.06 };
}

export function tiltTransform(angle) {
  return `rotate(${angle.toFixed(2)}deg)`;
}

export function pivotToCssOrigin(box) {
  const pivot = headPivot(box);
  return `${(pivot.x * 100).toFixed(1)}% ${(pivot.y * 100).toFixed(1)}%`;
}

// The lowest part of the box is the chin and neck, which does not count as the head.
export function isOverHead(box, fx, fy) {
  return (
    fx >= box.left - HEAD_MARGIN &&
    fx <= box.right + HEAD_MARGIN &&
    fy >= box.top - HEAD_MARGIN &&
    fy <= box.bottom - 0.15 * (box.bottom - box.top)
  );
}

export const MAX_LEAN = 3; // degrees

// The lean towards a stroking pointer at stage x: full at half the head's width from its centre.
export function strokeLean(box, x, petLeft, petSize) {
  const half = (petSize * (box.right - box.left)) / 2;
  const pivotX = petLeft + petSize * headPivot(box).x;
  return Math.min(MAX_LEAN, Math.max(-MAX_LEAN, ((x - pivotX) / half) * MAX_LEAN));
}
