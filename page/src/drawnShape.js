// What the page draws, in coarse form, for a host that cuts the window to it: on a screen with
// no compositor the transparent pixels of a window show black, so the host there shapes the
// window to the pet (at rest, or swinging), the bubble and the hearts.
import { PET_LEFT, PET_SIZE, PET_TOP, STAGE_HEIGHT, STAGE_WIDTH } from './layout.js';
import { loadImage, readableCanvas } from './image.js';
import { headPivot } from './motion.js';
import { maskBits } from './hitmask.js';
import { invoke } from './shell.js';

export const SHAPE_CELL = 2;
const HEAD_LAYERS = ['head1', 'head2', 'head3', 'head4'];
// Breathing lowers the head by up to 1.2 % of the square; a poke squashes it towards its pivot
// after lowering it by 3 % (as the stylesheet's `breathe` and `.head.poked` do).
const BREATHE_DROPS = [0, 2, 4];
const POKE_DROP = 0.03;
const POKE_SQUASH = 0.94;
// The head spring with the stroke's lean stays within about 10 degrees either way.
export const SWING_ANGLE = 11;
const SWING_STEP = 2;
// A heart moves on between two reports.
const HEART_MARGIN = 3;

// The cells of the stage the pet may cover in one pose: the body, and every face of the head as
// it breathes ('rest'), as it breathes and swings about the neck on the spring ('swing'), or
// squashed by a poke ('poked').
export async function petShape(pet, box, pose) {
  const layers = HEAD_LAYERS.filter((layer) => pet.layers[layer]);
  const [body, ...heads] = await Promise.all(
    ['body', ...layers].map((layer) => loadImage(pet.layers[layer])),
  );
  const pivot = headPivot(box);
  const px = PET_LEFT + PET_SIZE * pivot.x;
  const py = PET_TOP + PET_SIZE * pivot.y;

  const head = readableCanvas(STAGE_WIDTH, STAGE_HEIGHT);
  for (const image of heads) {
    if (pose === 'poked') {
      head.setTransform(1, 0, 0, 1, 0, 0);
      head.translate(px, py + POKE_DROP * PET_SIZE);
      head.scale(1, POKE_SQUASH);
      head.translate(-px, -py);
      head.drawImage(image, PET_LEFT, PET_TOP, PET_SIZE, PET_SIZE);
      continue;
    }
    for (const drop of BREATHE_DROPS) {
      head.setTransform(1, 0, 0, 1, 0, drop);
      head.drawImage(image, PET_LEFT, PET_TOP, PET_SIZE, PET_SIZE);
    }
  }

  const stage = readableCanvas(STAGE_WIDTH, STAGE_HEIGHT);
  stage.drawImage(body, PET_LEFT, PET_TOP, PET_SIZE, PET_SIZE);
  const angles = [0];
  if (pose === 'swing') {
    for (let a = SWING_STEP; a < SWING_ANGLE; a += SWING_STEP) angles.push(a, -a);
    angles.push(SWING_ANGLE, -SWING_ANGLE);
  }
  for (const angle of angles) {
    stage.setTransform(1, 0, 0, 1, 0, 0);
    stage.translate(px, py);
    stage.rotate((angle * Math.PI) / 180);
    stage.translate(-px, -py);
    stage.drawImage(head.canvas, 0, 0);
  }
  const { data } = stage.getImageData(0, 0, STAGE_WIDTH, STAGE_HEIGHT);
  return {
    w: STAGE_WIDTH,
    h: STAGE_HEIGHT,
    cell: SHAPE_CELL,
    bits: maskBits(data, STAGE_WIDTH, STAGE_HEIGHT, SHAPE_CELL),
  };
}

// The bubble's box in stage pixels. `settled`: as drawn, once its pop-in is over; before, its
// laid-out box, which the stylesheet centres on the stage, is the box it grows to.
export function bubbleBox(element, stage, settled) {
  const width = element.offsetWidth;
  const height = element.offsetHeight;
  let x = (stage.clientWidth - width) / 2;
  let y = element.offsetTop;
  if (settled) {
    const drawn = element.getBoundingClientRect();
    const origin = stage.getBoundingClientRect();
    x = drawn.left - origin.left;
    y = drawn.top - origin.top;
  }
  const corner = parseFloat(getComputedStyle(element).borderTopLeftRadius) || 0;
  return { x, y, width, height, radius: Math.min(corner, width / 2, height / 2) };
}

// A heart where it is drawn now (its rise and scale included), a little larger for its motion.
export function heartBox(element, stage) {
  const drawn = element.getBoundingClientRect();
  const origin = stage.getBoundingClientRect();
  const width = drawn.width + 2 * HEART_MARGIN;
  const height = drawn.height + 2 * HEART_MARGIN;
  return {
    x: drawn.left - origin.left - HEART_MARGIN,
    y: drawn.top - origin.top - HEART_MARGIN,
    width,
    height,
    radius: 0.25 * Math.min(width, height),
  };
}

// Reports to the host, one at a time; what was asked meanwhile is merged and sent next, so a
// burst of changes costs one report each way. `shaped` is the host's last answer: whether the
// window is cut to what the page reports (no compositor), which is when motion is worth
// following.
export function shapeReporter(send = (args) => invoke('shell:window|set_shape', args)) {
  let pending = null;
  let sending = false;
  let shaped = false;
  const flush = () => {
    if (sending || !pending) return;
    const args = pending;
    pending = null;
    sending = true;
    send(args)
      .then(
        (answer) => {
          shaped = answer === true;
        },
        () => {},
      )
      .finally(() => {
        sending = false;
        flush();
      });
  };
  return {
    report(part) {
      pending = { ...pending, ...part };
      flush();
    },
    get shaped() {
      return shaped;
    },
  };
}
