// The composer's work kept in the browser (IndexedDB): a draft of each
// score as it is typed, the instrument files it was given, and which draft
// was open, so that a reload brings all of it back. Each draft has an id
// of its own: two untitled scores are two drafts.
//   scores: {id, name, text, opened, encoding, handle, savedAt, instruments: [file names]}
//   instruments: {name, bytes}       (names upper case, as the compiler looks)
//   state: {key: 'open', id}
const DB_NAME = 'melodine';
const RECENT = 10;

let db = null;

function request(r) {
  return new Promise((ok, fail) => {
    r.onsuccess = () => ok(r.result);
    r.onerror = () => fail(r.error);
  });
}

export const newDraftId = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;

// Version 1 kept one draft a file name; its drafts become drafts with ids.
function upgrade(r, oldVersion) {
  const d = r.result;
  if (oldVersion < 1) {
    d.createObjectStore('instruments', { keyPath: 'name' });
    d.createObjectStore('state', { keyPath: 'key' });
  }
  const scores = d.createObjectStore('scores', { keyPath: 'id' });
  if (oldVersion < 1) return;
  const state = r.transaction.objectStore('state');
  const old = r.transaction.objectStore('drafts');
  old.getAll().onsuccess = (e) => {
    const ids = new Map();
    for (const draft of e.target.result) {
      ids.set(draft.name, newDraftId());
      scores.put({ ...draft, id: ids.get(draft.name) });
    }
    state.get('open').onsuccess = (o) => {
      const open = o.target.result;
      if (open) state.put({ key: 'open', id: ids.get(open.name) ?? null });
      d.deleteObjectStore('drafts');
    };
  };
}

export async function openDrafts() {
  if (db) return db;
  const r = indexedDB.open(DB_NAME, 2);
  r.onupgradeneeded = (e) => upgrade(r, e.oldVersion);
  db = await request(r);
  return db;
}

function store(name, mode = 'readonly') {
  return db.transaction(name, mode).objectStore(name);
}

async function putDraft(draft) {
  const t = db.transaction(['scores', 'state'], 'readwrite');
  t.objectStore('scores').put(draft);
  t.objectStore('state').put({ key: 'open', id: draft.id });
  await new Promise((ok, fail) => {
    t.oncomplete = ok;
    t.onerror = () => fail(t.error);
    t.onabort = () => fail(t.error);
  });
}

// Keeps the draft, and marks it the draft open. A file handle the browser
// cannot keep is left out (the draft is kept without it).
export async function saveDraft(draft) {
  await openDrafts();
  const record = { ...draft, savedAt: Date.now() };
  try {
    await putDraft(record);
  } catch (error) {
    if (error?.name !== 'DataCloneError' || !record.handle) throw error;
    await putDraft({ ...record, handle: null });
  }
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
  const all = await request(store('scores').getAll());
  return all.sort((a, b) => b.savedAt - a.savedAt);
}

// The draft open when the page was left, or null.
export async function openDraft() {
  await openDrafts();
  const open = await request(store('state').get('open'));
  return open?.id ? ((await request(store('scores').get(open.id))) ?? null) : null;
}

async function trimRecent() {
  const all = await recentDrafts();
  if (all.length <= RECENT) return;
  const scores = store('scores', 'readwrite');
  for (const old of all.slice(RECENT)) scores.delete(old.id);
}
