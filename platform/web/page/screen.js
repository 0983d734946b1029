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

const small = document.createElement('canvas'); // 320x200, one pixel each
small.width = WIDTH;
small.height = HEIGHT;
const smallCtx = small.getContext('2d');
const image = smallCtx.createImageData(WIDTH, HEIGHT);
const pixels = new Uint32Array(image.data.buffer);
const indices = new Uint8Array(WIDTH * HEIGHT);
const palette = new Uint8Array(768);
const lut = new Uint32Array(256);
const screenCtx = screen.getContext('2d');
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
  relayout();
}

// The 4:3 picture as large as the stage allows, centred; the stage's
// black shows around it. The canvas holds the frame enlarged by whole
// numbers of device pixels, across and down, to the first size at least
// as large as the picture: the pixels' edges stay hard, and the browser
// only ever scales down (smoothly) to fit, which keeps the picture sharp.
function layout() {
  const w = stage.clientWidth;
  const h = stage.clientHeight;
  const boxW = Math.min(w, (h * 4) / 3);
  const boxH = (boxW * 3) / 4;
  const dpr = window.devicePixelRatio || 1;
  const stepX = Math.max(1, Math.ceil((boxW * dpr) / WIDTH - 1e-6));
  const stepY = Math.max(1, Math.ceil((boxH * dpr) / HEIGHT - 1e-6));
  if (screen.width !== WIDTH * stepX) screen.width = WIDTH * stepX;
  if (screen.height !== HEIGHT * stepY) screen.height = HEIGHT * stepY;
  Object.assign(screen.style, {
    width: boxW + 'px', height: boxH + 'px', left: (w - boxW) / 2 + 'px', top: (h - boxH) / 2 + 'px',
  });
  // The text mode: 80x25 characters filling the same 4:3 box.
  const font = Math.max(6, Math.floor(Math.min(boxW / (TEXT_COLUMNS * 0.6), boxH / (TEXT_LINES * 1.2))));
  Object.assign(text.style, {
    fontSize: font + 'px', left: (w - boxW) / 2 + 'px', top: (h - boxH) / 2 + 'px', width: boxW + 'px', height: boxH + 'px',
  });
}

// A new size (a resized canvas loses its picture): the picture again.
function relayout() {
  layout();
  drawFrame();
}

function drawFrame() {
  if (!graphics) return;
  for (let e = 0; e < 256; ++e) {
    lut[e] = 0xff000000 | (palette[3 * e + 2] << 16) | (palette[3 * e + 1] << 8) | palette[3 * e];
  }
  for (let i = 0; i < WIDTH * HEIGHT; ++i) pixels[i] = lut[indices[i]];
  smallCtx.putImageData(image, 0, 0);
  screenCtx.imageSmoothingEnabled = false;
  screenCtx.drawImage(small, 0, 0, screen.width, screen.height);
  frameDrawn();
}

// The stage follows the window and full screen; the device pixels'
// size (the browser's zoom) follows the window alone.
new ResizeObserver(relayout).observe(stage);
window.addEventListener('resize', relayout);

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

// The 320x200 picture as drawn on the page, RGBA: from the frame's own
// canvas, and read back from the screen's canvas at the middle of each of
// its (whole-number sized) pixels.
export const framePixels = () => Array.from(smallCtx.getImageData(0, 0, WIDTH, HEIGHT).data);
export function screenPixels() {
  const stepX = screen.width / WIDTH;
  const stepY = screen.height / HEIGHT;
  const all = screenCtx.getImageData(0, 0, screen.width, screen.height).data;
  const out = new Array(WIDTH * HEIGHT * 4);
  for (let y = 0; y < HEIGHT; ++y) {
    for (let x = 0; x < WIDTH; ++x) {
      const at = 4 * ((y * stepY + (stepY >> 1)) * screen.width + x * stepX + (stepX >> 1));
      for (let c = 0; c < 4; ++c) out[4 * (y * WIDTH + x) + c] = all[at + c];
    }
  }
  return out;
}
