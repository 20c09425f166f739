// The piano roll: the roll the engine draws, shown a stretch at a time,
// and the cursor of the music playing.
import { $ } from '../session.js';
import { showProblem } from './messages.js';

let shown = null; // the stretch in the page: {from, to}
let drawing = 0; // the latest roll asked for
let widen = 0;

function sameBytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

async function showRoll(module, session) {
  const ask = ++drawing;
  let roll;
  try {
    // The bar lines where the bars are written: [number, tick] of the grid.
    const bars = (session.result?.grid ?? []).map((g) => [g[0], g[6]]);
    roll = await session.engine.roll(module, session.name, bars);
  } catch (error) {
    if (ask === drawing) showProblem(`The piano roll could not be drawn: ${error.message}.`);
    return;
  }
  if (ask !== drawing) return;
  session.roll = roll;
  showCaption(roll.caption);
  shown = null;
  clearTimeout(widen);
  layOut(roll);
  await showStretch(session, 0.1);
  widen = setTimeout(() => showStretch(session, 1), 200);
  placeCursor(session);
}

function showCaption({ title, composer, legend, damage }) {
  const caption = $('roll-caption');
  const words = document.createElement('span');
  words.className = 'roll-title';
  words.textContent = [title, composer].filter(Boolean).join(' · ');
  const keys = legend.map(({ colour, label }) => {
    const key = document.createElement('span');
    key.className = 'roll-key';
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = colour;
    key.append(swatch, label);
    return key;
  });
  const parts = [words, ...keys];
  if (damage) {
    const hurt = document.createElement('span');
    hurt.className = 'roll-damage';
    hurt.textContent = `damaged: ${damage}`;
    parts.push(hurt);
  }
  caption.replaceChildren(...parts);
}

function layOut(roll) {
  const room = $('roll-scroller').clientHeight - 4;
  roll.scale = Math.min(1, Math.max(0.5, room / roll.svgHeight));
  $('roll').style.width = `${roll.svgWidth * roll.scale}px`;
  $('roll').style.height = `${roll.svgHeight * roll.scale}px`;
  $('roll').style.setProperty('--roll-scale', roll.scale);
}

// Puts the stretch of the roll in view into the page, with `margin` screens
// either side, when what is there does not already cover it. Right after a
// compile the margin is small, so that the roll is there at once; a wider
// one follows when the page is idle.
async function showStretch(session, margin = 1) {
  const roll = session.roll;
  if (!roll) return;
  const scroller = $('roll-scroller');
  const screen = scroller.clientWidth / roll.scale;
  const from = scroller.scrollLeft / roll.scale;
  const to = from + screen;
  if (shown && shown.from <= from - (margin * screen) / 2 && shown.to >= to + (margin * screen) / 2) return;
  const want = { from: from - margin * screen, to: to + margin * screen };
  shown = want;
  const svgText = await session.engine.stretch(want.from, want.to);
  if (shown !== want || session.roll !== roll) return;
  const holder = $('roll');
  if (countLines(svgText) > MOST_ELEMENTS) return showPicture(holder, svgText, roll.scale);
  holder.innerHTML = svgText;
  const svg = holder.firstElementChild;
  if (!svg) return;
  svg.style.width = '100%';
  svg.style.height = '100%';
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', 'Piano roll of the score');
}

// A stretch with more elements than this goes in as one picture: as
// elements of the page, a long piece's hundreds of thousands would slow
// every frame the page paints.
const MOST_ELEMENTS = 20000;
let pictureUrl = null;

function countLines(text) {
  let n = 0;
  for (let i = text.indexOf('\n'); i >= 0 && n <= MOST_ELEMENTS; i = text.indexOf('\n', i + 1)) ++n;
  return n;
}

function showPicture(holder, svgText, scale) {
  // The page's style does not reach into a picture: the label rule goes in.
  const labels = `<style>text{font-size:${12 / scale}px}text[fill='#ffffff']{font-size:9px}` +
    "text[font-size='16'],text[font-size='12'],g[font-size='11']{display:none}</style>";
  const withStyle = svgText.replace(/^(<svg[^>]*>)/, `$1${labels}`);
  if (pictureUrl) URL.revokeObjectURL(pictureUrl);
  pictureUrl = URL.createObjectURL(new Blob([withStyle], { type: 'image/svg+xml' }));
  const img = document.createElement('img');
  img.src = pictureUrl;
  img.alt = 'Piano roll of the score';
  img.style.width = '100%';
  img.style.height = '100%';
  img.style.display = 'block';
  holder.replaceChildren(img);
}

function placeCursor(session, tick = session.playingTick?.() ?? 0) {
  const roll = session.roll;
  const cursor = $('roll-cursor');
  if (!roll) return;
  const x = (roll.left + tick * roll.secondsPerTick * roll.pixelsPerSecond) * roll.scale;
  cursor.style.left = `${x}px`;
  cursor.style.top = `${roll.top * roll.scale}px`;
  cursor.style.height = `${(roll.bottom - roll.top) * roll.scale}px`;
  if (session.playing) {
    const scroller = $('roll-scroller');
    if (x < scroller.scrollLeft + 40 || x > scroller.scrollLeft + scroller.clientWidth - 40) {
      scroller.scrollLeft = Math.max(0, x - 80);
      showStretch(session);
    }
  }
}

// A roll of more notes than this would take the browser's memory by the
// gigabyte (its picture alone is some 150 bytes a note); melo roll draws it.
export const MOST_ROLLED_NOTES = 100000;

function leaveOut(notes, session) {
  ++drawing;
  session.roll = null;
  shown = null;
  $('roll').replaceChildren();
  $('roll').style.width = $('roll').style.height = '0';
  const note = document.createElement('span');
  note.className = 'roll-title';
  note.textContent =
    `No piano roll for ${notes.toLocaleString('en')} notes: the page draws up to ` +
    `${MOST_ROLLED_NOTES.toLocaleString('en')}; melo roll draws any length.`;
  $('roll-caption').replaceChildren(note);
}

export const rollView = {
  rolled: null, // the module the roll shows
  compiled(result, session) {
    // An edit that leaves the music as it was (a comment, a blank) keeps the roll.
    if (!result.module || sameBytes(result.module, this.rolled)) return;
    this.rolled = result.module;
    if (result.noteCount > MOST_ROLLED_NOTES) return leaveOut(result.noteCount, session);
    return showRoll(result.module, session);
  },
  position(tick, session) {
    placeCursor(session, tick);
  },
  start(session) {
    window.addEventListener('resize', () => this.rolled && showRoll(this.rolled, session));
    $('roll-scroller').addEventListener('scroll', () => showStretch(session), { passive: true });
  },
};
