// Where the core's places are in the editor's text: file lines, and
// 1-based columns in characters (code points; the editor counts UTF-16).
export function linePosition(doc, lineNumber, column) {
  if (lineNumber < 1 || lineNumber > doc.lines) return { from: 0, to: 0 };
  const line = doc.line(lineNumber);
  if (column == null) return { from: line.from, to: line.to };
  const text = line.text;
  let i = 0;
  for (let c = 1; c < column && i < text.length; ++c) i += text.codePointAt(i) >= 0x10000 ? 2 : 1;
  const from = line.from + i;
  const width = i < text.length && text.codePointAt(i) >= 0x10000 ? 2 : 1;
  return { from, to: Math.min(line.to, from + width) };
}

// The 1-based character column of the UTF-16 `index` of a line's text.
export function characterColumn(text, index) {
  let column = 1;
  for (let i = 0; i < index && i < text.length; i += text.codePointAt(i) >= 0x10000 ? 2 : 1) ++column;
  return column;
}
