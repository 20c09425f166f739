// The notes sounding now, marked in the editor.
import { Decoration, EditorView } from '@codemirror/view';
import { StateEffect, StateField } from '@codemirror/state';

export const setPlayed = StateEffect.define();
export const playedMark = Decoration.mark({ class: 'cm-played' });

export const playedField = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    marks = marks.map(tr.changes);
    for (const e of tr.effects) if (e.is(setPlayed)) marks = Decoration.set(e.value, true);
    return marks;
  },
  provide: (f) => EditorView.decorations.from(f),
});
