// What the page holds about the score in hand; its one owner of that state.
export const session = {
  view: null, // the editor
  engine: null, // the engine client
  wasmModule: null,
  name: 'ode.ftm',
  draftId: null, // the draft it is kept in
  encoding: 'utf-8', // as its file was read: 'utf-8' or 'latin1'
  fileHandle: null, // where Save writes, where the browser allows it
  result: null, // the last compile shown
  timeline: null,
  roll: null, // the roll's layout
  playing: false,
  fromTick: 0,
  frame: 0,
  dropped: new Set(),
};

export const $ = (id) => document.getElementById(id);
