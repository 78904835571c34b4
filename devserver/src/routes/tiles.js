'use strict';
// The raster tile service: <endpoint>tiles/vt/lyrs=m&hl=fa&x=5&&y=3&z=3&s=Ga&scale=2, the
// parameters in the path the way the program builds it. Each tile is a PNG drawn here (node's
// zlib, no picture package): a land colour, blocks tinted as parks or water, and a grid of roads,
// all placed in world pixel coordinates of the tile's zoom so that neighbouring tiles join. "m"
// (the street map) and "s" (satellite) have palettes of their own; scale 2 tiles are 512 pixels
// square, others 256. A malformed path, another layer or a tile outside its zoom: 404. Tiles
// carry a cache lifetime, so the program's disk cache keeps them. Every tile asked for is
// remembered for /__test/tiles/asked; the faults route reaches them with the path "tiles/vt/*".

const zlib = require('zlib');

const MAX_ZOOM = 22;
const KEPT = 256; // drawn tiles kept in memory, shared by the worlds (a tile is the same in each)
const ASKED = 10000; // the newest asked tiles remembered
const kept = new Map();

const PALETTES = {
  m: {
    land: [0xf2, 0xef, 0xe9], park: [0xc8, 0xe6, 0xc0], water: [0xaa, 0xd3, 0xdf],
    road: [0xff, 0xff, 0xff], edge: [0xd9, 0xd2, 0xc5], major: [0xfc, 0xd6, 0xa4],
  },
  s: {
    land: [0x5b, 0x62, 0x4a], park: [0x3f, 0x55, 0x32], water: [0x2c, 0x41, 0x55],
    road: [0xa8, 0xa3, 0x96], edge: [0x4a, 0x4c, 0x40], major: [0xc9, 0xbf, 0xa8],
  },
};

function state(world) {
  if (!world.state.tiles) world.state.tiles = { asked: [] };
  return world.state.tiles;
}

// "lyrs=m&hl=fa&x=5&&y=3&z=3&s=Ga&scale=2" -> {lyrs, x, y, z, scale}, or null when malformed.
function parse(rest) {
  const fields = {};
  for (const part of rest.split('&')) {
    if (!part) continue;
    const eq = part.indexOf('=');
    if (eq <= 0) return null;
    fields[part.slice(0, eq)] = part.slice(eq + 1);
  }
  const whole = (v) => (typeof v === 'string' && /^\d{1,9}$/.test(v) ? Number(v) : null);
  const x = whole(fields.x);
  const y = whole(fields.y);
  const z = whole(fields.z);
  const scale = fields.scale === undefined ? 1 : whole(fields.scale);
  if (!PALETTES[fields.lyrs] || x === null || y === null || z === null || z > MAX_ZOOM) return null;
  if (scale !== 1 && scale !== 2) return null;
  const n = 2 ** z;
  if (x >= n || y >= n) return null;
  return { lyrs: fields.lyrs, x, y, z, scale };
}

// A small integer hash of a block, the same for every tile that shows the block.
function blockHash(bx, by, z) {
  let h = (bx * 374761393 + by * 668265263 + z * 2147483647) >>> 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177) >>> 0;
  return (h ^ (h >>> 16)) >>> 0;
}

// Road spacing in world pixels of the zoom: a street every 64, a main road every 512.
const STREET = 64;
const MAIN = 512;

function draw({ lyrs, x, y, z, scale }) {
  const size = 256 * scale;
  const p = PALETTES[lyrs];
  const rowBytes = size * 3 + 1;
  const raw = Buffer.alloc(rowBytes * size);
  for (let row = 0; row < size; row++) {
    const wy = y * 256 + row / scale; // world pixel of the zoom
    const o = row * rowBytes;
    raw[o] = 0; // filter: none
    const offY = ((wy % STREET) + STREET) % STREET;
    const offMainY = ((wy % MAIN) + MAIN) % MAIN;
    const by = Math.floor(wy / STREET);
    for (let col = 0; col < size; col++) {
      const wx = x * 256 + col / scale;
      const offX = wx % STREET;
      const offMainX = wx % MAIN;
      let c;
      if (offMainX < 5 || offMainY < 5) c = p.major;
      else if (offMainX < 6 || offMainY < 6) c = p.edge;
      else if (offX < 3 || offY < 3) c = p.road;
      else if (offX < 4 || offY < 4) c = p.edge;
      else {
        const h = blockHash(Math.floor(wx / STREET), by, z) % 20;
        c = h === 0 ? p.water : h < 3 ? p.park : p.land;
      }
      const i = o + 1 + col * 3;
      raw[i] = c[0];
      raw[i + 1] = c[1];
      raw[i + 2] = c[2];
    }
  }
  return png(size, size, raw);
}

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (let i = 0; i < buf.length; i++) c = CRC_TABLE[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

// An 8-bit RGB PNG of rows that already carry their filter byte.
function png(width, height, raw) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // colour type: RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level: 6 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function registerRoot(router, world) {
  router.get(/^\/tiles\/vt\/(.*)$/, (req, res) => {
    const rest = req.params[0] || '';
    const tile = parse(rest);
    if (!tile) return res.status(404).type('text/plain').send('no such tile');
    const s = state(world);
    s.asked.push({ ...tile, path: rest });
    if (s.asked.length > ASKED) s.asked.splice(0, s.asked.length - ASKED);
    const key = `${tile.lyrs}/${tile.z}/${tile.x}/${tile.y}@${tile.scale}`;
    let bytes = kept.get(key);
    if (!bytes) {
      bytes = draw(tile);
      kept.set(key, bytes);
      if (kept.size > KEPT) kept.delete(kept.keys().next().value);
    }
    res.set('Cache-Control', 'public, max-age=86400');
    res.status(200).type('image/png').send(bytes);
  });
}

// GET /__test/tiles/asked: the tiles asked for, oldest first ({lyrs, x, y, z, scale, path});
// DELETE empties the list.
function registerTest(router, world) {
  router.get('/tiles/asked', (req, res) => res.json(state(world).asked));
  router.delete('/tiles/asked', (req, res) => {
    state(world).asked = [];
    res.json({});
  });
}

module.exports = { registerRoot, registerTest, parse, draw, chunk };
