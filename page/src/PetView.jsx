// The one view of the page: a pet on a transparent stage, poked, dragged, stroked and changed.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { loadPet, isBuiltInIcon } from './pets.js';
import { invoke, listen, startDragging } from './shell.js';
import {
  DEFAULT_HEAD_BOX,
  isOverHead,
  measureHeadBox,
  newTiltState,
  pivotToCssOrigin,
  strokeLean,
  tiltKick,
  tiltStep,
  tiltTransform,
} from './motion.js';
import { playSound, warmSound } from './sound.js';
import { decodePictures } from './image.js';
import { ICON_SHAPES, OUTLINE_COLOUR } from './icons.js';
import { sendHitMask } from './hitmask.js';
import { bubbleBox, heartBox, petShape, shapeReporter } from './drawnShape.js';
import { addHeart, HEART_GAP_MS, HEART_LIFE_MS, makeHeart } from './hearts.js';
import { PET_LEFT, PET_SIZE, PET_TOP, STAGE_HEIGHT, STAGE_WIDTH } from './layout.js';
import { showPetMenu } from './petMenu.js';

export const BUBBLE_BOTTOM = 252;
export const BLINK_INTERVAL_MS = 4200;
export const BLINK_MS = 150;
export const MIN_POKE_MS = 120;
export const BUBBLE_MS = 1600;
export const HAPPY_HOLD_MS = 450;
export const STROKE_DISTANCE = 60;
export const DRAG_DISTANCE = 4;
export const FALLBACK_PET = 'nubbly';
// The bubble's type, as the stylesheet gives it.
const LINE_FONT = '700 18px system-ui, sans-serif';

// Face to head layer, in the order the head pictures stand in the view.
export const EXPRESSION_LAYERS = Object.freeze([
  ['rest', 'head1'],
  ['poked', 'head2'],
  ['blink', 'head3'],
  ['happy', 'head4'],
]);

// A task after the next frame has been drawn.
function afterNextFrame(task) {
  requestAnimationFrame(() => setTimeout(task, 0));
}

// The engine finds and loads a font the first time it draws text in it; drawing the pet's lines
// once off screen does that while the pet waits, not on the first poke.
let lineTextWarmed = false;
function warmLineText(lines) {
  if (lineTextWarmed) return;
  lineTextWarmed = true;
  try {
    const context = document.createElement('canvas').getContext('2d');
    context.font = LINE_FONT;
    context.fillText([...(lines ?? []), 'click!'].join(' '), 0, 20);
  } catch {
    // Only a head start; the first line then finds its font itself.
  }
}

// The handler registered once per event name; each event reaches the latest one rendered.
function useListener(event, handler) {
  const handlerRef = useRef(handler);
  useEffect(() => {
    handlerRef.current = handler;
  });
  useEffect(() => {
    let removed = false;
    let unlisten = null;
    listen(event, (payload) => handlerRef.current(payload)).then(
      (remove) => {
        if (removed) remove();
        else unlisten = remove;
      },
      () => {},
    );
    return () => {
      removed = true;
      if (unlisten) unlisten();
    };
  }, [event]);
}

// Loads overlap; the last one requested wins over every earlier one. `load(start)` takes its
// ticket at once, then hands `show` the record `start()` resolves to, once all its layers are
// decoded, so its first frame and every change of face draw the whole pet. A pet whose load
// ends after a newer one's is dropped at once, and one still decoding when a newer one's load
// ends is dropped too: the newer one shows.
function useLatestLoad(show) {
  const requestedRef = useRef(0);
  const loadedRef = useRef(0);
  return useCallback(
    (start) => {
      const ticket = ++requestedRef.current;
      const finish = (record) => {
        if (ticket < loadedRef.current) return undefined;
        loadedRef.current = ticket;
        return decodePictures(Object.values(record.layers)).then(() => {
          if (ticket < loadedRef.current) return;
          show(record);
        });
      };
      start().then(finish, () => {});
    },
    [show],
  );
}

// Below these the head counts as still (a fraction of a pixel at its top).
const STILL_ANGLE = 0.25; // degrees
const STILL_SPEED = 2; // degrees per second

// The head spring, written straight into the tilt layer without a rendering. Returns the
// spring's state (kicked and leaned by its callers) and the ref for the tilt layer.
// `onSwing(swinging)` hears when the head starts to swing or lean and when it is still again.
function useTiltSpring(onSwing) {
  const tiltRef = useRef(newTiltState());
  const layerRef = useRef(null);
  const onSwingRef = useRef(onSwing);
  useEffect(() => {
    onSwingRef.current = onSwing;
  });
  useEffect(() => {
    let previous = performance.now();
    let frame = 0;
    let swinging = false;
    const animateTilt = (time) => {
      const dt = Math.min(0.05, (time - previous) / 1000);
      previous = time;
      const tilt = tiltStep(tiltRef.current, dt);
      tiltRef.current = tilt;
      const layer = layerRef.current;
      if (layer) layer.style.transform = tiltTransform(tilt.angle);
      const moving =
        tilt.lean !== 0 || Math.abs(tilt.angle) > STILL_ANGLE || Math.abs(tilt.speed) > STILL_SPEED;
      if (moving !== swinging) {
        swinging = moving;
        onSwingRef.current(moving);
      }
      frame = requestAnimationFrame(animateTilt);
    };
    frame = requestAnimationFrame(animateTilt);
    return () => cancelAnimationFrame(frame);
  }, []);
  return [tiltRef, layerRef];
}

// Tells the host what the page draws: the pet (at rest; poked; swinging while its head swings),
// the bubble's box while a line shows and the hearts while they rise. Poses other than rest,
// and the hearts frame by frame, only while the host cuts the window to the report.
function useDrawnShape({ bubbleText, hearts, expression }) {
  const [reporter] = useState(shapeReporter);
  const stageRef = useRef(null);
  const bubbleRef = useRef(null);
  const boxesRef = useRef({ bubble: [], hearts: [], sent: '[]' });
  const petShapesRef = useRef(null); // {record, box, rest, swing, reported}
  const swingingRef = useRef(false);
  const pokedRef = useRef(false);
  const heartFrameRef = useRef(0);

  const reportBoxes = useCallback(() => {
    const boxes = boxesRef.current;
    const list = [...boxes.bubble, ...boxes.hearts];
    const text = JSON.stringify(list);
    if (text === boxes.sent) return;
    boxes.sent = text;
    reporter.report({ boxes: list });
  }, [reporter]);

  const reportPet = useCallback(() => {
    const known = petShapesRef.current;
    if (!known) return;
    let key = 'rest';
    if (reporter.shaped && pokedRef.current) key = 'poked';
    else if (reporter.shaped && swingingRef.current) key = 'swing';
    if (known.reported === key) return;
    known.reported = key;
    known[key] ??= petShape(known.record, known.box, key);
    known[key].then(
      (pet) => {
        if (petShapesRef.current === known && known.reported === key) reporter.report({ pet });
      },
      () => {},
    );
  }, [reporter]);

  // Once the pet's head box is known: the shape of the pet shown.
  const petMeasured = useCallback(
    (record, box) => {
      petShapesRef.current = { record, box, reported: null };
      reportPet();
    },
    [reportPet],
  );

  const swingChanged = useCallback(
    (swinging) => {
      swingingRef.current = swinging;
      reportPet();
    },
    [reportPet],
  );

  useLayoutEffect(() => {
    pokedRef.current = expression === 'poked';
    reportPet();
  }, [expression, reportPet]);

  useLayoutEffect(() => {
    const bubble = bubbleRef.current;
    const stage = stageRef.current;
    boxesRef.current.bubble = bubble && stage ? [bubbleBox(bubble, stage, false)] : [];
    reportBoxes();
    if (!bubble || !stage) return;
    Promise.all(bubble.getAnimations().map((animation) => animation.finished)).then(() => {
      if (bubbleRef.current !== bubble) return;
      boxesRef.current.bubble = [bubbleBox(bubble, stage, true)];
      reportBoxes();
    }, () => {});
  }, [bubbleText, reportBoxes]);

  useEffect(() => {
    const measureHearts = () => {
      const stage = stageRef.current;
      const elements = stage ? [...stage.querySelectorAll('.heart')] : [];
      boxesRef.current.hearts = elements.map((element) => heartBox(element, stage));
      reportBoxes();
      return elements.length > 0;
    };
    const follow = () => {
      heartFrameRef.current = 0;
      if (measureHearts() && reporter.shaped) heartFrameRef.current = requestAnimationFrame(follow);
    };
    if (!heartFrameRef.current) follow();
  }, [hearts, reporter, reportBoxes]);

  useEffect(() => () => cancelAnimationFrame(heartFrameRef.current), []);

  return { stageRef, bubbleRef, petMeasured, swingChanged };
}

// Blinking, while the pet has a blinking face: a blink now and then, over the resting face only.
// Both timers go with the loop; a blink cut short opens the eyes again.
function useBlinking(canBlink, setExpression) {
  useEffect(() => {
    if (!canBlink) return undefined;
    let wait = 0;
    let opening = 0;
    const openEyes = () => setExpression((face) => (face === 'blink' ? 'rest' : face));
    const scheduleBlink = () => {
      clearTimeout(wait);
      wait = 0;
      // Nobody sees a hidden pet blink: its loop waits until the page is shown again.
      if (document.visibilityState === 'hidden') return;
      wait = setTimeout(
        () => {
          setExpression((face) => (face === 'rest' ? 'blink' : face));
          opening = setTimeout(() => {
            opening = 0;
            openEyes();
          }, BLINK_MS);
          scheduleBlink();
        },
        BLINK_INTERVAL_MS * (0.8 + 0.4 * Math.random()),
      );
    };
    scheduleBlink();
    document.addEventListener('visibilitychange', scheduleBlink);
    return () => {
      document.removeEventListener('visibilitychange', scheduleBlink);
      clearTimeout(wait);
      if (opening) {
        clearTimeout(opening);
        openEyes();
      }
    };
  }, [canBlink, setExpression]);
}

// The poke: a press shows the poked face and a line in a bubble; moved far enough it becomes a
// native window drag instead; the release (or its loss) brings the face back to rest. Returns
// the bubble's text, the press under way (strokes wait while there is one), the pointer
// handlers for the pet, and `endDragPress` for the page's other ways of seeing a drag end.
function usePoke({ petRef, tiltRef, setExpression, returnToRest, holdExpression }) {
  const [bubbleText, setBubbleText] = useState(null);
  const pressRef = useRef(null);
  const bubbleTimerRef = useRef(null);

  // After a native window drag no release reaches the page, so a dragging press ends as soon
  // as the page sees the pointer without its button or away from the pet.
  const endDragPress = useCallback(() => {
    if (pressRef.current?.dragging) pressRef.current = null;
  }, []);

  const pokePet = (event) => {
    if (event.button !== 0) return;
    pressRef.current = { x: event.screenX, y: event.screenY, at: Date.now(), dragging: false };
    holdExpression();
    const shown = petRef.current;
    playSound(shown?.sound ?? 'click');
    setExpression('poked');
    tiltRef.current = { ...tiltRef.current, lean: 0 };
    const lines = shown?.lines ?? [];
    setBubbleText(lines.length > 0 ? lines[Math.floor(Math.random() * lines.length)] : 'click!');
    clearTimeout(bubbleTimerRef.current);
    bubbleTimerRef.current = setTimeout(() => setBubbleText(null), BUBBLE_MS);
  };

  const startDragIfMoved = (event) => {
    // While the engine believes another button is held (as after a native drag, whose release
    // it never saw), the primary button going down or up comes as a move that names it.
    if (event.button === 0) {
      if (event.buttons & 1) pokePet(event);
      else releasePoke();
      return;
    }
    const press = pressRef.current;
    if (!press) return;
    if (press.dragging) {
      if ((event.buttons & 1) === 0) endDragPress();
      return;
    }
    if (Math.hypot(event.screenX - press.x, event.screenY - press.y) <= DRAG_DISTANCE) return;
    pressRef.current = { ...press, dragging: true };
    returnToRest(0);
    setBubbleText(null);
    startDragging().catch(() => {});
  };

  const releasePoke = () => {
    const press = pressRef.current;
    pressRef.current = null;
    if (press && !press.dragging) returnToRest(Math.max(0, MIN_POKE_MS - (Date.now() - press.at)));
  };

  const cancelPoke = () => {
    pressRef.current = null;
    returnToRest(0);
  };

  const handlers = {
    onPointerDown: pokePet,
    onPointerMove: startDragIfMoved,
    onPointerUp: releasePoke,
    onPointerCancel: cancelPoke,
    onPointerLeave: endDragPress,
  };
  return { bubbleText, pressRef, handlers, endDragPress };
}

// Drawn by PetView itself, which stays the page's one component.
function renderHeart(heart, icon) {
  const placed = { left: heart.x - PET_LEFT, top: heart.y - PET_TOP, '--drift': heart.drift + 'px' };
  if (isBuiltInIcon(icon)) {
    const shape = ICON_SHAPES[icon];
    return (
      <svg
        key={heart.id}
        className="heart"
        viewBox={shape.viewBox}
        width={heart.size}
        height={heart.size}
        fill={shape.fill}
        stroke={OUTLINE_COLOUR}
        style={placed}
      >
        <path d={shape.d} />
      </svg>
    );
  }
  return (
    <img
      key={heart.id}
      className="heart"
      src={icon}
      alt=""
      draggable={false}
      width={heart.size}
      height={heart.size}
      style={{ ...placed, width: heart.size, height: heart.size, right: 'auto', bottom: 'auto' }}
    />
  );
}

export function PetView() {
  const [pet, setPet] = useState(null);
  const [expression, setExpression] = useState('rest');
  const [hearts, setHearts] = useState([]);
  const [headBox, setHeadBox] = useState(DEFAULT_HEAD_BOX);

  const petRef = useRef(null);
  const headBoxRef = useRef(DEFAULT_HEAD_BOX);
  // The head spring runs on its own, kicked by strokes and leaned by the face's changes.
  const swingRef = useRef(() => {});
  const [tiltRef, tiltLayerRef] = useTiltSpring((swinging) => swingRef.current(swinging));
  const strokeTotalRef = useRef(0);
  const lastStrokePointRef = useRef(null);
  const lastHeartTimeRef = useRef(0);
  const heartSerialRef = useRef(0);
  const expressionTimerRef = useRef(null);

  const returnToRest = useCallback((delay = 0) => {
    clearTimeout(expressionTimerRef.current);
    expressionTimerRef.current = setTimeout(() => {
      expressionTimerRef.current = null;
      setExpression('rest');
      tiltRef.current = { ...tiltRef.current, lean: 0 };
    }, delay);
  }, [tiltRef]);

  // The face set now stays until something sets another.
  const holdExpression = useCallback(() => {
    clearTimeout(expressionTimerRef.current);
    expressionTimerRef.current = null;
  }, []);

  const { bubbleText, pressRef, handlers, endDragPress } = usePoke({
    petRef,
    tiltRef,
    setExpression,
    returnToRest,
    holdExpression,
  });
  const { stageRef, bubbleRef, petMeasured, swingChanged } = useDrawnShape({
    bubbleText,
    hearts,
    expression,
  });
  useEffect(() => {
    swingRef.current = swingChanged;
  }, [swingChanged]);

  const showPet = useCallback((record) => {
    // A later showing supersedes this one: its box and mask are then dropped.
    const stillShown = () => petRef.current === record;
    measureHeadBox(record.layers.head1).then((box) => {
      if (!stillShown()) return;
      headBoxRef.current = box;
      setHeadBox(box);
      petMeasured(record, box);
    });
    petRef.current = record;
    setPet(record);
    setExpression('rest');
    return sendHitMask(record, stillShown).catch(() => {});
  }, [petMeasured]);

  const showLoaded = useCallback(
    (record) => {
      const masked = showPet(record);
      afterNextFrame(() => warmLineText(record.lines));
      // After the mask, which makes the pet take clicks: warming holds the page a while.
      masked.then(() => afterNextFrame(() => warmSound(record.sound ?? 'click')));
    },
    [showPet],
  );
  const load = useLatestLoad(showLoaded);

  const choosePet = useCallback(
    (id) => load(() => invoke('set_pet', { pet: id }).then(() => loadPet(id))),
    [load],
  );

  const reloadPet = useCallback(
    () => load(() => invoke('my_pet', {}).then((id) => loadPet(id))),
    [load],
  );

  const spawnHeart = useCallback((x) => {
    const now = Date.now();
    if (now - lastHeartTimeRef.current < HEART_GAP_MS) return;
    lastHeartTimeRef.current = now;
    const id = ++heartSerialRef.current;
    const heart = makeHeart(id, x, headBoxRef.current);
    setHearts((list) => addHeart(list, heart));
    setTimeout(() => setHearts((list) => list.filter((h) => h.id !== id)), HEART_LIFE_MS);
  }, []);

  const strokeAt = useCallback(
    (x, y) => {
      const shown = petRef.current;
      if (pressRef.current || !shown || !shown.layers.head4) return;
      const box = headBoxRef.current;
      if (!isOverHead(box, (x - PET_LEFT) / PET_SIZE, (y - PET_TOP) / PET_SIZE)) {
        lastStrokePointRef.current = null;
        return;
      }
      const last = lastStrokePointRef.current;
      const dx = last ? x - last.x : 0;
      if (last) strokeTotalRef.current += Math.hypot(dx, y - last.y);
      lastStrokePointRef.current = { x, y };
      if (strokeTotalRef.current < STROKE_DISTANCE) return;
      setExpression('happy');
      const lean = strokeLean(box, x, PET_LEFT, PET_SIZE);
      tiltRef.current = { ...tiltKick(tiltRef.current, dx), lean };
      spawnHeart(x);
      returnToRest(HAPPY_HOLD_MS);
    },
    [pressRef, tiltRef, spawnHeart, returnToRest],
  );

  // 1. Start-up: this window's pet, or the fallback pet when it cannot be had.
  useEffect(() => {
    load(() =>
      invoke('my_pet', {})
        .then((id) => loadPet(id))
        .catch(() => loadPet(FALLBACK_PET)),
    );
  }, [load]);

  // 2. An imported file replaced this window's pet.
  useListener('pet-reload', () => reloadPet());

  // 3. The web view's own context menu never shows.
  useEffect(() => {
    const block = (event) => event.preventDefault();
    document.addEventListener('contextmenu', block);
    return () => document.removeEventListener('contextmenu', block);
  }, []);

  // 4. Stroking, as the host's pointer tracking reports it.
  useListener('pet-pointer', (point) => {
    if (point && typeof point.x === 'number' && typeof point.y === 'number') {
      strokeAt(point.x, point.y);
    }
  });
  useListener('pet-pointer-out', () => {
    strokeTotalRef.current = 0;
    lastStrokePointRef.current = null;
    endDragPress();
  });

  // 5. Blinking, for pets that have a blinking face.
  useBlinking(Boolean(pet?.layers.head3), setExpression);

  const openPetMenu = (event) => {
    event.preventDefault();
    const shown = petRef.current;
    if (shown) showPetMenu(shown.id, shown.name, choosePet).catch(() => {});
  };

  const stageStyle = { width: STAGE_WIDTH, height: STAGE_HEIGHT };
  if (!pet) return <div className="stage" style={stageStyle} ref={stageRef} />;

  const origin = pivotToCssOrigin(headBox);
  return (
    <div className="stage" style={stageStyle} ref={stageRef}>
      {bubbleText !== null && (
        <div className="bubble" style={{ bottom: BUBBLE_BOTTOM }} ref={bubbleRef}>
          {bubbleText}
        </div>
      )}
      <div
        className="pet"
        style={{ left: PET_LEFT, top: PET_TOP, width: PET_SIZE, height: PET_SIZE }}
        {...handlers}
        onContextMenu={openPetMenu}
      >
        {/* decoding="sync": a picture whose decoded pixels the engine dropped is decoded again
            while painting, instead of being left blank for frames. */}
        <img src={pet.layers.body} alt="" draggable={false} decoding="sync" />
        {hearts.map((heart) => renderHeart(heart, pet.icon))}
        <div className="tilt" ref={tiltLayerRef} style={{ transformOrigin: origin }}>
          <div
            className={expression === 'poked' ? 'head poked' : 'head'}
            style={{ transformOrigin: origin }}
          >
            {EXPRESSION_LAYERS.filter(([, layer]) => pet.layers[layer]).map(([face, layer]) => (
              <img
                key={layer}
                src={pet.layers[layer]}
                alt=""
                draggable={false}
                decoding="sync"
                style={{ opacity: face === expression ? 1 : 0 }}
              />
            ))}
          </div>
        </div>
      </div>
    </div>
  );
}
