import { vi } from 'vitest';

// Fake Web Audio and media elements: enough to see what playSound builds.
class FakeParam {
  constructor(log, name) {
    this.log = log;
    this.name = name;
    this.value = 0;
  }
  setValueAtTime(v, t) { this.log.push([this.name, 'set', v, t]); }
  exponentialRampToValueAtTime(v, t) { this.log.push([this.name, 'ramp', v, t]); }
}
class FakeContext {
  static made = 0;
  constructor() {
    FakeContext.made++;
    this.state = 'suspended';
    this.resumed = 0;
    this.suspended = 0;
    this.currentTime = 10;
    this.sampleRate = 44100;
    this.destination = { name: 'out' };
    this.log = [];
    this.buffers = [];
  }
  resume() { this.resumed++; this.state = this.runs ? 'running' : this.state; return Promise.resolve(); }
  suspend() { this.suspended++; this.state = this.runs ? 'suspended' : this.state; return this.suspending ?? Promise.resolve(); }
  node(kind, extra) {
    const log = this.log;
    return { kind, ...extra, connect(to) { log.push([kind, 'connect', to.kind ?? to.name]); },
      start(t) { log.push([kind, 'start', t]); }, stop(t) { log.push([kind, 'stop', t]); } };
  }
  createOscillator() { return this.node('osc', { frequency: new FakeParam(this.log, 'freq') }); }
  createGain() { return this.node('gain', { gain: new FakeParam(this.log, 'gain') }); }
  createBiquadFilter() { return this.node('filter', { frequency: new FakeParam(this.log, 'cutoff') }); }
  createBufferSource() { return this.node('source', {}); }
  createBuffer(channels, length, rate) {
    const data = new Float32Array(length);
    const buffer = { channels, length, rate, getChannelData: () => data };
    this.buffers.push(buffer);
    return buffer;
  }
}
class FakeAudio {
  static made = [];
  constructor(src) {
    this.src = src;
    this.plays = 0;
    this.currentTime = 5;
    FakeAudio.made.push(this);
  }
  play() { this.plays++; return Promise.reject(new Error('not allowed')); }
}

let sound;
let contexts;
beforeEach(async () => {
  vi.resetModules();
  FakeContext.made = 0;
  FakeAudio.made = [];
  contexts = [];
  vi.stubGlobal('AudioContext', class extends FakeContext { constructor() { super(); contexts.push(this); } });
  vi.stubGlobal('Audio', FakeAudio);
  sound = await import('../../../page/src/sound.js');
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

test('the first built-in sound makes the context, later ones reuse it; custom sounds never do', () => {
  sound.playSound('data:audio/wav;base64,AA');
  expect(FakeContext.made).toBe(0);
  sound.playSound('pop');
  sound.playSound('chirp');
  expect(FakeContext.made).toBe(1);
  expect(contexts[0].resumed).toBe(2);
});

test('a context that cannot be made is tried again by the next sound', () => {
  vi.stubGlobal('AudioContext', class { constructor() { throw new Error('no audio'); } });
  expect(() => sound.playSound('click')).not.toThrow();
  vi.stubGlobal('AudioContext', FakeContext);
  sound.playSound('click');
  expect(FakeContext.made).toBe(1);
});

test('custom sounds: one element each, restarted, volume 0.8 times the factor within 0 to 1', () => {
  const a = 'data:audio/ogg;base64,AA';
  const b = 'data:audio/mp3;base64,BB';
  sound.playSound(a);
  const element = FakeAudio.made[0];
  expect(element.volume).toBeCloseTo(0.8, 12);
  element.currentTime = 3;
  sound.playSound(a, 2);
  expect(element).toMatchObject({ plays: 2, currentTime: 0, volume: 1 });
  sound.playSound(b, -1);
  expect(FakeAudio.made.map((e) => [e.src, e.volume])).toEqual([[a, 1], [b, 0]]);
});

test('a tone: the sweep, a 6 ms attack, the fade and the stop', () => {
  const context = new FakeContext();
  sound.playTone(context, { type: 'sine', from: 900, to: 220, ms: 70, gain: 0.45, at: 80 });
  const t0 = 10.08;
  const near = (entry) => entry.map((v) => (typeof v === 'number' ? Number(v.toFixed(6)) : v));
  expect(context.log.map(near)).toEqual([
    ['freq', 'set', 900, t0],
    ['freq', 'ramp', 220, Number((t0 + 0.07).toFixed(6))],
    ['gain', 'set', 0.0001, t0],
    ['gain', 'ramp', 0.45, Number((t0 + 0.006).toFixed(6))],
    ['gain', 'ramp', 0.0001, Number((t0 + 0.1).toFixed(6))],
    ['osc', 'connect', 'gain'],
    ['gain', 'connect', 'out'],
    ['osc', 'start', t0],
    ['osc', 'stop', Number((t0 + 0.12).toFixed(6))],
  ]);
});

test('the click: 12 ms of fading noise', () => {
  const context = new FakeContext();
  sound.playClick(context);
  const [buffer] = context.buffers;
  expect([buffer.channels, buffer.length, buffer.rate]).toEqual([1, 529, 44100]);
  const samples = buffer.getChannelData(0);
  expect(samples.every((s, i) => Math.abs(s) <= (1 - i / 529) ** 3 + 1e-7)).toBe(true);
  expect(context.log).toEqual([
    ['source', 'connect', 'filter'],
    ['filter', 'connect', 'gain'],
    ['gain', 'connect', 'out'],
    ['source', 'start', undefined],
  ]);
});

// A context whose state follows resume and suspend, as the engine's does.
function runningContexts() {
  vi.stubGlobal('AudioContext', class extends FakeContext { constructor() { super(); this.runs = true; contexts.push(this); } });
}
const settle = () => vi.advanceTimersByTimeAsync(0);

test('warming starts the one context ahead and lets it rest; custom sounds warm nothing', async () => {
  vi.useFakeTimers();
  runningContexts();
  sound.warmSound('data:audio/wav;base64,AA');
  expect(contexts).toHaveLength(0);
  sound.warmSound('pop');
  sound.warmSound('click');
  expect(contexts).toHaveLength(1);
  await settle();
  expect(contexts[0]).toMatchObject({ resumed: 1, suspended: 1, state: 'suspended' });
  sound.playSound('pop');
  expect(FakeContext.made).toBe(1);
  expect(contexts[0]).toMatchObject({ resumed: 2, state: 'running' });
  expect(contexts[0].log.some(([kind, what]) => kind === 'osc' && what === 'start')).toBe(true);
});

test('the context rests once no sound has played for a while, and wakes for the next', async () => {
  vi.useFakeTimers();
  runningContexts();
  sound.playSound('boop');
  const [context] = contexts;
  await vi.advanceTimersByTimeAsync(sound.AUDIO_REST_MS - 100);
  sound.playSound('boop'); // a second sound postpones the rest
  await vi.advanceTimersByTimeAsync(sound.AUDIO_REST_MS - 100);
  expect(context).toMatchObject({ suspended: 0, state: 'running' });
  await vi.advanceTimersByTimeAsync(100);
  expect(context).toMatchObject({ suspended: 1, state: 'suspended' });
  sound.playSound('chirp');
  expect(context.state).toBe('running');
});

test('a sound while the context is being suspended wakes it again', async () => {
  vi.useFakeTimers();
  runningContexts();
  sound.playSound('pop');
  const [context] = contexts;
  let suspended;
  context.suspending = new Promise((resolve) => { suspended = resolve; });
  await vi.advanceTimersByTimeAsync(sound.AUDIO_REST_MS);
  expect(context.suspended).toBe(1);
  context.state = 'running'; // the engine has not suspended it yet
  const resumedBefore = context.resumed;
  sound.playSound('pop');
  expect(context.resumed).toBe(resumedBefore + 1);
  context.state = 'suspended'; // now it has
  suspended();
  await settle();
  expect(context.resumed).toBe(resumedBefore + 2);
});
