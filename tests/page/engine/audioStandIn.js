// A live audio context starts the engine's audio output, which stalls the page by half a second
// here (no sound server) and makes the driver lose a release. The page's contexts are offline
// ones instead, which take the same nodes and play nothing; each one made is counted.
window.__audioContexts = 0;
window.AudioContext = function AudioContext() {
  window.__audioContexts++;
  return new OfflineAudioContext(1, 44100, 44100);
};
