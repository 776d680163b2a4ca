// The poke sounds: four synthesised ones, and recorded ones from a pet file.
import { isBuiltInSound } from './pets.js';

let audioContext = null;
const audioCache = new Map(); // data URL -> its one audio element

// A running context renders silence for as long as it runs, at a cost to the processor all day;
// it rests (suspended) once this long has passed since the last sound.
export const AUDIO_REST_MS = 5000;
let restTimer = 0;
let resting = false; // a suspend asked for, and no sound since
let soundsPlayed = 0;

function rest(context) {
  resting = true;
  try {
    Promise.resolve(context.suspend())
      .then(() => {
        // A sound that came while the suspend was under way wakes the context again.
        if (!resting) context.resume()?.catch(() => {});
      })
      .catch(() => {});
  } catch {
    // A context that cannot rest runs on.
  }
}

function restAfter(context, delay) {
  clearTimeout(restTimer);
  restTimer = setTimeout(() => {
    restTimer = 0;
    rest(context);
  }, delay);
}

// The first start of a context starts the engine's media framework, which holds the page for
// half a second or more; done ahead, while the pet waits, it never falls on a poke. The context
// then rests until the first sound. Custom sounds are left to their first play.
export function warmSound(sound) {
  try {
    if (audioContext || !isBuiltInSound(sound)) return;
    const context = new AudioContext();
    audioContext = context;
    Promise.resolve(context.resume())
      .then(() => {
        if (soundsPlayed === 0) restAfter(context, 0);
      })
      .catch(() => {});
  } catch {
    // The first sound then makes the context itself.
  }
}

export function playTone(context, tone) {
  const t0 = context.currentTime + (tone.at ?? 0) / 1000;
  const t1 = t0 + tone.ms / 1000;
  const oscillator = context.createOscillator();
  oscillator.type = tone.type;
  oscillator.frequency.setValueAtTime(tone.from, t0);
  oscillator.frequency.exponentialRampToValueAtTime(tone.to, t1);
  const gain = context.createGain();
  gain.gain.setValueAtTime(0.0001, t0);
  gain.gain.exponentialRampToValueAtTime(tone.gain, t0 + 0.006);
  gain.gain.exponentialRampToValueAtTime(0.0001, t1 + 0.03);
  oscillator.connect(gain);
  gain.connect(context.destination);
  oscillator.start(t0);
  oscillator.stop(t1 + 0.05);
}

// White noise with a cubic fade-out, through a high-pass filter.
export function playClick(context) {
  const n = Math.floor(context.sampleRate * 0.012);
  const buffer = context.createBuffer(1, n, context.sampleRate);
  const samples = buffer.getChannelData(0);
  for (let i = 0; i < n; i++) samples[i] = (2 * Math.random() - 1) * (1 - i / n) ** 3;
  const source = context.createBufferSource();
  source.buffer = buffer;
  const filter = context.createBiquadFilter();
  filter.type = 'highpass';
  filter.frequency.value = 1800;
  const gain = context.createGain();
  gain.gain.value = 0.35;
  source.connect(filter);
  filter.connect(gain);
  gain.connect(context.destination);
  source.start();
}

export const SOUND_SYNTHS = Object.freeze({
  click: playClick,
  pop: (context) => playTone(context, { type: 'sine', from: 900, to: 220, ms: 70, gain: 0.45 }),
  boop: (context) =>
    playTone(context, { type: 'triangle', from: 540, to: 380, ms: 120, gain: 0.35 }),
  chirp: (context) => {
    playTone(context, { type: 'sine', from: 1400, to: 2500, ms: 55, gain: 0.22 });
    playTone(context, { type: 'sine', from: 1600, to: 2900, ms: 55, gain: 0.22, at: 80 });
  },
});

// Never fails: a pet that cannot make a sound just stays quiet.
export function playSound(sound, volume = 1) {
  try {
    if (isBuiltInSound(sound)) {
      if (!audioContext) audioContext = new AudioContext();
      soundsPlayed++;
      if (audioContext.state === 'suspended' || resting) audioContext.resume()?.catch(() => {});
      resting = false;
      SOUND_SYNTHS[sound](audioContext);
      restAfter(audioContext, AUDIO_REST_MS);
      return;
    }
    let element = audioCache.get(sound);
    if (!element) {
      element = new Audio(sound);
      audioCache.set(sound, element);
    }
    element.volume = Math.min(1, Math.max(0, 0.8 * volume));
    element.currentTime = 0;
    const playing = element.play();
    if (playing) playing.catch(() => {});
  } catch {
    // Silence is the answer to every failure here.
  }
}
