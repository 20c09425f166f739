// Score units (480 to a quarter) against module ticks, read off the core's
// clock table (the compile's `clock`: [start units, tick there, tempo]):
// within a row the module counts (units - start) x rate / (tempo x 8)
// ticks, rounded down, so a note's tick here is the tick it sounds at; and
// a tick lasts the timer's divisor over its rate in seconds (the compile's
// `timerDivisor`, `timerHz`), so a second here is the second it sounds at.
export function makeTimeline({ clock, tickRate, timerDivisor, timerHz }) {
  const secondsPerTick = timerDivisor / timerHz;
  const rows = clock.map(([unit, tick, tempo]) => ({ unit, tick, perTick: (tempo * 8) / tickRate }));
  const at = (key, value) => {
    let s = rows[0];
    for (const row of rows) if (row[key] <= value) s = row;
    return s;
  };
  return {
    unitsToTick(u) {
      const s = at('unit', u);
      return s.tick + Math.floor((u - s.unit) / s.perTick + 1e-9);
    },
    tickToSeconds: (t) => t * secondsPerTick,
    secondsToTick: (seconds) => seconds / secondsPerTick,
    // The units a tick has reached, with their fraction.
    tickToUnits(t) {
      const s = at('tick', t);
      return s.unit + (t - s.tick) * s.perTick;
    },
  };
}
