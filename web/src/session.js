// What the page holds about the score in hand; its one owner of that state.
export const session = {
  view: null, // the editor
  engine: null, // the engine client
  wasmModule: null,
  name: 'ode.ftm',
  result: null, // the last compile shown
  timeline: null,
  roll: null, // the roll's layout
  playing: false,
  fromTick: 0,
  frame: 0,
  dropped: new Set(),
};

export const $ = (id) => document.getElementById(id);
