// Arpline's keys: an on-screen keyboard, the computer keyboard and Web MIDI where the browser
// offers it. Each hands a packed MIDI message (status, key << 8, velocity << 16) to `send`; a key
// ends with a note-on of velocity 0.
const kFirstKey = 60;
const kComputerKeys = 'awsedftgyhujk';  // C4 to C5, white and black keys as on a piano

function noteMessage(key, velocity) {
  return 0x90 | (key << 8) | (velocity << 16);
}

// A message from Web MIDI's bytes; system messages (0xF0 and up) are not the keys'.
function packedMidi(bytes) {
  if (bytes.length === 0 || bytes[0] >= 0xf0) return null;
  return bytes[0] | ((bytes[1] ?? 0) << 8) | ((bytes[2] ?? 0) << 16);
}

function buildKeyboard(container, send) {
  container.textContent = '';
  const held = new Set();
  const press = (key, down) => {
    if (down === held.has(key)) return;
    down ? held.add(key) : held.delete(key);
    container.querySelector(`[data-key="${key}"]`)?.classList.toggle('held', down);
    send(noteMessage(key, down ? 100 : 0));
  };
  for (let key = kFirstKey; key < kFirstKey + 25; key++) {
    const button = document.createElement('button');
    button.className = [1, 3, 6, 8, 10].includes(key % 12) ? 'key black' : 'key white';
    button.dataset.key = key;
    button.title = `key ${key}`;
    button.addEventListener('pointerdown', () => press(key, true));
    button.addEventListener('pointerup', () => press(key, false));
    button.addEventListener('pointerleave', () => press(key, false));
    container.append(button);
  }
  const computerKey = (event, down) => {
    if (event.target.closest('input, select, textarea') || event.repeat) return;
    const at = kComputerKeys.indexOf(event.key.toLowerCase());
    if (at >= 0) press(kFirstKey + at, down);
  };
  document.onkeydown = (event) => computerKey(event, true);
  document.onkeyup = (event) => computerKey(event, false);
}

async function listenToMidi(send, status) {
  if (!navigator.requestMIDIAccess) {
    status.textContent = 'Web MIDI: not offered by this browser';
    return;
  }
  try {
    const access = await navigator.requestMIDIAccess();
    const attach = () => {
      for (const input of access.inputs.values())
        input.onmidimessage = (event) => {
          const message = packedMidi(event.data);
          if (message !== null) send(message);
        };
      status.textContent = `Web MIDI: ${access.inputs.size} input(s)`;
    };
    access.onstatechange = attach;
    attach();
  } catch (error) {
    status.textContent = `Web MIDI: not available (${error.message})`;
  }
}
