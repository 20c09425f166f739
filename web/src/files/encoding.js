// A score's bytes as the core reads them: UTF-8 where they are valid
// UTF-8, else one byte a character (Latin-1). The page keeps which, and
// writes the text back in it, byte for byte.
export const UTF8 = 'utf-8';
export const LATIN1 = 'latin1';

const strict = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

// {text, encoding} of a score's bytes.
export function decodeScore(bytes) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  try {
    return { text: strict.decode(data), encoding: UTF8 };
  } catch {
    // Not TextDecoder('latin1'): browsers read that label as windows-1252.
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000)
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return { text, encoding: LATIN1 };
  }
}

// Whether the text can be written one byte a character.
export const fitsLatin1 = (text) => !/[^\u0000-\u00ff]/.test(text);

// The text's bytes in `encoding`; a Latin-1 score given a character
// Latin-1 has not is written as UTF-8 (the caller says so).
export function encodeScore(text, encoding = UTF8) {
  if (encoding !== LATIN1 || !fitsLatin1(text)) return new TextEncoder().encode(text);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}
