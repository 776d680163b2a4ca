// The page in a real engine against the fake host: canvas work and every interaction flow.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expectedTestMask, testPetPicture } from './pictures.js';
import { crop, decodePng, encodePng } from './png.js';
import { emit, layerOf, press, shownFace, sleep, viewState, waitFor } from './page.js';

const NUBBLY_LINES = ['click!', 'hi!', 'hehe', 'poke!', '\u266A'];
// The engine reads the rotation back in its own shortest form.
const ROTATION = /^rotate\(-?\d+(\.\d{1,2})?deg\)$/;
const BODY_POINT = [160, 300]; // the middle of the test body, in stage pixels
const HEAD_Y = 180; // a row through the test head, inside its stroke zone

// A blink may fall on any check of the resting face.
const assertRest = (state, message) => assert.ok(['head1', 'head3'].includes(shownFace(state)), message);

const dataUrl = (layer) => 'data:image/png;base64,' + testPetPicture(layer).toString('base64');

// A user pet file without a blink face, with a picture for an icon.
function userPetFile({ name = 'Pip', head4 = true, lines = ['only line'] } = {}) {
  const layers = { body: dataUrl('body'), head1: dataUrl('head1'), head2: dataUrl('head2') };
  if (head4) layers.head4 = dataUrl('head4');
  return JSON.stringify({
    format: 'nubblypet',
    version: 1,
    name,
    layers,
    icon: dataUrl('head4'),
    lines,
  });
}

async function openPage(t, setUp = () => {}) {
  t.host.reset();
  setUp(t.host);
  await t.wd.go(t.url + '/');
  try {
    await waitFor('the pet on screen', async () => (await viewState(t.wd)).pet);
  } catch (error) {
    const calls = t.host.calls.map((c) => c.name).join(', ');
    const page = await t.wd.run('return [document.readyState, document.getElementById("root")?.innerHTML.slice(0, 200)]');
    throw new Error(`${error.message}; host calls: ${calls}; page: ${JSON.stringify(page)}`);
  }
  await waitFor('the hit mask', () => t.host.callsOf('set_hit_mask').length > 0);
  // The head box is measured in the background; strokes need it.
  await waitFor('the measured head box', async () => (await viewState(t.wd)).tiltOrigin !== '50.0% 66.4%');
  await waitFor('listeners in place', () => t.host.callsOf('shell:event|listen').length === 3);
  // The page warms its one audio context (an offline stand-in here, see audioStandIn.js) once
  // its pet is shown and its mask sent.
  await waitFor('the audio context warmed', () => t.wd.run('return window.__audioContexts === 1;'));
}

// WebKit's driver does not release buttons on a release of all actions, so release them here.
// Opens the pet menu the way a secondary click ends. WebKit's driver never lets go of a
// secondary button it pressed, which breaks every later press of its session.
const openMenu = (t) =>
  t.wd.run(`document.querySelector('.pet').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 }));`);

const releaseButton = (t) => t.wd.pointer([{ type: 'pointerUp', button: 0 }]);

// Logs, in page time, the presses, the head's class and the bubble coming and going.
function watchFaces(wd) {
  return wd.run(`
    const log = (window.__log = []);
    const now = () => performance.now();
    document.addEventListener('pointerdown', () => log.push(['down', now()]), true);
    document.addEventListener('pointerup', () => log.push(['up', now()]), true);
    const stage = document.querySelector('.stage');
    new MutationObserver((records) => {
      for (const r of records) {
        if (r.type === 'attributes' && r.target.classList.contains('head')) log.push(['head', now(), r.target.className]);
        for (const n of r.addedNodes) if (n.classList?.contains('bubble')) log.push(['bubble+', now(), n]);
        for (const n of r.removedNodes) if (n.classList?.contains('bubble')) log.push(['bubble-', now()]);
        for (const n of r.addedNodes) if (n.classList?.contains('heart')) log.push(['heart', now()]);
      }
    }).observe(stage, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
  `);
}

const readLog = (wd) =>
  wd.run(`return window.__log.map(([kind, at, extra]) => [kind, at, typeof extra === 'string' ? extra : null]);`);
const timeOf = (log, kind, extra, from = 0) =>
  log.find((entry) => entry[0] === kind && entry[1] >= from && (extra === undefined || entry[2] === extra))?.[1];

async function strokeRow(t, xs, y = HEAD_Y) {
  for (const x of xs) await emit(t.wd, 'pet-pointer', { x, y });
  // Updates outside the page's own events are rendered a moment later.
  await sleep(60);
  return viewState(t.wd);
}

// Captures of one-line bubbles as the page drew them before long lines wrapped: a line that fits
// must still look exactly so. They hold the fonts of Debian 12 (DejaVu Sans for system-ui).
const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), 'fixtures');
// The top of the stage, down to just below the bubble's bottom edge (108): where a line's bubble
// stands. The test pets draw nothing there.
const OVER_PET = [0, 0, 320, 112];
// Least room between a bubble and the stage's sides.
const BUBBLE_MARGIN = 4;
const BUBBLE_MS = 1600; // the life of the page's line

// Pokes the pet and, once the bubble's pop-in is over, reads the bubble: its box, its text, the
// box of each of its lines, and the stage above the pet square as the screen shows it. The line's
// end is held off, so that a slow screenshot still finds it.
async function pokedBubble(t) {
  await t.wd.run(`
    const later = window.setTimeout;
    window.setTimeout = (task, ms, ...rest) => (ms === ${BUBBLE_MS} ? 0 : later(task, ms, ...rest));`);
  await t.wd.pointer(press(...BODY_POINT, 20));
  await waitFor('the bubble standing still', () =>
    t.wd.run(`const b = document.querySelector('.bubble'); return b !== null && b.getAnimations().length === 0;`),
  );
  const bubble = await t.wd.run(`
    const b = document.querySelector('.bubble');
    const box = (r) => ({ left: r.left, right: r.right, top: r.top, bottom: r.bottom });
    const range = document.createRange();
    range.selectNodeContents(b);
    const rows = new Map();
    for (const r of range.getClientRects()) {
      const row = rows.get(Math.round(r.top)) ?? { left: r.left, right: r.right };
      rows.set(Math.round(r.top), { left: Math.min(row.left, r.left), right: Math.max(row.right, r.right) });
    }
    return { text: b.textContent, box: box(b.getBoundingClientRect()), lines: [...rows.values()],
             clipped: b.scrollWidth > b.clientWidth || b.scrollHeight > b.clientHeight };`);
  const shot = crop(decodePng(await t.wd.screenshot()), OVER_PET);
  return { ...bubble, shot };
}

const savePicture = (path, { width, height, rgba }) =>
  writeFileSync(path, encodePng(width, height, (x, y) => [...rgba.subarray((y * width + x) * 4, (y * width + x) * 4 + 4)]));

export const cases = [
  {
    name: 'hit mask: an opaque body sets exactly the 4,290 cells of the pet square',
    harness: true,
    async run(t) {
      for (const body of ['opaque-260.png', 'opaque-520.png']) {
        t.host.calls = [];
        await t.sendMask(body, 'clear-260.png');
        const [{ args, raw }] = t.host.callsOf('set_hit_mask');
        assert.match(raw, /"bits":\[0,/, 'bits travel as a plain JSON list');
        assert.deepEqual([args.w, args.h, args.cell, args.bits.length], [320, 360, 4, 7200]);
        const set = args.bits.flatMap((bit, i) => (bit ? [i] : []));
        assert.equal(set.length, 4290, body);
        assert.ok(set.every((i) => i % 80 >= 7 && i % 80 <= 72 && Math.floor(i / 80) >= 25));
      }
    },
  },
  {
    name: 'hit mask: threshold 40, composed layers, transparent pictures and a failed picture',
    harness: true,
    async run(t) {
      const cell = 30 * 80 + 10; // stage pixel (43, 121)
      const cases = [
        ['alpha40.png', 'clear-260.png', []],
        ['alpha41.png', 'clear-260.png', [cell]],
        ['alpha30.png', 'alpha20.png', [cell]],
        ['clear-260.png', 'clear-260.png', []],
      ];
      for (const [body, head, expected] of cases) {
        t.host.calls = [];
        await t.sendMask(body, head);
        const { bits } = t.host.callsOf('set_hit_mask')[0].args;
        assert.equal(bits.length, 7200);
        assert.deepEqual(bits.flatMap((bit, i) => (bit ? [i] : [])), expected, `${body} under ${head}`);
      }
      t.host.calls = [];
      const outcome = await t.sendMask('missing.png', 'clear-260.png');
      assert.equal(outcome, 'rejected');
      assert.equal(t.host.callsOf('set_hit_mask').length, 0, 'nothing sent without the body');
    },
  },
  {
    name: 'head box: measured pixels, threshold, and the default for every failure',
    harness: true,
    async run(t) {
      const box = (name) => t.headBox('/test-pictures/' + name);
      assert.deepEqual(await box('dot-160.png'), { left: 0.0625, top: 0.125, right: 0.06875, bottom: 0.13125 });
      assert.deepEqual(await box('dot41-160.png'), { left: 0.0625, top: 0.125, right: 0.06875, bottom: 0.13125 });
      assert.deepEqual(await box('pixel-1.png'), { left: 0, top: 0, right: 1, bottom: 1 });
      const fallback = { left: 0.15, top: 0.1, right: 0.85, bottom: 0.7 };
      for (const name of ['dot40-160.png', 'clear-160.png', 'missing.png']) {
        assert.deepEqual(await box(name), fallback, name);
      }
      assert.deepEqual(await t.headBox('/harness.html'), fallback, 'an address that is no picture');
    },
  },
  {
    name: 'sound: every built-in sound and a custom one play in the engine without failing',
    harness: true,
    async run(t) {
      const outcome = await t.wd.runAsync(`
        const done = arguments[arguments.length - 1];
        import('/src/sound.js').then((sound) => {
          const made = [];
          const Real = window.AudioContext;
          window.AudioContext = function () { const c = new Real(); made.push(c); return c; };
          const thrown = [];
          for (const name of ['click', 'pop', 'boop', 'chirp', 'click', 'data:audio/wav;base64,AAAA']) {
            try { sound.playSound(name); } catch (e) { thrown.push(String(e)); }
          }
          window.AudioContext = Real;
          done({ contexts: made.length, rate: made[0]?.sampleRate, thrown });
        });`);
      assert.deepEqual(outcome.thrown, []);
      assert.equal(outcome.contexts, 1);
      assert.ok(outcome.rate > 0);
    },
  },
  {
    name: "start-up shows the window's pet, listens, sends its exact mask and swings its head",
    async run(t) {
      await openPage(t, (host) => (host.myPet = 'mochi'));
      const state = await viewState(t.wd);
      assert.equal(state.body, '/pets/mochi/body.png');
      assert.deepEqual(state.faces.map(([src, o]) => [layerOf(src), o]), [['head1', '1'], ['head2', '0'], ['head3', '0'], ['head4', '0']]);
      assert.equal(state.faces[3][0], '/pets/mochi/head4.png');
      assert.equal(state.headClass, 'head');
      assert.equal(state.bubble, null);
      const frames = await t.wd.runAsync(`
        const done = arguments[arguments.length - 1];
        const seen = [document.visibilityState, document.querySelector('.tilt').style.transform];
        requestAnimationFrame(() => done([...seen, document.querySelector('.tilt').style.transform]));
        setTimeout(() => done([...seen, 'no frame in 2 s']), 2000);`);
      assert.match(frames[2], ROTATION, JSON.stringify(frames));
      assert.equal(state.headOrigin, state.tiltOrigin);
      const [x, y] = state.tiltOrigin.split(' ').map(parseFloat);
      assert.ok(Math.abs(x - 50) < 1 && Math.abs(y - 65.5) < 1.5, `pivot of the test head: ${state.tiltOrigin}`);
      // Sent in this order; concurrent requests may reach the server in another.
      assert.deepEqual(t.host.callsOf('shell:event|listen').map((c) => c.args.event).sort(), ['pet-pointer', 'pet-pointer-out', 'pet-reload']);
      assert.equal(t.host.callsOf('my_pet').length, 1);
      assert.equal(t.host.callsOf('pet_file').length, 0, 'built-in pets need no file');
      const [mask] = t.host.callsOf('set_hit_mask');
      assert.deepEqual(mask.args.bits, expectedTestMask());
    },
  },
  {
    name: 'a window whose pet file has gone shows Nubbly, checked in a menu opened by a secondary click',
    breaksPointer: true,
    async run(t) {
      await openPage(t, (host) => {
        host.myPet = 'my-gone';
        host.userPets = [{ id: 'my-a', name: 'Ann' }];
      });
      assert.equal((await viewState(t.wd)).body, '/pets/nubbly/body.png');
      assert.deepEqual(t.host.callsOf('pet_file').map((c) => c.args), [{ id: 'my-gone' }]);
      assert.equal(t.host.callsOf('set_pet').length, 0, 'the host is not told');
      await watchFaces(t.wd);
      await t.wd.pointer(press(...BODY_POINT, 30, 2));
      await waitFor('the menu', () => t.host.callsOf('shell:menu|popup').length === 1);
      const [{ args }] = t.host.callsOf('shell:menu|new');
      const check = (id, text, checked) => ({ kind: 'check', id: 'pet-menu-pet-' + id, text, checked, enabled: true });
      assert.deepEqual(args.items, [
        {
          kind: 'submenu',
          text: 'Change pet',
          enabled: true,
          items: [check('nubbly', 'Nubbly', true), check('mint', 'Mint', false), check('mochi', 'Mochi', false), check('my-a', 'Ann', false)],
        },
        { kind: 'separator' },
        { kind: 'item', id: 'pet-menu-add', text: 'Add another Nubbly', enabled: true },
        { kind: 'item', id: 'pet-menu-remove', text: 'Put Nubbly away', enabled: true },
      ]);
      await sleep(100);
      const log = await readLog(t.wd);
      assert.equal(timeOf(log, 'bubble+'), undefined, 'a secondary press says nothing');
      assert.equal(timeOf(log, 'head', 'head poked'), undefined, 'and pulls no face');

      // The driver now holds the secondary button for good, so the engine turns a primary
      // press and release into moves that name the button, as after a native window drag.
      await watchFaces(t.wd);
      await t.wd.run(`document.addEventListener('pointermove', (e) => window.__log.push(['move', performance.now(), e.button + '/' + e.buttons]), true);`);
      await t.wd.pointer(press(...BODY_POINT, 200));
      await sleep(150);
      const chord = await readLog(t.wd);
      assert.equal(timeOf(chord, 'down'), undefined, `no pointer down: ${JSON.stringify(chord)}`);
      assert.ok(timeOf(chord, 'move', '0/3'), 'the press came as a move');
      const poked = timeOf(chord, 'head', 'head poked');
      assert.ok(poked, 'it pokes all the same');
      assert.ok(timeOf(chord, 'head', 'head', poked), 'and its release returns to rest');
      assert.notEqual((await viewState(t.wd)).bubble, null);
    },
  },
  {
    name: 'the menu changes the pet, adds another and puts this one away',
    async run(t) {
      await openPage(t, (host) => {
        host.userPets = [{ id: 'my-pip', name: 'Pip as listed' }];
        host.files['my-pip'] = userPetFile();
      });
      const choose = async (item) => {
        const masks = t.host.callsOf('set_hit_mask').length;
        t.host.menuChoice = item;
        await openMenu(t);
        await waitFor(`the choice of ${item}`, () => t.host.callsOf('set_hit_mask').length > masks);
        return viewState(t.wd);
      };
      assert.equal((await choose('pet-menu-pet-mint')).body, '/pets/mint/body.png');
      assert.deepEqual(t.host.callsOf('set_pet').map((c) => c.args), [{ pet: 'mint' }]);
      assert.equal((await choose('pet-menu-pet-mint')).body, '/pets/mint/body.png', 'the same pet again sends its mask again');
      const pip = await choose('pet-menu-pet-my-pip');
      assert.ok(pip.body.startsWith('data:image/png;base64,'));
      assert.deepEqual(pip.faces.map(([, o]) => o), ['1', '0', '0'], 'rest, poked and happy faces only');
      const menus = t.host.callsOf('shell:menu|new');
      const last = menus.at(-1).args.items;
      assert.equal(last[0].items.find((i) => i.checked)?.id, 'pet-menu-pet-mint');
      t.host.menuChoice = 'pet-menu-add';
      await openMenu(t);
      await waitFor('add_pet', () => t.host.callsOf('add_pet').length === 1);
      const items = t.host.callsOf('shell:menu|new').at(-1).args.items;
      assert.deepEqual([items[2].text, items[3].text], ['Add another Pip', 'Put Pip away']);
      assert.equal(items[0].items.find((i) => i.checked)?.text, 'Pip as listed');
      t.host.menuChoice = 'pet-menu-remove';
      await openMenu(t);
      await waitFor('remove_pet', () => t.host.callsOf('remove_pet').length === 1);
    },
  },
  {
    name: 'overlapping loads: the pet requested last wins',
    async run(t) {
      await openPage(t, (host) => {
        host.userPets = [{ id: 'my-slow', name: 'Slow' }];
        host.files['my-slow'] = userPetFile({ name: 'Slow' });
        host.delays.pet_file = 600;
      });
      t.host.menuChoice = 'pet-menu-pet-my-slow';
      await openMenu(t);
      await waitFor('the slow load', () => t.host.callsOf('pet_file').length === 1);
      t.host.menuChoice = 'pet-menu-pet-mint';
      await openMenu(t);
      await waitFor('mint', async () => (await viewState(t.wd)).body === '/pets/mint/body.png');
      await sleep(900);
      assert.equal((await viewState(t.wd)).body, '/pets/mint/body.png');
      assert.equal(t.host.callsOf('set_hit_mask').length, 2, 'no mask for the superseded pet');
    },
  },
  {
    name: 'pet-reload shows the pet the host now names; a failed reload keeps the pet',
    async run(t) {
      await openPage(t);
      t.host.myPet = 'mint';
      await emit(t.wd, 'pet-reload', null);
      await waitFor('mint', async () => (await viewState(t.wd)).body === '/pets/mint/body.png');
      t.host.myPet = 'my-gone';
      await emit(t.wd, 'pet-reload', null);
      await waitFor('the failed load', () => t.host.callsOf('pet_file').length === 1);
      await sleep(200);
      assert.equal((await viewState(t.wd)).body, '/pets/mint/body.png');
    },
  },
  {
    name: 'a poke pulls the poked face for at least 120 ms and says a line for 1600 ms',
    async run(t) {
      await openPage(t);
      await watchFaces(t.wd);
      await t.wd.pointer(press(...BODY_POINT, 30));
      const state = await viewState(t.wd);
      assert.ok(NUBBLY_LINES.includes(state.bubble), `a Nubbly line: ${state.bubble}`);
      await waitFor('the end of the line', async () => (await viewState(t.wd)).bubble === null);
      const log = await readLog(t.wd);
      const down = timeOf(log, 'down');
      const poked = timeOf(log, 'head', 'head poked');
      const rest = timeOf(log, 'head', 'head', poked);
      const gone = timeOf(log, 'bubble-');
      assert.ok(poked - down < 1000, `the face comes with the press: ${JSON.stringify(log)}`);
      // Timers never end early; a loaded machine only makes them late.
      assert.ok(rest - down >= 119 && rest - down < 1000, `poked for ${rest - down} ms`);
      assert.ok(gone - down >= 1599 && gone - down < 2600, `the line lasted ${gone - down} ms`);
      assert.equal((await viewState(t.wd)).bubble, null);
      assert.equal(await t.wd.run('return window.__audioContexts;'), 1, 'the first sound used the context made ahead');

      // Held for 300 ms, it returns to rest right after the release.
      await watchFaces(t.wd);
      await t.wd.pointer(press(...BODY_POINT, 300));
      await sleep(150);
      const held = await readLog(t.wd);
      const up = timeOf(held, 'up');
      const back = timeOf(held, 'head', 'head', timeOf(held, 'head', 'head poked'));
      assert.ok(back >= up && back - up < 300, `rest ${back - up} ms after the release`);
      assert.equal(await t.wd.run('return window.__audioContexts;'), 1, 'later sounds reuse it');
    },
  },
  {
    name: 'a second press replaces the line in the same bubble, which then lasts from that press',
    async run(t) {
      await openPage(t);
      await watchFaces(t.wd);
      await t.wd.pointer(press(...BODY_POINT, 20));
      await t.wd.run(`window.__firstBubble = document.querySelector('.bubble');`);
      await sleep(480);
      await t.wd.pointer(press(...BODY_POINT, 20));
      assert.equal(await t.wd.run(`return document.querySelector('.bubble') === window.__firstBubble;`), true);
      await waitFor('the end of the line', async () => (await viewState(t.wd)).bubble === null);
      const log = await readLog(t.wd);
      const downs = log.filter((e) => e[0] === 'down').map((e) => e[1]);
      assert.equal(log.filter((e) => e[0] === 'bubble+').length, 1, 'the bubble came up once');
      const gone = timeOf(log, 'bubble-');
      assert.ok(gone - downs[1] >= 1599 && gone - downs[1] < 2600, `gone ${gone - downs[1]} ms after the second press: ${JSON.stringify(log)}`);
    },
  },
  {
    name: 'a travel of 4 pixels is no drag; one of about 4.24 starts the window drag',
    async run(t) {
      await openPage(t);
      const [x, y] = BODY_POINT;
      await t.wd.pointer([
        { type: 'pointerMove', x, y, origin: 'viewport', duration: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerMove', x: x + 4, y, origin: 'viewport', duration: 0 },
        { type: 'pause', duration: 30 },
      ]);
      // The press has been handled once its face and line show; only then is the lack of a
      // drag telling.
      let state = await waitFor('the poked face and its line', async () => {
        const now = await viewState(t.wd);
        return now.headClass === 'head poked' && now.bubble !== null && now;
      });
      assert.equal(t.host.callsOf('shell:window|start_dragging').length, 0);
      await t.wd.pointer([{ type: 'pointerMove', x: x + 3, y: y + 3, origin: 'viewport', duration: 0 }]);
      await waitFor('the drag', () => t.host.callsOf('shell:window|start_dragging').length === 1);
      await sleep(30);
      state = await viewState(t.wd);
      assert.equal(state.bubble, null, 'the line goes at once');
      assertRest(state);
      assert.equal(state.headClass, 'head');
      await t.wd.pointer([{ type: 'pointerMove', x: x + 30, y: y + 10, origin: 'viewport', duration: 0 }]);
      assert.equal(t.host.callsOf('shell:window|start_dragging').length, 1, 'one drag per press');
      await releaseButton(t);
    },
  },
  {
    name: 'stroking: the pet reacts at the fourth point 20 px apart, swings and gives off hearts',
    async run(t) {
      await openPage(t);
      let state = await strokeRow(t, [100, 120, 140]);
      assertRest(state, 'three points make 40 px');
      state = await strokeRow(t, [160]);
      assert.equal(shownFace(state), 'head4');
      assert.deepEqual(state.hearts, ['svg']);
      const heart = await t.wd.run(`
        const h = document.querySelector('.heart');
        return [h.getAttribute('viewBox'), h.getAttribute('fill'), h.getAttribute('stroke'), h.style.getPropertyValue('--drift'), h.querySelector('path').getAttribute('d').slice(0, 8)];`);
      assert.deepEqual(heart.slice(0, 3), ['0 0 32 30', '#ff7eb6', '#23203a']);
      assert.match(heart[3], /^-?\d+(\.\d+)?px$/);
      await sleep(100);
      state = await viewState(t.wd);
      assert.notEqual(state.tiltTransform, 'rotate(0deg)', 'the kick swings the head');
      await sleep(350);
      await waitFor('the return to rest', async () => shownFace(await viewState(t.wd)) !== 'head4');

      // A point off the head forgets the last point and keeps the total; the pointer leaving resets it.
      await emit(t.wd, 'pet-pointer-out', null);
      state = await strokeRow(t, [100, 120]);
      await emit(t.wd, 'pet-pointer', { x: 160, y: 340 });
      state = await strokeRow(t, [140, 160]);
      assertRest(state, '20 + 0 + 20 px');
      state = await strokeRow(t, [180]);
      assert.equal(shownFace(state), 'head4', 'the third stretch reaches 60 px');
    },
  },
  {
    name: 'drawn shape: the pet, the bubble box while a line shows, rising hearts, a wider pet only while swinging',
    async run(t) {
      await openPage(t, (host) => (host.shaped = true));
      const shapes = () => t.host.callsOf('shell:window|set_shape').map((c) => c.args);
      const setCells = ({ w, cell, bits }) => {
        const columns = Math.ceil(w / cell);
        return bits.flatMap((bit, i) => (bit ? [[(i % columns) * cell, Math.floor(i / columns) * cell]] : []));
      };
      await waitFor('the pet reported', () => shapes().some((a) => a.pet));
      const rest = shapes().find((a) => a.pet).pet;
      assert.deepEqual([rest.w, rest.h, rest.cell, rest.bits.length], [320, 360, 2, 160 * 180]);
      // Every cell the pet takes clicks in is drawn, and nothing outside the pet square is.
      const drawn = new Set(setCells(rest).map(([x, y]) => `${x},${y}`));
      const mask = t.host.callsOf('set_hit_mask')[0].args;
      for (const [x, y] of setCells(mask)) {
        const inside = [0, 2].some((dx) => [0, 2].some((dy) => drawn.has(`${x + dx},${y + dy}`)));
        assert.ok(inside, `hit cell ${x},${y} is drawn`);
      }
      assert.ok(setCells(rest).every(([x, y]) => x >= 30 && x < 290 && y >= 100 && y < 360));
      assert.ok(drawn.size < 0.9 * 130 * 130, `${drawn.size} cells: only the pet, not its square`);

      // A line: the bubble's box, a pill as the page lays it out; gone with the line.
      t.host.calls = [];
      await t.wd.pointer(press(...BODY_POINT, 20));
      await waitFor('the bubble reported', () => shapes().some((a) => a.boxes?.length === 1));
      const [box] = shapes().find((a) => a.boxes?.length === 1).boxes;
      const laid = await t.wd.run(`
        const b = document.querySelector('.bubble');
        return [b.offsetWidth, b.offsetHeight, b.offsetTop];`);
      assert.ok(Math.abs(box.width - laid[0]) < 0.5 && Math.abs(box.height - laid[1]) < 0.5, JSON.stringify([box, laid]));
      assert.ok(Math.abs(box.x + box.width / 2 - 160) < 1, `centred: ${JSON.stringify(box)}`);
      assert.ok(Math.abs(box.y + box.height - 108) < 1, `ends 108 px below the top: ${JSON.stringify(box)}`);
      assert.equal(box.radius, box.height / 2);
      await waitFor('the line gone', async () => (await viewState(t.wd)).bubble === null);
      await waitFor('the bubble no longer reported', () => shapes().at(-1).boxes?.length === 0);

      // Stroking: a wider pet while the head swings, hearts followed as they rise, then the pet
      // at rest again with nothing else.
      t.host.calls = [];
      await strokeRow(t, [100, 120, 140, 160, 180]);
      await waitFor('the swinging pet reported', () => shapes().some((a) => a.pet));
      const swing = shapes().find((a) => a.pet).pet;
      assert.ok(setCells(swing).length > drawn.size, 'the swing covers more');
      await waitFor('a heart followed as it rises', () => {
        const tops = shapes().filter((a) => a.boxes?.length > 0).map((a) => a.boxes[0].y);
        return tops.length > 3 && Math.min(...tops) < tops[0] - 10;
      });
      await waitFor('the hearts gone', () => shapes().at(-1).boxes?.length === 0, 3000);
      await waitFor('the pet at rest again', () => {
        const pets = shapes().filter((a) => a.pet);
        return pets.length >= 2 && setCells(pets.at(-1).pet).length === drawn.size;
      }, 5000);

      // Where the host does not cut the window, the hearts are reported as they come and go,
      // but not followed, and a swing keeps the resting pet.
      await openPage(t);
      await waitFor('the pet reported', () => shapes().some((a) => a.pet));
      await sleep(100);
      t.host.calls = [];
      await strokeRow(t, [100, 120, 140, 160]);
      await waitFor('the hearts gone', async () => (await viewState(t.wd)).hearts.length === 0, 3000);
      await sleep(100);
      assert.equal(shapes().filter((a) => a.pet).length, 0, 'no swinging pet');
      assert.ok(shapes().length <= 3, `${shapes().length} reports for one heart`);
    },
  },
  {
    name: 'hearts come at most every 170 ms while stroking goes on',
    async run(t) {
      await openPage(t);
      await strokeRow(t, [100, 120, 140]);
      await watchFaces(t.wd);
      await t.wd.runAsync(`
        const done = arguments[arguments.length - 1];
        let x = 150, n = 0;
        const timer = setInterval(() => {
          window.__nubblyShell.emit('pet-pointer', { x: (x += 3), y: ${HEAD_Y} });
          if (++n === 20) { clearInterval(timer); done(); }
        }, 30);`);
      const times = (await readLog(t.wd)).filter((e) => e[0] === 'heart').map((e) => e[1]);
      assert.ok(times.length >= 2 && times.length <= 4, `${times.length} hearts in 600 ms`);
      // The log sees a heart when it is rendered, which a busy machine delays by a frame or more;
      // without the gap the hearts would come at the pointer's 30 ms pace.
      for (let i = 1; i < times.length; i++) assert.ok(times[i] - times[i - 1] >= 120, `gap ${times[i] - times[i - 1]}`);
      await waitFor('the hearts to leave', async () => (await viewState(t.wd)).hearts.length === 0, 3000);
    },
  },
  {
    name: 'strokes during a press change nothing; after a drag the pointer leaving frees stroking again',
    async run(t) {
      await openPage(t);
      const [x, y] = BODY_POINT;
      await t.wd.pointer([
        { type: 'pointerMove', x, y, origin: 'viewport', duration: 0 },
        { type: 'pointerDown', button: 0 },
      ]);
      let state = await strokeRow(t, [100, 120, 140, 160, 180, 200]);
      assert.equal(shownFace(state), 'head2', 'still poked, no happy face');
      await releaseButton(t);
      await sleep(200);
      state = await strokeRow(t, [100, 120, 140]);
      assertRest(state, `the points during the press added nothing: ${JSON.stringify(state)}`);

      // The release of a native drag never reaches the page.
      await emit(t.wd, 'pet-pointer-out', null);
      await t.wd.pointer([
        { type: 'pointerMove', x, y, origin: 'viewport', duration: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerMove', x: x + 10, y, origin: 'viewport', duration: 0 },
      ]);
      await waitFor('the drag', () => t.host.callsOf('shell:window|start_dragging').length === 1);
      state = await strokeRow(t, [100, 120, 140, 160]);
      assertRest(state, 'no stroking during the drag');
      await emit(t.wd, 'pet-pointer-out', null);
      state = await strokeRow(t, [100, 120, 140, 160]);
      assert.equal(shownFace(state), 'head4', 'stroking works once the pointer has left');
      await releaseButton(t);
    },
  },
  {
    name: 'a line too wide for the stage wraps, centred, in one bubble that grows upwards inside the stage',
    async run(t) {
      const lines = [
        // [what the pet file says, lines shown at least and at most]
        ['I like naps in the sun and warm laps too!', 2, 2],
        ['Pneumonoultramicroscopicsilicovolcanoconiosis', 2, 2], // one word, broken inside
        ['W'.repeat(40), 2, 4], // the widest 40 letters
      ];
      for (const [n, [line, fewest, most]] of lines.entries()) {
        const shown = line.slice(0, 40);
        await openPage(t, (host) => {
          host.myPet = 'my-long';
          host.files['my-long'] = userPetFile({ lines: [line] });
        });
        const bubble = await pokedBubble(t);
        savePicture(join(t.shotDir, `bubble-long-${n + 1}.png`), bubble.shot);
        const seen = JSON.stringify({ ...bubble, shot: undefined });
        assert.equal(bubble.text, shown, 'the whole line');
        assert.equal(bubble.clipped, false, `nothing overflows the bubble: ${seen}`);
        assert.ok(bubble.lines.length >= fewest && bubble.lines.length <= most, `${bubble.lines.length} lines: ${seen}`);
        const { left, right, top, bottom } = bubble.box;
        assert.ok(left >= BUBBLE_MARGIN && right <= 320 - BUBBLE_MARGIN && top >= 0, `inside the stage: ${seen}`);
        assert.ok(Math.abs(bottom - 108) < 0.5, `the bottom stays where a short line's is: ${seen}`);
        for (const row of [bubble.box, ...bubble.lines]) {
          assert.ok(Math.abs((row.left + row.right) / 2 - 160) <= 1, `centred: ${JSON.stringify(row)} in ${seen}`);
        }
      }
    },
  },
  {
    name: 'a short built-in line stands in the same one-line pill, pixel for pixel',
    async run(t) {
      // [pet, its line, that line's place in the pet's list and the list's length]
      const shortLines = [
        ['nubbly', 'click!', 0, 5],
        ['mint', 'rain or shine!', 3, 7],
      ];
      for (const [pet, line, index, count] of shortLines) {
        await openPage(t, (host) => (host.myPet = pet));
        await t.wd.run(`Math.random = () => ${(index + 0.5) / count};`);
        const bubble = await pokedBubble(t);
        assert.equal(bubble.text, line);
        assert.equal(bubble.lines.length, 1);
        const name = `bubble-${pet}.png`;
        savePicture(join(t.shotDir, name), bubble.shot);
        const fixture = join(FIXTURES, name);
        assert.ok(existsSync(fixture), `no capture ${fixture}`);
        const before = decodePng(readFileSync(fixture));
        const differing = [...before.rgba].filter((v, i) => v !== bubble.shot.rgba[i]).length;
        const laidOut = JSON.stringify({ box: bubble.box, lines: bubble.lines });
        assert.equal(differing, 0, `${line}: ${differing} channel values differ from ${fixture} (see ${t.shotDir}/${name}); the bubble laid out at ${laidOut}`);
      }
    },
  },
  {
    name: 'a user pet: picture hearts placed like shapes; without head4 no stroking at all',
    async run(t) {
      await openPage(t, (host) => {
        host.myPet = 'my-pip';
        host.files['my-pip'] = userPetFile();
        host.files['my-flat'] = userPetFile({ name: 'Flat', head4: false });
      });
      const state = await strokeRow(t, [100, 120, 140, 160]);
      assert.equal(shownFace(state), 'head4');
      assert.deepEqual(state.hearts, ['img']);
      const box = await t.wd.run(`
        const h = document.querySelector('.heart'), pet = document.querySelector('.pet').getBoundingClientRect();
        const r = h.getBoundingClientRect();
        return { style: h.style.width, right: h.style.right, bottom: h.style.bottom, cssWidth: getComputedStyle(h).width, alt: h.alt, drag: h.draggable };`);
      assert.ok(Math.abs(parseFloat(box.style) - parseFloat(box.cssWidth)) < 0.05, `not spread over the pet square: ${box.cssWidth}`);
      assert.deepEqual([box.right, box.bottom, box.alt, box.drag], ['auto', 'auto', '', false]);
      assert.ok(parseFloat(box.cssWidth) >= 34 && parseFloat(box.cssWidth) < 50, `size ${box.cssWidth}`);

      await emit(t.wd, 'pet-pointer-out', null);
      t.host.myPet = 'my-flat';
      const masks = t.host.callsOf('set_hit_mask').length;
      await emit(t.wd, 'pet-reload', null);
      // The flat pet's own two faces (the old pet had three), and its mask sent once it shows.
      await waitFor('the flat pet', async () => (await viewState(t.wd)).faces.length === 2);
      await waitFor("the flat pet's mask", () => t.host.callsOf('set_hit_mask').length > masks);
      const flat = await strokeRow(t, [100, 120, 140, 160, 180, 200, 220]);
      assertRest(flat);
      assert.ok(flat.hearts.length <= 1, 'only the old heart, if still alive');
    },
  },
  {
    name: 'a pet with a blink face blinks for 150 ms within 3.4 to 5.1 s; the view blocks its context menu',
    async run(t) {
      await openPage(t);
      const started = await t.wd.run('return performance.now();');
      const blinks = await t.wd.runAsync(`
        const done = arguments[arguments.length - 1];
        const eye = [...document.querySelectorAll('.head img')][2];
        const seen = [];
        new MutationObserver(() => seen.push([performance.now(), eye.style.opacity])).observe(eye, { attributes: true });
        setTimeout(() => done(seen), 5400);`);
      const on = blinks.find(([, o]) => o === '1');
      const off = blinks.find(([at, o]) => o === '0' && on && at > on[0]);
      assert.ok(on && off, `a blink: ${JSON.stringify(blinks)}`);
      // Both ends are seen when they are rendered, which a busy software renderer can delay.
      assert.ok(off[0] - on[0] >= 50 && off[0] - on[0] < 400, `closed for ${off[0] - on[0]} ms`);
      assert.ok(on[0] - started < 5100);
      const kept = await t.wd.run(`
        const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        return document.body.dispatchEvent(e);`);
      assert.equal(kept, false, 'the web view menu is cancelled');
    },
  },
  {
    name: 'a hidden page does not blink, and blinks within the blink interval once shown again',
    async run(t) {
      await openPage(t);
      // The recorder lives in the page, so it sees what happens while the page is hidden.
      await t.wd.run(`
        const eye = [...document.querySelectorAll('.head img')][2];
        window.seen = [];
        const note = (what) => window.seen.push([performance.now(), what]);
        document.addEventListener('visibilitychange', () => note(document.visibilityState));
        new MutationObserver(() => eye.style.opacity === '1' && note('blink')).observe(eye, { attributes: true });`);
      // Minimised, the page is hidden as a hidden pet window's is; minimising takes a window
      // manager, which only this case needs.
      const manager = spawn('openbox', [], { env: { ...process.env, DISPLAY: t.display }, stdio: 'ignore' });
      try {
        await sleep(1500);
        const rect = await t.wd.request('GET', `${t.wd.session}/window/rect`);
        await t.wd.request('POST', `${t.wd.session}/window/minimize`, {});
        await sleep(6500);
        await t.wd.request('POST', `${t.wd.session}/window/rect`, rect);
      } finally {
        manager.kill('SIGTERM');
      }
      // The window manager may report the window shown and hidden more than once on the way.
      const lastShown = (s) => s.map(([, w]) => w).lastIndexOf('visible');
      const seen = await waitFor(
        'a blink after the page is shown',
        async () => {
          const s = await t.wd.run('return window.seen;');
          const shown = lastShown(s);
          return shown >= 0 && s.slice(shown).some(([, w]) => w === 'blink') ? s : null;
        },
        9000,
      ).catch(async (error) => {
        throw new Error(`${error.message}: ${JSON.stringify(await t.wd.run('return window.seen;'))}`);
      });
      const log = JSON.stringify(seen);
      let hiddenAt = null;
      let longest = 0;
      for (const [at, what] of seen) {
        if (what === 'hidden' && hiddenAt === null) hiddenAt = at;
        else if (what === 'visible' && hiddenAt !== null) {
          longest = Math.max(longest, at - hiddenAt);
          hiddenAt = null;
        } else if (what === 'blink') assert.equal(hiddenAt, null, `a blink while hidden: ${log}`);
      }
      assert.ok(longest > 5100, `hidden for longer than a blink interval: ${log}`);
      const shown = lastShown(seen);
      const blink = seen.slice(shown).find(([, w]) => w === 'blink');
      // The interval is at most 5.04 s; the engine may run the timer late on a busy machine.
      assert.ok(blink[0] - seen[shown][0] < 5600, `blinked ${blink[0] - seen[shown][0]} ms after shown: ${log}`);
    },
  },
];
