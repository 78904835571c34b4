'use strict';
// Files the world serves: the archives built at start, stand-in media, and objects stored by
// uploads. GET /files/<name> answers with Content-Length and honours Range (206, or 416 when
// unsatisfiable); GET /stream/<name> sends the same bytes chunked, without a length.
//
// Names are resolved in the world's own table first (archives, uploads), then under
// devserver/fixtures/media; a name that leaves that folder is a 404.

const fs = require('fs');
const path = require('path');
const { sendFail } = require('./envelope');

const MEDIA_DIR = path.resolve(__dirname, '..', '..', 'fixtures', 'media');

const TYPES = {
  '.zip': 'application/zip', '.json': 'application/json', '.png': 'image/png', '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg', '.webp': 'image/webp', '.svg': 'image/svg+xml', '.mp3': 'audio/mpeg',
  '.m4a': 'audio/mp4', '.mp4': 'video/mp4', '.pdf': 'application/pdf', '.txt': 'text/plain',
};

class Files {
  constructor() {
    this.table = new Map(); // name -> {bytes, type}
    this.lazy = new Map(); // name -> () => bytes, built on first use
  }

  putLazy(name, produce) {
    this.lazy.set(name, produce);
  }

  put(name, bytes, type) {
    this.table.set(name, { bytes, type: type || TYPES[path.extname(name).toLowerCase()] || 'application/octet-stream' });
  }

  // {bytes, type} or null.
  resolve(name) {
    const own = this.table.get(name);
    if (own) return own;
    const produce = this.lazy.get(name);
    if (produce) {
      this.lazy.delete(name);
      this.put(name, produce());
      return this.table.get(name);
    }
    const full = path.resolve(MEDIA_DIR, name);
    if (!full.startsWith(MEDIA_DIR + path.sep)) return null;
    try {
      if (!fs.statSync(full).isFile()) return null;
      return { bytes: fs.readFileSync(full), type: TYPES[path.extname(full).toLowerCase()] || 'application/octet-stream' };
    } catch {
      return null;
    }
  }

  handler({ withLength }) {
    return (req, res) => {
      let name;
      try {
        name = decodeURIComponent(req.path.replace(/^\/(files|stream)\//, ''));
      } catch {
        return sendFail(res, 400);
      }
      const f = name && this.resolve(name);
      if (!f) return sendFail(res, 404);
      const size = f.bytes.length;
      let start = 0;
      let end = size - 1;
      let status = 200;
      const range = req.headers.range;
      if (typeof range === 'string' && range.trim() !== '') {
        const m = /^bytes=(\d*)-(\d*)$/.exec(range.trim());
        if (!m || (m[1] === '' && m[2] === '')) return this.unsatisfiable(res, size);
        if (m[1] === '') {
          start = Math.max(0, size - Number(m[2]));
        } else {
          start = Number(m[1]);
          if (m[2] !== '') end = Math.min(end, Number(m[2]));
        }
        if (start >= size || start > end) return this.unsatisfiable(res, size);
        status = 206;
        res.setHeader('Content-Range', `bytes ${start}-${end}/${size}`);
      }
      res.status(status);
      res.setHeader('Content-Type', f.type);
      res.setHeader('Accept-Ranges', 'bytes');
      const body = f.bytes.subarray(start, end + 1);
      if (req.method === 'HEAD') {
        if (withLength) res.setHeader('Content-Length', body.length);
        return res.end();
      }
      if (withLength) {
        res.setHeader('Content-Length', body.length);
        res.end(body);
      } else {
        // Chunked: no length announced; written in pieces.
        const piece = 16 * 1024;
        for (let i = 0; i < body.length; i += piece) res.write(body.subarray(i, i + piece));
        res.end();
      }
    };
  }

  unsatisfiable(res, size) {
    res.setHeader('Content-Range', `bytes */${size}`);
    return sendFail(res, 416, 'بازه درخواستی معتبر نیست.');
  }
}

module.exports = { Files, MEDIA_DIR };
