// Pictures and the canvases their pixels are read back from.

export function loadImage(src) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = (error) => reject(error);
    image.src = src;
  });
}

// Every picture decoded, so that no frame ever waits for one: a face shown for the first time,
// or a view painted afresh, would otherwise show nothing there until its decode ended. Never
// fails: a picture that cannot be decoded is drawn as the engine can.
export function decodePictures(sources) {
  return Promise.all(
    sources.map((src) => {
      const image = new Image();
      image.src = src;
      return image.decode().catch(() => {});
    }),
  ).then(() => {});
}

// Read back once right after drawing, hence willReadFrequently.
export function readableCanvas(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('no 2D canvas');
  return context;
}
