/*
 * Holds the reference page, its stylesheet and its script as string constants that the refpet
 * scheme serves. The page stacks the body picture under four head pictures, with only one head
 * opaque at a time. The script steps a spring on every animation frame, with dt capped at 0.05 s
 * so a 200 ms gap is stepped as 0.05 s. It posts the window's label to the "drawn" handler after
 * every picture has decoded (failures are caught, so a failed picture still counts) and two more
 * frames have run.
 */
#include "reference_page.h"

namespace reference {

// The stage matches the 320 x 360 window. The image paths are the names placeholder_png accepts,
// and the inline 66.4% origins override the stylesheet's 70%.
const std::string_view PAGE_HTML = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>Reference pet</title>
<link rel="stylesheet" href="/page.css">
<script type="module" src="/page.js"></script>
</head>
<body><div id="root">
<div class="stage" style="width: 320px; height: 360px;">
<div class="pet" style="left: 30px; top: 100px; width: 260px; height: 260px;">
<img src="/body.png" alt="" draggable="false">
<div class="tilt" style="transform-origin: 50.0% 66.4%;">
<div class="head" style="transform-origin: 50.0% 66.4%;">
<img src="/head1.png" alt="" draggable="false" style="opacity: 1;">
<img src="/head2.png" alt="" draggable="false" style="opacity: 0;">
<img src="/head3.png" alt="" draggable="false" style="opacity: 0;">
<img src="/head4.png" alt="" draggable="false" style="opacity: 0;">
</div>
</div>
</div>
</div>
</div></body>
</html>
)html";

// At the midpoint of its 3.2 s cycle, breathe moves the head down by 1.2% of its height. The
// script adds "still" to body, which stops it, and the transparent background lets the clear view
// show through.
const std::string_view PAGE_CSS = R"css(html, body, #root {
  user-select: none; -webkit-user-select: none; background: transparent; margin: 0; overflow: hidden;
}
.stage { position: relative; }
.pet { cursor: pointer; position: absolute; }
.pet img, .head, .tilt { position: absolute; width: 100%; height: 100%; inset: 0; }
.tilt { transform-origin: 50% 70%; }
.head { transform-origin: 50% 70%; animation: breathe 3.2s ease-in-out infinite; }
@keyframes breathe { 0%, 100% { transform: translateY(0); } 50% { transform: translateY(1.2%); } }
.still .head { animation: none; }
)css";

// The head spring is stepped and written on every frame, as the pet page does; "?still" stops
// both the breathe animation and the frame loop.
const std::string_view PAGE_JS = R"js(const still = location.search.includes('still');
if (still) document.body.classList.add('still');
const tilt = document.querySelector('.tilt');
let angle = 0, speed = 0, previous = performance.now();
function frame(time) {
  const dt = Math.min(0.05, (time - previous) / 1000);
  previous = time;
  speed += (-angle * 40 - speed * 6) * dt;
  angle += speed * dt;
  tilt.style.transform = `rotate(${angle.toFixed(2)}deg)`;
  requestAnimationFrame(frame);
}
if (!still) requestAnimationFrame(frame);
// A primary press pulls the second face until 120 ms after the release and shows a plain
// line box for 1.6 s where the pets show their line, so a poke shows as theirs does.
const faces = [...document.querySelectorAll('.head img')];
const showFace = (shown) => faces.forEach((face, i) => { face.style.opacity = i === shown ? 1 : 0; });
const line = document.createElement('div');
line.style.cssText = 'position:absolute;left:60px;top:70px;width:200px;height:34px;' +
  'background:#fff8fc;border-radius:17px;display:none';
document.querySelector('.stage').prepend(line);
let lineTimer = 0;
document.addEventListener('pointerdown', (event) => {
  if (event.button !== 0) return;
  showFace(1);
  line.style.display = 'block';
  clearTimeout(lineTimer);
  lineTimer = setTimeout(() => { line.style.display = 'none'; }, 1600);
});
document.addEventListener('pointerup', () => setTimeout(() => showFace(0), 120));
const pictures = [...document.images].map((img) => img.decode().catch(() => {}));
Promise.all(pictures).then(() => requestAnimationFrame(() => requestAnimationFrame(() =>
  window.webkit.messageHandlers.drawn.postMessage(new URLSearchParams(location.search).get('label')))));
)js";

}  // namespace reference
