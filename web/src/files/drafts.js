// The composer's work kept in the browser (IndexedDB): a draft of each
// score as it is typed, the instrument files it was given, and which score
// was open, so that a reload brings all of it back.
//   drafts: {name, text, opened, savedAt, instruments: [file names]}
//   instruments: {name, bytes}       (names upper case, as the compiler looks)
//   state: {key: 'open', name}
const DB_NAME = 'melodine';
const RECENT = 10;

let db = null;

function request(r) {
  return new Promise((ok, fail) => {
    r.onsuccess = () => ok(r.result);
    r.onerror = () => fail(r.error);
  });
}

export async function openDrafts() {
  if (db) return db;
  const r = indexedDB.open(DB_NAME, 1);
  r.onupgradeneeded = () => {
    r.result.createObjectStore('drafts', { keyPath: 'name' });
    r.result.createObjectStore('instruments', { keyPath: 'name' });
    r.result.createObjectStore('state', { keyPath: 'key' });
  };
  db = await request(r);
  return db;
}

function store(name, mode = 'readonly') {
  return db.transaction(name, mode).objectStore(name);
}

// Keeps the draft, and marks it the score open.
export async function saveDraft(draft) {
  await openDrafts();
  const t = db.transaction(['drafts', 'state'], 'readwrite');
  t.objectStore('drafts').put({ ...draft, savedAt: Date.now() });
  t.objectStore('state').put({ key: 'open', name: draft.name });
  await new Promise((ok, fail) => {
    t.oncomplete = ok;
    t.onerror = () => fail(t.error);
  });
  await trimRecent();
}

export async function saveInstrument(name, bytes) {
  await openDrafts();
  await request(store('instruments', 'readwrite').put({ name: name.toUpperCase(), bytes }));
}

export async function loadInstruments(names) {
  await openDrafts();
  const found = await Promise.all(names.map((n) => request(store('instruments').get(n.toUpperCase()))));
  return found.filter(Boolean);
}

// The drafts, the latest first.
export async function recentDrafts() {
  await openDrafts();
  const all = await request(store('drafts').getAll());
  return all.sort((a, b) => b.savedAt - a.savedAt);
}

// The draft open when the page was left, or null.
export async function openDraft() {
  await openDrafts();
  const open = await request(store('state').get('open'));
  return open ? ((await request(store('drafts').get(open.name))) ?? null) : null;
}

async function trimRecent() {
  const all = await recentDrafts();
  if (all.length <= RECENT) return;
  const drafts = store('drafts', 'readwrite');
  for (const old of all.slice(RECENT)) drafts.delete(old.name);
}
