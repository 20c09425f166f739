// Play and Stop share a place: one shows at a time, and the keyboard focus
// moves with them, so that Enter on Play and then Enter again stops.
import { $ } from '../session.js';

function show(playing) {
  const had = document.activeElement;
  const focused = had === $('play') || had === $('stop');
  $('play').hidden = playing;
  $('stop').hidden = !playing;
  $('roll-cursor').hidden = !playing;
  if (focused) $(playing ? 'stop' : 'play').focus();
}

export const transportView = {
  started: () => show(true),
  stopped: () => show(false),
};
