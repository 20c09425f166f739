// Where the compiler's places are in the editor's text: its lines, and its
// 1-based byte columns.
export function linePosition(doc, lineNumber, byteColumn) {
  if (lineNumber < 1 || lineNumber > doc.lines) return { from: 0, to: 0 };
  const line = doc.line(lineNumber);
  if (byteColumn == null) return { from: line.from, to: line.to };
  let bytes = 0;
  let i = 0;
  const text = line.text;
  while (i < text.length && bytes < byteColumn - 1) {
    const code = text.codePointAt(i);
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    i += code >= 0x10000 ? 2 : 1;
  }
  const from = line.from + i;
  return { from, to: Math.min(line.to, from + 1) };
}

// The byte length of a line's text up to `index`, the compiler's measure.
export function bytesBefore(text, index) {
  return new TextEncoder().encode(text.slice(0, index)).length;
}

// The column the compile's places count for the UTF-16 `index` of a line's
// text (hovers find notes by it).
export const columnAt = (text, index) => bytesBefore(text, index) + 1;
