'use strict';
// Stand-in downloads for the media tests: bytes of a chosen size served under files/<name>, and
// the same bytes from a host that ignores Range (always a whole 200 answer).

function blob(size, seed) {
  const bytes = Buffer.alloc(size);
  let x = (seed >>> 0) || 1;
  for (let i = 0; i < size; i += 1) {
    // xorshift: cheap, repeatable, and no two MiB alike.
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

function registerTest(router, world) {
  // {name, size, seed?}: answers {name, size}.
  router.post('/media/blobs', (req, res) => {
    const body = req.body && typeof req.body === 'object' ? req.body : {};
    const { name, size } = body;
    if (typeof name !== 'string' || name === '' || !Number.isInteger(size) || size < 0 || size > 64 * 1048576) {
      return res.status(400).json({ ok: false });
    }
    world.files.put(name, blob(size, Number.isInteger(body.seed) ? body.seed : 7), 'application/octet-stream');
    res.json({ name, size });
  });
}

function registerRoot(router, world) {
  // GET/HEAD /whole/<name>: the file with its length, a Range header ignored.
  router.get('/whole/*', (req, res) => {
    const f = world.files.resolve(decodeURIComponent(req.path.replace(/^\/whole\//, '')));
    if (!f) return res.status(404).end();
    res.status(200);
    res.setHeader('Content-Type', f.type);
    res.setHeader('Content-Length', f.bytes.length);
    if (req.method === 'HEAD') return res.end();
    res.end(f.bytes);
  });
}

module.exports = { registerTest, registerRoot };
