// The audio worklet's keyboard for the instrument editor: the sequencer of
// the music, its notes struck from the page (engine/wasm.js Keys),
// resampled like the music's when the context runs at another rate.
import { createEngineSync, SAMPLE_RATE } from '../engine/wasm.js';

class KeysProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.keys = createEngineSync(options.processorOptions.wasm).createKeys();
    this.ratio = SAMPLE_RATE / sampleRate;
    this.src = [new Float32Array(0), new Float32Array(0)];
    this.pos = 0;
    this.port.onmessage = ({ data }) => {
      if (data.type === 'instrument') this.keys.instrument(data.set);
      else if (data.type === 'note') this.keys.note(data.note, data.velocity);
    };
  }

  process(inputs, outputs) {
    const [left, right = new Float32Array(left.length)] = outputs[0];
    if (this.ratio === 1) {
      this.keys.render(left, right);
      return true;
    }
    const need = Math.ceil(this.pos + left.length * this.ratio) + 2;
    const have = this.src[0].length;
    if (have < need) {
      const more = [new Float32Array(need - have), new Float32Array(need - have)];
      this.keys.render(more[0], more[1]);
      this.src = this.src.map((old, c) => {
        const joined = new Float32Array(need);
        joined.set(old);
        joined.set(more[c], have);
        return joined;
      });
    }
    for (let i = 0; i < left.length; ++i) {
      const p = this.pos + i * this.ratio;
      const k = Math.floor(p);
      const f = p - k;
      left[i] = this.src[0][k] * (1 - f) + this.src[0][k + 1] * f;
      right[i] = this.src[1][k] * (1 - f) + this.src[1][k + 1] * f;
    }
    const advance = this.pos + left.length * this.ratio;
    const drop = Math.floor(advance);
    this.pos = advance - drop;
    this.src = this.src.map((plane) => plane.slice(drop));
    return true;
  }
}

registerProcessor('melodine-keys', KeysProcessor);
