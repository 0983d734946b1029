// Ticks for the show's turns while its tab is hidden: browsers hold back
// a hidden tab's own timers (Firefox to about one a second, and less once
// a turn has cost it time), but not a worker's, and a worker's message is
// not a timer. The page sends the interval in ms, or 0 to stop.
let ticking = null;
onmessage = (e) => {
  if (ticking !== null) clearInterval(ticking);
  ticking = e.data > 0 ? setInterval(() => postMessage(0), e.data) : null;
};
