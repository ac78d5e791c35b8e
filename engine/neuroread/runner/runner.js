'use strict';
// Model runner of the neuroread library. Loads the ONNX models named on the
// command line once and runs them on request.
//
//   node runner.js [--threads N] NAME=MODEL.onnx ...
//
// Frames on standard input and output: a 4-byte little-endian length, that
// many bytes of JSON header, then header.bytes bytes of payload.
//   ready:    {"ok": true, "ready": true}    or {"ok": false, "error": "..."}
//   request:  {"op": "run", "model": NAME, "dims": [...], "bytes": N} + float32 data
//   reply:    {"ok": true, "dims": [...], "bytes": M} + float32 data
//             {"ok": false, "error": "..."}
// Standard output carries frames only; anything else goes to standard error.

const fs = require('fs');

console.log = console.error;
console.info = console.error;
console.warn = console.error;

function writeAll(buf) {
  let off = 0;
  while (off < buf.length) off += fs.writeSync(1, buf, off, buf.length - off);
}

function send(header, payload) {
  const body = Buffer.from(JSON.stringify({ ...header, bytes: payload ? payload.length : 0 }));
  const len = Buffer.alloc(4);
  len.writeUInt32LE(body.length, 0);
  writeAll(len);
  writeAll(body);
  if (payload && payload.length) writeAll(payload);
}

function message(e) {
  return String((e && e.message) || e);
}

function parseArgs(argv) {
  const models = {};
  let threads = 0;
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--threads') {
      threads = Number.parseInt(argv[++i], 10);
      if (!Number.isInteger(threads) || threads < 0) throw new Error('bad --threads');
      continue;
    }
    const eq = a.indexOf('=');
    if (eq <= 0) throw new Error('bad argument: ' + a);
    const name = a.slice(0, eq);
    if (!/^[a-z]+$/.test(name)) throw new Error('bad model name: ' + name);
    models[name] = a.slice(eq + 1);
  }
  return { models, threads };
}

// Collects standard input and hands out whole frames.
class FrameReader {
  constructor() {
    this.chunks = [];
    this.have = 0;
  }
  push(chunk) {
    this.chunks.push(chunk);
    this.have += chunk.length;
  }
  take(n) {
    const out = Buffer.allocUnsafe(n);
    let off = 0;
    while (off < n) {
      const c = this.chunks[0];
      const k = Math.min(c.length, n - off);
      c.copy(out, off, 0, k);
      off += k;
      if (k === c.length) this.chunks.shift();
      else this.chunks[0] = c.subarray(k);
    }
    this.have -= n;
    return out;
  }
  peek(n) {
    const out = this.take(n);
    this.chunks.unshift(out);
    this.have += n;
    return out;
  }
  next() {
    if (this.have < 4) return null;
    const hlen = this.peek(4).readUInt32LE(0);
    if (this.have < 4 + hlen) return null;
    const head = this.peek(4 + hlen);
    const header = JSON.parse(head.subarray(4).toString('utf8'));
    const bytes = Number(header.bytes) || 0;
    if (this.have < 4 + hlen + bytes) return null;
    this.take(4 + hlen);
    return { header, payload: this.take(bytes) };
  }
}

async function main() {
  let ort;
  let sessions = {};
  try {
    const { models, threads } = parseArgs(process.argv.slice(2));
    ort = require('onnxruntime-node');
    const options = { logSeverityLevel: 3 };
    if (threads > 0) {
      options.intraOpNumThreads = threads;
      options.interOpNumThreads = threads;
    }
    for (const [name, path] of Object.entries(models)) {
      try {
        sessions[name] = await ort.InferenceSession.create(path, options);
      } catch (e) {
        throw new Error(path + ': ' + message(e));
      }
    }
  } catch (e) {
    send({ ok: false, error: message(e) });
    process.exit(1);
  }
  send({ ok: true, ready: true });

  async function handle(header, payload) {
    try {
      if (header.op !== 'run') throw new Error('unknown request: ' + header.op);
      const session = sessions[header.model];
      if (!session) throw new Error('unknown model: ' + header.model);
      const dims = header.dims;
      if (!Array.isArray(dims) || dims.length === 0 || !dims.every((d) => Number.isInteger(d) && d > 0))
        throw new Error('bad dims');
      const count = dims.reduce((a, b) => a * b, 1);
      if (count * 4 !== payload.length) throw new Error('payload does not match dims');
      const data = new Float32Array(count);
      Buffer.from(data.buffer).set(payload);
      const result = await session.run({ [session.inputNames[0]]: new ort.Tensor('float32', data, dims) });
      const out = result[session.outputNames[0]];
      if (out.type !== 'float32') throw new Error('model output is not float32');
      send({ ok: true, dims: out.dims }, Buffer.from(out.data.buffer, out.data.byteOffset, out.data.byteLength));
    } catch (e) {
      send({ ok: false, error: message(e) });
    }
  }

  const reader = new FrameReader();
  let chain = Promise.resolve();
  process.stdin.on('data', (chunk) => {
    reader.push(chunk);
    for (;;) {
      let frame;
      try {
        frame = reader.next();
      } catch (e) {
        console.error('broken request: ' + message(e));
        process.exit(2);
      }
      if (!frame) break;
      chain = chain.then(() => handle(frame.header, frame.payload));
    }
  });
  process.stdin.on('end', () => chain.then(() => process.exit(0)));
}

main();
