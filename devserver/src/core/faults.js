'use strict';
// Faults injected per path through /__test/faults: a status with a body, a delay, or an answer
// cut after n bytes (headers sent, then the connection is destroyed).
//
// A fault: {path, method?, status?, body?, delay?, cutAfter?, times?}. `path` matches the request
// path whole ("/v1/friend") or without its version prefix ("friend"); `times` bounds how many
// requests it hits (unbounded when absent).

function versionless(path) {
  return path.replace(/^\/v\d+\//, '').replace(/^\//, '');
}

class Faults {
  constructor() {
    this.list = [];
  }

  add(f) {
    if (!f || typeof f.path !== 'string') return false;
    this.list.push({ ...f, hits: 0 });
    return true;
  }

  clear() {
    this.list = [];
  }

  match(req) {
    const bare = versionless(req.path);
    for (const f of this.list) {
      if (f.method && f.method.toUpperCase() !== req.method) continue;
      const p = f.path.replace(/^\//, '');
      if (f.path !== req.path && p !== bare && p !== req.path.replace(/^\//, '')) continue;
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
        if (typeof f.cutAfter === 'number') cutAfter(res, f.cutAfter);
        if (typeof f.status === 'number') {
          if (f.body === undefined) return res.status(f.status).json({ statusCode: f.status, message: 'خطای آزمایشی' });
          if (typeof f.body === 'string') return res.status(f.status).type('text/plain').send(f.body);
          return res.status(f.status).json(f.body);
        }
        next();
      };
      if (typeof f.delay === 'number' && f.delay > 0) setTimeout(go, f.delay);
      else go();
    };
  }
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

module.exports = { Faults, versionless };
