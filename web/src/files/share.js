// A score in the page address: deflated, then base64url, after "#score=".
import { fileText } from '../editor/line-endings.js';
const PREFIX = '#score=';

async function pipe(bytes, stream) {
  const out = new Response(new Blob([bytes]).stream().pipeThrough(stream));
  return new Uint8Array(await out.arrayBuffer());
}

function toBase64Url(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const plain = atob(text.replaceAll('-', '+').replaceAll('_', '/'));
  return Uint8Array.from(plain, (c) => c.charCodeAt(0));
}

export async function scoreToHash(score, name) {
  const packed = await pipe(new TextEncoder().encode(score), new CompressionStream('deflate-raw'));
  return `${PREFIX}${toBase64Url(packed)}&name=${encodeURIComponent(name)}`;
}

// {score, name} from an address's hash, or null when it holds none.
export async function scoreFromHash(hash) {
  if (!hash.startsWith(PREFIX)) return null;
  const [data, ...rest] = hash.slice(PREFIX.length).split('&');
  const params = new URLSearchParams(rest.join('&'));
  const bytes = await pipe(fromBase64Url(data), new DecompressionStream('deflate-raw'));
  return { score: new TextDecoder().decode(bytes), name: params.get('name') || 'score.ftm' };
}

// Browsers take addresses up to 2 MB; a longer link would open nothing.
const MOST_LINK_CHARACTERS = 2e6;

// Puts the score into the address and copies it, saying what became of it.
export async function shareScore(session) {
  const note = document.getElementById('share-note');
  const hash = await scoreToHash(fileText(session.view.state), session.name);
  if (hash.length > MOST_LINK_CHARACTERS) {
    note.textContent = `Too long for a link (${(hash.length / 1e6).toFixed(1)} MB packed; browsers take 2 MB): Save it instead`;
  } else {
    window.history.replaceState(null, '', hash);
    try {
      await navigator.clipboard.writeText(location.href);
      note.textContent = 'Link copied';
    } catch {
      note.textContent = 'Link in the address bar';
    }
  }
  setTimeout(() => (note.textContent = ''), 4000);
}
