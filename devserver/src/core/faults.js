'use strict';
// Faults injected per path through /__test/faults: a status with a body, a delay, an answer
// cut after n bytes (headers sent, then the connection is destroyed), an answer dripped out one
// byte at a time, or an answer padded to a given size.
//
// A fault: {path, method?, status?, body?, gzip?, delay?, hold?, holdAnswer?, cutAfter?, drip?,
// padTo?, chunked?, malformed?, times?}. `gzip`: the status's body goes out gzip-compressed, with its length, as a
// server compressing its answers sends it. `malformed` names one of the envelopes in `malformedAnswers` below, written byte for
// byte as it stands (what JSON cannot say through `body`: integers past 64 bits, a Content-Length
// that is not the body's).
// `path` matches the request path whole ("/v1/friend") or without its version prefix ("friend"),
// or, ending in "*", every path that begins with it ("tiles/vt/*");
// `times` bounds how many requests it hits (unbounded when absent). `drip` (ms): the answer's
// headers go out at once, then its body one byte every `drip` ms. `padTo` (bytes): the answer is
// the JSON object `body` (an empty success envelope when absent) with a "pad" text that brings it
// to `padTo` bytes, written in pieces with its length, or without one when `chunked` is true.
// `hold`: the request waits, unanswered, until `release()` lets every held request go on (to the
// rest of the fault, or to its route): for a client that goes away while its answer is on the way.
// `holdAnswer`: the route acts at once (its live notices go out) and its answer waits until
// `release()`: for a client that gets the live notice of a change before the answer to it.

const { Readable } = require('stream');
const zlib = require('zlib');

function versionless(path) {
  return path.replace(/^\/v\d+\//, '').replace(/^\//, '');
}

class Faults {
  constructor() {
    this.list = [];
    this.held = [];
  }

  // Lets every held request go on; answers how many there were.
  release() {
    const held = this.held;
    this.held = [];
    for (const go of held) go();
    return held.length;
  }

  add(f) {
    if (!f || typeof f.path !== 'string') return false;
    if (f.malformed !== undefined && !Object.hasOwn(malformedAnswers, f.malformed)) return false;
    this.list.push({ ...f, hits: 0 });
    return true;
  }

  clear() {
    this.list = [];
    this.release();
  }

  match(req) {
    const bare = versionless(req.path);
    for (const f of this.list) {
      if (f.method && f.method.toUpperCase() !== req.method) continue;
      const p = f.path.replace(/^\//, '');
      if (p.endsWith('*')) {
        // A path ending in "*" reaches every path that begins with what stands before it.
        const head = p.slice(0, -1);
        if (!bare.startsWith(head) && !req.path.replace(/^\//, '').startsWith(head)) continue;
      } else if (f.path !== req.path && p !== bare && p !== req.path.replace(/^\//, '')) continue;
      if (typeof f.times === 'number' && f.hits >= f.times) continue;
      f.hits += 1;
      return f;
    }
    return null;
  }

  middleware() {
    return (req, res, next) => {
      if (req.path.startsWith('/__test/')) return next();
      const f = this.match(req);
      if (!f) return next();
      const go = () => {
        if (f.holdAnswer) holdAnswer(res, this.held);
        if (typeof f.malformed === 'string') return malformed(res, f.malformed);
        if (typeof f.padTo === 'number') return padTo(res, f);
        if (typeof f.drip === 'number' && f.drip > 0) drip(res, f.drip);
        if (typeof f.cutAfter === 'number') cutAfter(res, f.cutAfter);
        if (typeof f.status === 'number') {
          if (f.gzip) return gzipped(res, f);
          if (f.body === undefined) return res.status(f.status).json({ statusCode: f.status, message: 'خطای آزمایشی' });
          if (typeof f.body === 'string') return res.status(f.status).type('text/plain').send(f.body);
          return res.status(f.status).json(f.body);
        }
        next();
      };
      if (f.hold) this.held.push(go);
      else if (typeof f.delay === 'number' && f.delay > 0) setTimeout(go, f.delay);
      else go();
    };
  }
}

// Answers a client must not take for a success. `length` is the Content-Length sent when it is
// not the body's own; the connection is closed after the body either way, as a server that lied
// about it would leave the client with no more bytes.
const okBody = '{"statusCode":200,"data":{"_id":"5e0000000000000000000001"},"timestamp":1700000000000}';
const malformedAnswers = {
  'statusCode-negative': { status: 200, body: '{"statusCode":-200,"data":{},"timestamp":1700000000000}' },
  'http-500-statusCode-200': { status: 500, body: okBody },
  'timestamp-2^64': { status: 200, body: '{"statusCode":200,"data":{},"timestamp":18446744073709551616}' },
  'timestamp-2^64-1': { status: 200, body: '{"statusCode":200,"data":{},"timestamp":18446744073709551615}' },
  'timestamp-negative': { status: 200, body: '{"statusCode":200,"data":{},"timestamp":-1700000000000}' },
  'data-text': { status: 200, body: '{"statusCode":200,"data":"{\\"_id\\":1}","timestamp":1700000000000}' },
  'data-missing': { status: 200, body: '{"statusCode":200,"timestamp":1700000000000}' },
  'length-longer': { status: 200, body: okBody, length: okBody.length + 64 },
  'length-shorter': { status: 200, body: okBody + ' '.repeat(64) + '{"statusCode":200}', length: okBody.length },
  'length-longer-gzip': { status: 200, body: okBody, gzip: true, length: 'more' },
};

// The bytes a malformed answer sends as its body, and the Content-Length it claims.
function malformedBody(m) {
  const body = m.gzip ? zlib.gzipSync(Buffer.from(m.body, 'utf8')) : Buffer.from(m.body, 'utf8');
  const length = m.length === undefined ? body.length : m.length === 'more' ? body.length + 64 : m.length;
  return { body, length };
}

function malformed(res, name) {
  const m = malformedAnswers[name];
  const { body, length } = malformedBody(m);
  const head = `HTTP/1.1 ${m.status} X\r\nContent-Type: application/json\r\n` +
    (m.gzip ? 'Content-Encoding: gzip\r\n' : '') +
    `Content-Length: ${length}\r\nConnection: close\r\n\r\n`;
  const socket = res.socket;
  // Written past express, so nothing corrects the length.
  res.writeHead = () => res;
  socket.end(Buffer.concat([Buffer.from(head, 'latin1'), body]));
}

function gzipped(res, f) {
  const text = f.body === undefined ? JSON.stringify({ statusCode: f.status, message: 'خطای آزمایشی' })
    : typeof f.body === 'string' ? f.body : JSON.stringify(f.body);
  res.status(f.status).type(typeof f.body === 'string' ? 'text/plain' : 'application/json');
  res.set('Content-Encoding', 'gzip').send(zlib.gzipSync(Buffer.from(text, 'utf8')));
}

// Keeps the answer back, headers and all, until the held list is released.
function holdAnswer(res, held) {
  const end = res.end.bind(res);
  res.end = (...args) => {
    held.push(() => end(...args));
    return res;
  };
}

// Lets the first n body bytes through, then destroys the connection.
function cutAfter(res, n) {
  let left = n;
  const write = res.write.bind(res);
  const end = res.end.bind(res);
  const cut = () => {
    // Flush what was written, then drop the socket without finishing the body.
    setImmediate(() => res.socket && res.socket.destroy());
  };
  res.write = (chunk, encoding, cb) => {
    if (left <= 0) return true;
    const buf = Buffer.isBuffer(chunk) ? chunk : Buffer.from(chunk, typeof encoding === 'string' ? encoding : 'utf8');
    if (buf.length < left) {
      left -= buf.length;
      return write(buf, cb);
    }
    write(buf.subarray(0, left));
    left = 0;
    cut();
    return true;
  };
  res.end = (chunk, encoding, cb) => {
    if (chunk && typeof chunk !== 'function') res.write(chunk, encoding);
    if (left > 0) {
      // The body was shorter than n: nothing to cut.
      return end(cb);
    }
    cut();
    return res;
  };
}

// Holds the whole answer back, then sends its headers and one byte every `ms` ms, until the
// client gives up.
function drip(res, ms) {
  const write = res.write.bind(res);
  const end = res.end.bind(res);
  res.end = (chunk, encoding) => {
    const body = !chunk || typeof chunk === 'function' ? Buffer.alloc(0)
      : Buffer.isBuffer(chunk) ? chunk : Buffer.from(chunk, typeof encoding === 'string' ? encoding : 'utf8');
    let sent = 0;
    const step = () => {
      if (!res.socket || res.socket.destroyed) return;
      if (sent >= body.length) return end();
      write(body.subarray(sent, sent + 1));
      sent += 1;
      setTimeout(step, ms);
    };
    res.flushHeaders();
    setTimeout(step, ms);
    return res;
  };
}

// A JSON object of `f.padTo` bytes (at least the object without its pad), written in pieces as
// the client takes them.
function padTo(res, f) {
  const base = f.body && typeof f.body === 'object' && !Array.isArray(f.body) ? f.body : { statusCode: 200, data: {} };
  const open = JSON.stringify({ ...base, pad: '' }).slice(0, -2);  // ends inside the pad's quotes
  const close = '"}';
  let left = Math.max(0, f.padTo - Buffer.byteLength(open) - close.length);
  res.status(typeof f.status === 'number' ? f.status : 200);
  res.setHeader('Content-Type', 'application/json');
  if (!f.chunked) res.setHeader('Content-Length', Buffer.byteLength(open) + left + close.length);
  const piece = Buffer.alloc(64 * 1024, 'x');
  function* pieces() {
    yield Buffer.from(open);
    for (; left > 0; left -= piece.length) yield piece.subarray(0, Math.min(left, piece.length));
    yield Buffer.from(close);
  }
  const stream = Readable.from(pieces(), { objectMode: false });
  res.on('close', () => stream.destroy());
  stream.pipe(res);
}

module.exports = { Faults, versionless, malformedAnswers, malformedBody };
