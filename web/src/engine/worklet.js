// The audio worklet: the project's synthesizer playing one module, a render
// quantum at a time, at the chip's rate; resampled (linearly) only when the
// context runs at another rate.
import { createEngineSync, SAMPLE_RATE } from './wasm.js';
import '../instruments/keys-processor.js';

const REPORT_EVERY = 8; // quanta between position reports (about 20 ms)

class MelodineProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { wasm, module, fromTick } = options.processorOptions;
    this.player = createEngineSync(wasm).createPlayer();
    this.player.load(module, fromTick);
    this.ended = false;
    this.quanta = 0;
    this.ratio = SAMPLE_RATE / sampleRate;
    this.port.onmessage = (e) => {
      if (e.data.type === 'stop') this.player.stop();
      else if (e.data.type === 'instrument') this.player.setInstrument(e.data.index, e.data.set);
    };
    if (this.ratio !== 1) {
      // Source frames held for the interpolation: one before the block and
      // enough for a quantum.
      this.src = [new Float32Array(0), new Float32Array(0)];
      this.pos = 0;
    }
  }

  renderResampled(left, right) {
    const n = left.length;
    const need = Math.ceil(this.pos + n * this.ratio) + 2;
    if (this.src[0].length < need) {
      const have = this.src[0].length;
      const more = [new Float32Array(need - have), new Float32Array(need - have)];
      this.player.render(more[0], more[1]);
      for (let c = 0; c < 2; ++c) {
        const joined = new Float32Array(need);
        joined.set(this.src[c]);
        joined.set(more[c], have);
        this.src[c] = joined;
      }
    }
    for (let i = 0; i < n; ++i) {
      const p = this.pos + i * this.ratio;
      const k = Math.floor(p);
      const f = p - k;
      left[i] = this.src[0][k] * (1 - f) + this.src[0][k + 1] * f;
      right[i] = this.src[1][k] * (1 - f) + this.src[1][k + 1] * f;
    }
    const advance = this.pos + n * this.ratio;
    const drop = Math.floor(advance);
    this.pos = advance - drop;
    this.src = [this.src[0].slice(drop), this.src[1].slice(drop)];
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out[1] ?? new Float32Array(left.length);
    if (this.ratio === 1) this.player.render(left, right);
    else this.renderResampled(left, right);
    const finished = this.player.finished();
    if (++this.quanta % REPORT_EVERY === 0 || (finished && !this.ended))
      this.port.postMessage({ type: 'position', frame: this.player.frame(), finished });
    this.ended = finished;
    return true;
  }
}

registerProcessor('melodine-player', MelodineProcessor);
