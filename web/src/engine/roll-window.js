// The piano roll's picture, shown a stretch at a time: a long piece's roll
// holds tens of thousands of elements, and the browser takes far longer to
// build them all than the compiler takes to make them. The picture is the
// roll code's own; only the elements outside the stretch in view (and a
// screen either side) are left out until the view moves there.

const EXTENT = /^<(?:rect x="([-\d.]+)"[^>]*? width="([-\d.]+)"|line x1="([-\d.]+)"[^>]*? x2="([-\d.]+)"|text x="([-\d.]+)"|path d="M ([-\d.]+))/;
const TEXT_REACH = 40; // how far a label may run to the right of its x

// Each line of the SVG with the horizontal extent it covers; lines that are
// not positioned elements (groups, the frame, the background) get none.
export function splitRoll(svg) {
  const lines = svg.split('\n');
  const items = new Array(lines.length);
  for (let i = 0; i < lines.length; ++i) {
    const line = lines[i];
    const m = line.length > 6 && line.charCodeAt(1) !== 47 ? EXTENT.exec(line) : null;
    if (!m) items[i] = { line, from: -Infinity, to: Infinity };
    else if (m[1] !== undefined) items[i] = { line, from: +m[1], to: +m[1] + +m[2] };
    else if (m[3] !== undefined) items[i] = { line, from: Math.min(+m[3], +m[4]), to: Math.max(+m[3], +m[4]) };
    else {
      const x = +(m[5] ?? m[6]);
      items[i] = { line, from: x - TEXT_REACH, to: x + TEXT_REACH };
    }
  }
  return items;
}

// The SVG text with only the elements that reach into [from, to].
export function rollStretch(items, from, to) {
  let out = '';
  for (const it of items) if (it.to >= from && it.from <= to) out += `${it.line}\n`;
  return out;
}
