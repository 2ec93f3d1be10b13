// A setup in a link: its JSON, compressed (deflate, raw) and written in base64url after
// "#setup=". The part after "#" never leaves the browser. A link is anybody's text: each step of
// reading it checks what it gets, and a link that is too long or unpacks to too much is refused
// before it costs the page its memory.
const kLinkMark = '#setup=';
const kMostLinkChars = 1 << 20;
const kMostSetupBytes = 4 << 20;

export async function setupLink(setup) {
  const packed = new Blob([JSON.stringify(setup)]).stream()
    .pipeThrough(new CompressionStream('deflate-raw'));
  const bytes = new Uint8Array(await new Response(packed).arrayBuffer());
  const text = kLinkMark + linkText(bytes);
  if (text.length > kMostLinkChars)
    throw new Error('this setup is too large for a link: export it as a patch file instead');
  return location.href.split('#')[0] + text;
}

// The setup a link's part after "#" holds; throws an Error saying what is wrong with it.
export async function readSetupLink(hash) {
  if (!hash.startsWith(kLinkMark)) throw new Error('it holds no setup of this page');
  const text = hash.slice(kLinkMark.length);
  if (text.length > kMostLinkChars) throw new Error('it is too long');
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1)
    throw new Error('it is cut or damaged (not base64url)');
  const json = new TextDecoder('utf-8', { fatal: true });
  let setup;
  try {
    setup = JSON.parse(json.decode(await unpacked(linkBytes(text))));
  } catch (error) {
    if (error instanceof RangeError) throw error;
    throw new Error('it is cut or damaged (its setup cannot be unpacked)');
  }
  return setup;
}

// The bytes deflated data unpacks to; a RangeError when they would be more than a setup holds.
async function unpacked(bytes) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'))
    .getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > kMostSetupBytes) {
      reader.cancel().catch(() => {});
      throw new RangeError('it unpacks to more than a setup can be');
    }
    parts.push(value);
  }
  return new Uint8Array(await new Blob(parts).arrayBuffer());
}

// Bytes as base64url, without padding.
function linkText(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 8192)
    binary += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// base64url's bytes; the text is checked to be base64url first.
function linkBytes(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}
