// The poke sounds: four synthesised ones, and recorded ones from a pet file.
import { isBuiltInSound } from './pets.js';

let audioContext = null;
const audioCache = new Map(); // data URL -> its one audio element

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
      if (audioContext.state === 'suspended') audioContext.resume()?.catch(() => {});
      SOUND_SYNTHS[sound](audioContext);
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
