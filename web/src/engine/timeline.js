// Score units (480 to a quarter) against module ticks, through the tempo
// changes: where a note of the score is in the music, and back.
const UNITS_PER_QUARTER = 480;

export function makeTimeline(tempos, tickRate) {
  const segments = [];
  let tick = 0;
  for (const [unit, bpm] of tempos) {
    const last = segments[segments.length - 1];
    if (last) tick = last.tick + (unit - last.unit) * last.ticksPerUnit;
    if (last && last.unit === unit) segments.pop();
    segments.push({ unit, tick, ticksPerUnit: (tickRate * 60) / (bpm * UNITS_PER_QUARTER) });
  }
  const at = (key, value) => {
    let s = segments[0];
    for (const seg of segments) if (seg[key] <= value) s = seg;
    return s;
  };
  return {
    unitsToTick(u) {
      const s = at('unit', u);
      return s.tick + (u - s.unit) * s.ticksPerUnit;
    },
    tickToUnits(t) {
      const s = at('tick', t);
      return s.unit + (t - s.tick) / s.ticksPerUnit;
    },
  };
}
