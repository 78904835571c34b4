'use strict';
// The world's request log: every request the world served (the /__test/ routes excepted), with
// its time, method, path, query, headers and body, in arrival order. Kept in memory for tests
// only; nothing of it is printed.

class RequestLog {
  constructor(world) {
    this.world = world;
    this.entries = [];
  }

  // Runs after the body parsers, so the body is recorded as parsed.
  middleware() {
    return (req, res, next) => {
      if (req.path.startsWith('/__test/')) return next();
      let body = req.body;
      if (Buffer.isBuffer(body)) body = { bytes: body.length };
      else if (body && typeof body === 'object' && Object.keys(body).length === 0 && !req.headers['content-type']) body = null;
      this.entries.push({
        // The wall clock, finer than a millisecond: a test marks its "since" with its own clock,
        // and the world's record clock runs ahead of it after a burst of writes.
        time: performance.timeOrigin + performance.now(),
        method: req.method,
        path: req.path,
        query: req.query,
        headers: req.headers,
        body,
      });
      next();
    };
  }

  // Entries after a time, optionally of one path (with or without the version prefix).
  since(time = 0, path) {
    return this.entries.filter((e) => e.time > time
      && (!path || e.path === path || e.path.replace(/^\/v\d+\//, '') === path.replace(/^\//, '')));
  }

  clear() {
    this.entries = [];
  }
}

module.exports = { RequestLog };
