// The messages pane: the compiler's diagnostics, each taking the cursor to
// its place, and the hints with their fix.
import { linePosition } from '../editor/places.js';
import { $ } from '../session.js';

function messageItem(d, session) {
  const item = document.createElement('li');
  item.className = `diag ${d.severity}`;
  const button = document.createElement('button');
  button.type = 'button';
  const where = document.createElement('span');
  where.className = 'where';
  where.textContent = d.line ? `line ${d.line}${d.column ? `:${d.column}` : ''}` : 'score';
  const text = document.createElement('span');
  text.className = 'text';
  text.textContent = d.shown ?? d.text;
  button.append(where, text);
  button.addEventListener('click', () => {
    const { from } = linePosition(session.view.state.doc, d.line, d.column);
    session.view.dispatch({ selection: { anchor: from }, scrollIntoView: true });
    session.view.focus();
  });
  item.append(button);
  if (d.fix) item.append(fixButton(d, session));
  return item;
}

// A hint's fix: its title, and where the core gives the edits, a button
// that makes them.
function fixButton(hint, session) {
  if (!hint.edits?.length) {
    const fix = document.createElement('span');
    fix.className = 'fix';
    fix.textContent = hint.fix;
    return fix;
  }
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'fix';
  button.textContent = hint.fix;
  button.addEventListener('click', () => {
    const doc = session.view.state.doc;
    const at = ([line, column]) => linePosition(doc, line, column || null).from;
    const changes = hint.edits.map((e) => ({ from: at(e.from), to: at(e.to), insert: e.text }));
    session.view.dispatch({ changes, userEvent: 'input.fix' });
    session.view.focus();
  });
  return button;
}

// A list longer than this says how many more there are: thousands of
// items would hold up the page for seconds, and nobody reads them.
const MOST_LISTED = 200;

export const messagesView = {
  compiled(result, session) {
    const list = $('diagnostics');
    const hints = (result.hints ?? []).map((h) => ({ ...h, severity: 'hint' }));
    const all = [...result.diagnostics, ...hints];
    const items = all.slice(0, MOST_LISTED).map((d) => messageItem(d, session));
    if (all.length > MOST_LISTED) {
      const more = document.createElement('li');
      more.className = 'more';
      more.textContent = `… and ${(all.length - MOST_LISTED).toLocaleString('en')} more; the editor marks them all.`;
      items.push(more);
    }
    list.replaceChildren(...items);
    $('diagnostics-empty').hidden = all.length > 0;
  },
};

// A failure of the page's own work (a download, a render, a file), in words.
export function showProblem(text) {
  const item = document.createElement('li');
  item.className = 'diag error problem';
  item.textContent = text;
  $('problems').append(item);
}

export function clearProblem() {
  $('problems').replaceChildren();
}
