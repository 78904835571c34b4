'use strict';
// Hostile answers for the download tests (pictures, voice, map tiles): what a broken or hostile
// host may send to an address the program fetches. Each route takes any rest of the path, so a
// tile server or a picture address can point at it ("__test/hostile/svg/vt/lyrs=m&...").
// Every answer stops when the client goes away; what each one wrote (HEAD requests aside) is kept
// for /__test/hostile/sent, so a test can tell that the client stopped reading.

const zlib = require('zlib');
const { draw, chunk } = require('./tiles');

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
// An endless answer still ends by itself past this, should no client ever stop reading.
const ENDLESS_LIMIT = 8 * 1024 * 1048576;

let hugePng = null;
// A 30000 x 30000 PNG of one-bit grey: small on the wire, 900 million pixels to decode. Made
// once, off the event loop (the deflate takes a second or two).
function huge() {
  if (hugePng) return hugePng;
  const side = 30000;
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(side, 0);
  ihdr.writeUInt32BE(side, 4);
  ihdr[8] = 1; // bit depth
  ihdr[9] = 0; // grey
  const rowBytes = 1 + Math.ceil(side / 8);
  const raw = Buffer.alloc(rowBytes * side); // every row filter 0, every pixel black
  hugePng = new Promise((resolve, reject) => {
    zlib.deflate(raw, { level: 9 }, (error, idat) => {
      if (error) return reject(error);
      resolve(Buffer.concat([SIGNATURE, chunk('IHDR', ihdr), chunk('IDAT', idat), chunk('IEND', Buffer.alloc(0))]));
    });
  });
  return hugePng;
}

// A picture that refers to a local file, the way a hostile SVG would make a reader open it.
const SVG = Buffer.from('<?xml version="1.0"?>\n'
  + '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="256" height="256">'
  + '<image xlink:href="file:///etc/hostname" width="256" height="256"/>'
  + '<rect x="0" y="0" width="256" height="256" fill="#c00"/></svg>\n');

const HTML = Buffer.from('<!doctype html><html><head><title>Sign in</title></head><body>'
  + '<p>This network needs you to sign in.</p></body></html>\n');

function state(world) {
  if (!world.state.hostile) world.state.hostile = { sent: [] };
  return world.state.hostile;
}

function registerTest(router, world) {
  const record = (req, res, count) => {
    const entry = { path: req.path, bytes: 0, closed: false };
    state(world).sent.push(entry);
    res.on('close', () => { entry.closed = true; });
    return (n) => { entry.bytes += n; if (count) count(entry.bytes); };
  };

  // ?type=<content type> (image/png): no length, bytes as fast as the client takes them. A piece
  // is counted once the socket has taken it, and the next is written only when the socket drains:
  // what the count says is what went to the client, however slow that client is.
  router.get(/^\/hostile\/endless(\/.*)?$/, (req, res) => {
    res.status(200).type(typeof req.query.type === 'string' ? req.query.type : 'image/png');
    if (req.method === 'HEAD') return res.end();
    const sent = record(req, res);
    const piece = Buffer.alloc(64 * 1024, 0x42);
    SIGNATURE.copy(piece);
    let total = 0;
    const pump = () => {
      while (!res.destroyed && total < ENDLESS_LIMIT) {
        total += piece.length;
        const more = res.write(piece, (error) => { if (!error) sent(piece.length); });
        if (!more) return res.once('drain', pump);
      }
      if (!res.destroyed) res.end();
      return undefined;
    };
    pump();
  });

  // ?ms=<ms> (100): a good tile-sized PNG, one byte every ms, with its length announced.
  router.get(/^\/hostile\/drip(\/.*)?$/, (req, res) => {
    const ms = Math.max(1, Number(req.query.ms) || 100);
    const body = draw({ lyrs: 'm', x: 0, y: 0, z: 0, scale: 1 });
    res.status(200).type('image/png').set('Content-Length', String(body.length));
    if (req.method === 'HEAD') return res.end();
    const sent = record(req, res);
    res.flushHeaders();
    let at = 0;
    const step = () => {
      if (res.destroyed || at >= body.length) return res.destroyed ? undefined : res.end();
      res.write(body.subarray(at, at + 1));
      at += 1;
      sent(1);
      setTimeout(step, ms);
    };
    setTimeout(step, ms);
  });

  // A page of text where a picture was asked for, labelled as one.
  router.get(/^\/hostile\/wrong-type(\/.*)?$/, (req, res) => {
    record(req, res)(HTML.length);
    res.status(200).type('image/png').send(HTML);
  });

  router.get(/^\/hostile\/svg(\/.*)?$/, (req, res) => {
    record(req, res)(SVG.length);
    res.status(200).type('image/svg+xml').send(SVG);
  });

  router.get(/^\/hostile\/huge-png(\/.*)?$/, async (req, res) => {
    const bytes = await huge();
    record(req, res)(bytes.length);
    res.status(200).type('image/png').send(bytes);
  });

  // What each hostile answer wrote: {path, bytes, closed}, oldest first.
  router.get('/hostile/sent', (req, res) => res.json(state(world).sent));
}

module.exports = { registerTest, huge, SVG };
