// The editor's drawings, as SVG: an operator's waveform, its envelope
// (level against time, with the key-off point) and the connection.
const NS = 'http://www.w3.org/2000/svg';

function svg(width, height, label, parts) {
  const el = document.createElementNS(NS, 'svg');
  el.setAttribute('viewBox', `0 0 ${width} ${height}`);
  el.setAttribute('role', 'img');
  el.setAttribute('aria-label', label);
  el.innerHTML = parts;
  return el;
}

const WAVES = [
  (p) => Math.sin(p),
  (p) => Math.max(0, Math.sin(p)),
  (p) => Math.abs(Math.sin(p)),
  (p) => (p % Math.PI < Math.PI / 2 ? Math.abs(Math.sin(p)) : 0),
];

export function waveformPicture(waveform, name) {
  const w = 120;
  const h = 40;
  let d = '';
  for (let x = 0; x <= w; ++x) {
    const y = h / 2 - (h / 2 - 4) * WAVES[waveform]((x / w) * 4 * Math.PI);
    d += `${x ? 'L' : 'M'}${x} ${y.toFixed(1)}`;
  }
  return svg(w, h, `waveform: ${name}`, `<line x1="0" y1="${h / 2}" x2="${w}" y2="${h / 2}" class="axis"/><path d="${d}" class="wave"/>`);
}

// `levels` in dB at even moments over `totalMs` (the chip's own, measured
// on its samples), the key let go at `heldMs`.
export function envelopePicture(levels, label, heldMs = 1000, totalMs = 2000) {
  const w = 240;
  const h = 70;
  const x = (ms) => ((ms / totalMs) * (w - 4) + 2).toFixed(1);
  // The top 48 dB, where the ear follows a sound; below is drawn at the floor.
  const y = (db) => (4 + (Math.min(48, -db) / 48) * (h - 12)).toFixed(1);
  const step = totalMs / levels.length;
  const d = [...levels].map((db, i) => `${i ? 'L' : 'M'}${x(i * step)} ${y(db)}`).join('');
  return svg(
    w,
    h,
    `${label} envelope at middle C: level against time, key off at ${heldMs / 1000} s`,
    `<line x1="${x(heldMs)}" y1="0" x2="${x(heldMs)}" y2="${h}" class="keyoff"/>` +
      `<text x="${Number(x(heldMs)) + 3}" y="${h - 2}" class="note">key off</text>` +
      `<text x="2" y="${h - 2}" class="note">0</text><text x="${w - 18}" y="${h - 2}" class="note">2 s</text>` +
      `<text x="${w - 40}" y="${h - 12}" class="note">−48 dB</text>` +
      `<path d="${d}" class="env"/>`,
  );
}

export function connectionPicture(connection, feedback) {
  const box = (x, label) =>
    `<rect x="${x}" y="14" width="62" height="26" rx="5" class="op"/><text x="${x + 31}" y="31" class="op-label">${label}</text>`;
  const loop = `<path d="M22 14 C22 2 52 2 52 14" class="wire"/><text x="56" y="9" class="note">feedback ${feedback}</text>`;
  const parts =
    connection === 'fm'
      ? box(6, 'modulator') + box(96, 'carrier') + loop +
        '<path d="M68 27 H96" class="wire arrow"/><path d="M158 27 H200" class="wire arrow"/><text x="204" y="31" class="note">out</text>'
      : box(6, 'modulator') + box(96, 'carrier') + loop +
        '<path d="M37 40 V50 H178 V27" class="wire"/><path d="M158 27 H200" class="wire arrow"/><text x="204" y="31" class="note">out</text><text x="170" y="22" class="note">+</text>';
  return svg(230, 56, connection === 'fm' ? 'the modulator shapes the carrier' : 'both operators are heard', parts);
}
