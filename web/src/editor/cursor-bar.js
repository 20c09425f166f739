// The tick where the bar under the cursor starts to sound: the core's bars
// as written, each with where it begins and ends in the text; of those
// that hold the cursor, the one that begins last (the voice line the
// cursor is in).
import { characterColumn } from './places.js';

const before = (a, b) => a[0] < b[0] || (a[0] === b[0] && a[1] <= b[1]);

export function barTickAtCursor(session) {
  const r = session.result;
  if (!r?.bars?.length) return 0;
  const state = session.view.state;
  const head = state.selection.main.head;
  const line = state.doc.lineAt(head);
  const cursor = [line.number, characterColumn(line.text, head - line.from)];
  let found = null;
  for (const [, , start, , begins, ends] of r.bars) {
    if (!before(begins, cursor) || !before(cursor, ends)) continue;
    if (!found || before(found.begins, begins)) found = { begins, start };
  }
  // Outside every bar (a header line): from the start.
  return found ? session.timeline.unitsToTick(found.start) : 0;
}
