// The picture: the show's 320x200 frames on the stage's canvas, kept
// sharp at any size, the 80x25 text panel placed in the same box, and
// full screen.
import { say } from './page-state.js';

export const WIDTH = 320;
export const HEIGHT = 200;
export const TEXT_COLUMNS = 80;
export const TEXT_LINES = 25;

const el = (id) => document.getElementById(id);
const stage = el('stage');
const screen = el('screen');
const text = el('text');

// The canvas holds the frame itself, one pixel each; the browser enlarges
// it to the picture's size without smoothing (style.css).
screen.width = WIDTH;
screen.height = HEIGHT;
const screenCtx = screen.getContext('2d');
const image = screenCtx.createImageData(WIDTH, HEIGHT);
const pixels = new Uint32Array(image.data.buffer);
const indices = new Uint8Array(WIDTH * HEIGHT);
const palette = new Uint8Array(768);
const lut = new Uint32Array(256);
let graphics = false;
let frameDrawn = () => {};

// Called after each picture drawn on the screen.
export function onFrameDrawn(f) {
  frameDrawn = f;
}

export const inGraphics = () => graphics;

// The show hands over a picture only when it differs from the last: it
// is kept, and drawn.
export function showFrame(frameIndices, frameRgb) {
  indices.set(frameIndices);
  palette.set(frameRgb);
  drawFrame();
}

// The canvas or the text panel.
export function graphicsMode(on) {
  graphics = on;
  screen.hidden = !on;
  text.hidden = on;
  layout();
  drawFrame(); // the picture kept, should one have come in text mode
}

// The 4:3 picture as large as the stage allows, centred on whole device
// pixels; the stage's black shows around it. The browser enlarges the
// 320x200 canvas to it by repeating pixels: their edges stay hard at any
// size, and the enlarging is the compositor's, which costs next to
// nothing (a canvas drawn larger and scaled down smoothly to fit costs a
// browser without a graphics card more than all the show's own work).
function layout() {
  const w = stage.clientWidth;
  const h = stage.clientHeight;
  const dpr = window.devicePixelRatio || 1;
  const boxW = Math.floor(Math.min(w, (h * 4) / 3) * dpr) / dpr;
  const boxH = Math.floor(((boxW * 3) / 4) * dpr) / dpr;
  const left = Math.round(((w - boxW) / 2) * dpr) / dpr;
  const top = Math.round(((h - boxH) / 2) * dpr) / dpr;
  Object.assign(screen.style, { width: boxW + 'px', height: boxH + 'px', left: left + 'px', top: top + 'px' });
  // The text mode: 80x25 characters filling the same 4:3 box.
  const font = Math.max(6, Math.floor(Math.min(boxW / (TEXT_COLUMNS * 0.6), boxH / (TEXT_LINES * 1.2))));
  Object.assign(text.style, {
    fontSize: font + 'px', left: left + 'px', top: top + 'px', width: boxW + 'px', height: boxH + 'px',
  });
}

function drawFrame() {
  if (!graphics) return;
  for (let e = 0; e < 256; ++e) {
    lut[e] = 0xff000000 | (palette[3 * e + 2] << 16) | (palette[3 * e + 1] << 8) | palette[3 * e];
  }
  for (let i = 0; i < WIDTH * HEIGHT; ++i) pixels[i] = lut[indices[i]];
  screenCtx.putImageData(image, 0, 0);
  frameDrawn();
}

// The stage follows the window and full screen; the device pixels'
// size (the browser's zoom) follows the window alone.
new ResizeObserver(layout).observe(stage);
window.addEventListener('resize', layout);

export function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (document.webkitFullscreenElement) document.webkitExitFullscreen();
  else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => say('Full screen is not allowed here.'));
  else if (stage.webkitRequestFullscreen) stage.webkitRequestFullscreen();
  else say('This browser does not offer full screen to a page.');
}
el('fullscreen').addEventListener('click', toggleFullscreen);
stage.addEventListener('dblclick', toggleFullscreen);
// On a touch screen two taps in quick succession on the picture.
let lastTap = null;
stage.addEventListener('touchend', (e) => {
  const t = e.changedTouches[0];
  const now = performance.now();
  if (lastTap && now - lastTap.time < 400 && Math.hypot(t.clientX - lastTap.x, t.clientY - lastTap.y) < 40) {
    lastTap = null;
    e.preventDefault(); // no dblclick after it, no zoom
    toggleFullscreen();
  } else {
    lastTap = { time: now, x: t.clientX, y: t.clientY };
  }
});

// The 320x200 picture as drawn on the page, RGBA.
export const framePixels = () => Array.from(screenCtx.getImageData(0, 0, WIDTH, HEIGHT).data);
