import {
  DEFAULT_HEAD_BOX,
  headPivot,
  isOverHead,
  newTiltState,
  pivotToCssOrigin,
  strokeLean,
  tiltKick,
  tiltStep,
  tiltTransform,
} from '../../../page/src/motion.js';
import { addHeart, makeHeart } from '../../../page/src/hearts.js';

describe('tilt spring', () => {
  test('one step from angle 3', () => {
    const next = tiltStep({ angle: 3, speed: 0, lean: 0 }, 0.016);
    expect(next.speed).toBeCloseTo(-10.915, 2);
    expect(next.angle).toBeCloseTo(2.825, 3);
    expect(next.lean).toBe(0);
  });

  test.each([
    ['dt 0 keeps angle and speed', { angle: 2, speed: 7, lean: 1 }, 0],
    ['at rest on its lean stays', { angle: 1.5, speed: 0, lean: 1.5 }, 0.016],
  ])('%s', (_, state, dt) => {
    expect(tiltStep(state, dt)).toEqual(state);
  });

  test('the spring settles on its lean', () => {
    let state = { angle: -3, speed: 40, lean: 2 };
    for (let i = 0; i < 600; i++) state = tiltStep(state, 0.016);
    expect(state.angle).toBeCloseTo(2, 3);
    expect(state.speed).toBeCloseTo(0, 3);
  });

  test('newTiltState is at rest', () => {
    expect(newTiltState()).toEqual({ angle: 0, speed: 0, lean: 0 });
  });

  test.each([
    ['upright, to the right', 0, 0, 4, 20],
    ['upright, to the left', 0, 0, -4, -20],
    ['angle 5, same way: half strength', 5, 0, 4, 10],
    ['angle -5, same way: half strength', -5, 0, -4, -10],
    ['angle 10, same way: no effect', 10, 3, 4, 3],
    ['angle 12, same way: no effect', 12, 3, 4, 3],
    ['angle 10, the other way: full', 10, 0, -4, -20],
    ['dx 0 only limits the speed', 4, 120, 0, 90],
    ['limit from above', 0, 80, 4, 90],
    ['limit from below', 0, -180, -4, -90],
  ])('tiltKick: %s', (_, angle, speed, dx, expected) => {
    expect(tiltKick({ angle, speed, lean: 1 }, dx)).toEqual({ angle, speed: expected, lean: 1 });
  });
});

test.each([
  [0, 'rotate(0.00deg)'],
  [-0.5, 'rotate(-0.50deg)'],
  [2.825, 'rotate(2.83deg)'],
  [12.3456, 'rotate(12.35deg)'],
])('tiltTransform(%s)', (angle, css) => {
  expect(tiltTransform(angle)).toBe(css);
});

describe('head box', () => {
  test.each([
    [DEFAULT_HEAD_BOX, '50.0% 66.4%'],
    [{ left: 0, top: 0, right: 1, bottom: 1 }, '50.0% 94.0%'],
    [{ left: 0.0625, top: 0.125, right: 0.06875, bottom: 0.13125 }, '6.6% 13.1%'],
  ])('pivotToCssOrigin %#', (box, origin) => {
    expect(pivotToCssOrigin(box)).toBe(origin);
  });

  test('the default pivot', () => {
    const pivot = headPivot(DEFAULT_HEAD_BOX);
    expect(pivot.x).toBeCloseTo(0.5, 12);
    expect(pivot.y).toBeCloseTo(0.664, 12);
  });

  test.each([
    [0.5, 0.5, true],
    [0.12, 0.1, true],
    [0.111, 0.061, true],
    [0.889, 0.609, true],
    [0.109, 0.3, false],
    [0.5, 0.059, false],
    [0.5, 0.65, false],
    [0.05, 0.3, false],
    [0.95, 0.3, false],
    [0.5, 0.05, false],
  ])('isOverHead(%s, %s) is %s', (fx, fy, expected) => {
    expect(isOverHead(DEFAULT_HEAD_BOX, fx, fy)).toBe(expected);
  });

  test.each([
    ['on the centre line', 160, 0],
    ['half the head width to the right', 160 + 91, 3],
    ['beyond to the right', 300, 3],
    ['half the head width to the left', 160 - 91, -3],
    ['a quarter to the right', 160 + 45.5, 1.5],
  ])('strokeLean %s', (_, x, lean) => {
    expect(strokeLean(DEFAULT_HEAD_BOX, x, 30, 260)).toBeCloseTo(lean, 9);
  });
});

describe('hearts', () => {
  test('placed from four draws in order: x, y, size, drift', () => {
    const draws = [0, 1, 0.5, 1];
    const heart = makeHeart(7, 150, DEFAULT_HEAD_BOX, () => draws.shift());
    expect(heart.id).toBe(7);
    expect(heart.x).toBeCloseTo(150 - 0.5 * 260 * 0.7 * 0.5, 9);
    expect(heart.y).toBeCloseTo(100 + 260 * (0.1 + 0.6 * 0.25), 9);
    expect(heart.size).toBe(42);
    expect(heart.drift).toBe(15);
  });

  test('the list keeps the 12 before the new one', () => {
    let list = [];
    for (let id = 1; id <= 20; id++) list = addHeart(list, { id });
    expect(list.map((h) => h.id)).toEqual(Array.from({ length: 13 }, (_, i) => i + 8));
  });
});
