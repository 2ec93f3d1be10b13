// The patch's timed changes on the page, as the rack plays them: the song's tempo, transport and
// place, and the lists the patch changes, each shown in its control. A control the musician
// touches is the musician's from then on: the patch's changes no longer move it.
export class Follower {
  // `rack`: as the engine describes it; `controls`: the module controls' lists by "instance:pin".
  constructor(rack, controls) {
    this.rack = rack;
    this.host = rack.timeline.host;    // [{at, tempo?, transport?, songPosition?}], seconds
    this.lists = rack.timeline.lists;  // [{at, instance, pin, value}]
    this.controls = controls;
    this.takenLists = new Set();
    this.takenHost = new Set();  // 'tempo', 'transport', 'songPosition'
    this.restart();
  }

  // The rack plays from its start again; what the musician set stays set.
  restart() {
    const kept = this.song;
    this.takenHost.delete('songPosition');
    this.song = { tempo: 120, running: false, position: 0, at: 0 };
    if (kept && this.takenHost.has('tempo')) this.song.tempo = kept.tempo;
    if (kept && this.takenHost.has('transport')) this.song.running = kept.running;
    this.nextHost = 0;
    this.nextList = 0;
    this.follow(0);
  }

  // Everything the patch changes up to `seconds` into the song.
  follow(seconds) {
    for (; this.nextHost < this.host.length && this.host[this.nextHost].at <= seconds; this.nextHost++) {
      const change = this.host[this.nextHost];
      this.advance(change.at);
      if ('tempo' in change && !this.takenHost.has('tempo')) this.song.tempo = change.tempo;
      if ('transport' in change && !this.takenHost.has('transport')) this.song.running = change.transport;
      if ('songPosition' in change && !this.takenHost.has('songPosition'))
        this.song.position = change.songPosition;
    }
    for (; this.nextList < this.lists.length && this.lists[this.nextList].at <= seconds; this.nextList++) {
      const { instance, pin, value } = this.lists[this.nextList];
      const key = `${instance}:${pin}`;
      if (!this.takenLists.has(key) && this.controls.lists.has(key))
        this.controls.lists.get(key).value = String(value);
    }
    this.advance(seconds);
  }

  // The song moves on while it runs, a beat every 60 / tempo seconds.
  advance(seconds) {
    if (seconds <= this.song.at) return;
    if (this.song.running && this.song.tempo > 0)
      this.song.position += ((seconds - this.song.at) * this.song.tempo) / 60;
    this.song.at = seconds;
  }

  setTempo(bpm, seconds) {
    this.advance(seconds);
    this.song.tempo = bpm;
    this.takenHost.add('tempo');
  }

  setRunning(running, seconds) {
    this.advance(seconds);
    this.song.running = running;
    this.takenHost.add('transport');
  }

  jump(position, seconds) {
    this.advance(seconds);
    this.song.position = position;
    this.takenHost.add('songPosition');
  }

  take(instance, pin) {
    this.takenLists.add(`${instance}:${pin}`);
  }

  // Whether the patch changes one of the host's values after its start.
  changes(field) {
    return this.host.some((change) => change.at > 0 && field in change);
  }

  // The lists the musician took over from the patch's changes, by name.
  *takenNames() {
    const named = new Set();
    for (const { instance, pin } of this.lists) {
      const key = `${instance}:${pin}`;
      if (!this.takenLists.has(key) || named.has(key)) continue;
      named.add(key);
      const owner = this.rack.instances[instance];
      yield `${owner.name || owner.module} ${owner.pins[pin].name}`;
    }
  }

  // Bar and beat, both from 1, as "bar 3, beat 2".
  songPlace() {
    const beats = Math.max(0, this.song.position);
    return `bar ${Math.floor(beats / 4) + 1}, beat ${Math.floor(beats % 4) + 1}`;
  }
}
