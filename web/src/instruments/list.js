// The instruments the compiler can use: the bundled set and the files the
// user gave the page.
import { bundledInstruments } from 'bundled';
import { $ } from '../session.js';

export function showInstruments(session) {
  const list = $('instruments');
  list.replaceChildren();
  const names = [...Object.keys(bundledInstruments), ...session.dropped].map((n) => n.toUpperCase());
  for (const name of [...new Set(names)].sort()) {
    const item = document.createElement('li');
    item.textContent = name.replace(/\.TMB$/i, '');
    if (session.dropped.has(name)) item.className = 'dropped';
    item.title = session.dropped.has(name) ? `${name} (dropped)` : `${name} (built in)`;
    list.append(item);
  }
}

// Offers the compiler an instrument file; whether it changed the set.
export async function addInstrument(session, file) {
  await session.engine.addInstrument(file.name, new Uint8Array(await file.arrayBuffer()));
  session.dropped.add(file.name.toUpperCase());
  showInstruments(session);
  return true;
}
