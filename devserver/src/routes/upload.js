'use strict';
// Multipart uploads to object storage, as the real server hands them out: POST upload/start
// opens an upload and answers one presigned URL per 5 MiB part; the client PUTs each part's bytes
// straight to its URL (outside /vN, no bearer token) and gets the part's ETag, the quoted MD5 of
// its bytes; POST upload/finish lists {ETag, PartNumber} of every part, and the double joins the
// parts into one object served at <endpoint>files/<fileKey>, answering its address as
// "data"."location".
//
// Part URLs: <endpoint>storage/part/<n>?uploadId=<fileId>&signature=<hmac>, n counted from 1.
// The signature is an HMAC of the upload and the part number under a per-world secret: an altered
// one is a 403, an unknown or finished upload a 404. Faults reach parts through the core's
// faults by the path "storage/part/<n>" (e.g. {status: 200, body: ""} answers without an ETag).
//
// Finish is as strict as the storage: every part listed once in order, each ETag matching the
// stored part's MD5, every part but the last a whole 5 MiB, the sizes adding up to the size the
// start announced; otherwise a 400 envelope. Unfinished uploads are kept (no abort route).
//
// Test route: GET /__test/uploads (all, oldest first) and /__test/uploads/<fileId>: the start
// request's fields, "status" ("open"/"finished"), "location", "received" (the stored parts:
// partNumber, bytes, etag), "attempts" (every PUT to a part URL of the upload, in arrival order:
// partNumber, startedAt when its headers arrived, endedAt when its answer ended or it was cut,
// status, aborted), "maxInFlight" (most of its PUTs open at once) and "refused" (signature
// refusals).

const crypto = require('crypto');
const { obj, str, int, list, object } = require('../core/body');
const { bad, notFound } = require('../core/envelope');
const { requireUser } = require('../core/sessions');

const PART_SIZE = 5 * 1024 * 1024;
const MAX_PARTS = 10000;
const PART_PATH = /^\/storage\/part\/(\d+)(?:\?|$)/;

const EXTENSIONS = {
  'image/jpeg': '.jpg', 'image/png': '.png', 'image/webp': '.webp', 'image/gif': '.gif', 'image/bmp': '.bmp',
  'image/heic': '.heic', 'image/heif': '.heif', 'application/pdf': '.pdf',
  'audio/mpeg': '.mp3', 'audio/mp4': '.m4a', 'video/mp4': '.mp4', 'text/plain': '.txt',
};

function state(world) {
  if (!world.state.upload) {
    world.state.upload = { secret: crypto.randomBytes(32), uploads: new Map() };
  }
  return world.state.upload;
}

function sign(world, uploadId, partNumber) {
  return crypto.createHmac('sha256', state(world).secret).update(`${uploadId}:${partNumber}`).digest('hex');
}

function signatureOk(world, uploadId, partNumber, signature) {
  if (typeof uploadId !== 'string' || typeof signature !== 'string' || !/^[0-9a-f]{64}$/.test(signature)) return false;
  return crypto.timingSafeEqual(Buffer.from(sign(world, uploadId, partNumber), 'hex'), Buffer.from(signature, 'hex'));
}

// The stored object keeps the kind of what was sent: the name's extension when a name came,
// else the one of its type (a picture, a voice or a film of a plain type: its subtype).
function extensionOf(mime, metadata) {
  const m = metadata && /\.([A-Za-z0-9]{1,8})$/.exec(metadata.name);
  if (m) return '.' + m[1].toLowerCase();
  if (mime && EXTENSIONS[mime]) return EXTENSIONS[mime];
  const plain = mime && /^(?:image|audio|video)\/([a-z0-9]{1,8})$/.exec(mime);
  return plain ? '.' + plain[1] : '';
}

function describe(u) {
  return {
    id: u.id, fileKey: u.fileKey, owner: u.owner, account: u.account,
    type: u.type, mime: u.mime, parts: u.parts, size: u.size, metadata: u.metadata,
    status: u.status, createdAt: u.createdAt, finishedAt: u.finishedAt, location: u.location,
    received: [...u.received.entries()].sort((a, b) => a[0] - b[0])
      .map(([partNumber, p]) => ({ partNumber, bytes: p.bytes.length, etag: p.md5 })),
    attempts: u.attempts, maxInFlight: u.maxInFlight, refused: u.refused,
  };
}

// The route handlers only run once a body has been read whole, so the times a part request
// opened and ended, and whether it was cut, are taken from the server's own request event.
const watched = new WeakSet();

function watch(world) {
  const server = world.server;
  if (!server || watched.has(server)) return;
  watched.add(server);
  server.prependListener('request', (req, res) => {
    const m = PART_PATH.exec(req.url || '');
    if (!m || req.method !== 'PUT') return;
    let uploadId;
    try {
      uploadId = new URL(req.url, 'http://x').searchParams.get('uploadId');
    } catch {
      return;
    }
    const u = state(world).uploads.get(uploadId);
    if (!u) return;
    const attempt = {
      partNumber: Number(m[1]), startedAt: world.clock.now(), endedAt: null, status: null, aborted: false,
    };
    u.attempts.push(attempt);
    u.inFlight += 1;
    u.maxInFlight = Math.max(u.maxInFlight, u.inFlight);
    res.once('close', () => {
      u.inFlight -= 1;
      attempt.endedAt = world.clock.now();
      // A body cut short is answered by the body reader on a dead socket: still a cut request.
      attempt.aborted = !req.complete || !res.writableFinished;
      attempt.status = attempt.aborted ? null : res.statusCode;
    });
  });
}

function readBody(req) {
  if (Buffer.isBuffer(req.body)) return Promise.resolve(req.body);
  if (!req.readable) return Promise.resolve(null);
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function register(router, world) {
  const user = requireUser(world);

  router.post('/upload/start', user, (req, res) => {
    watch(world);
    const body = obj(req);
    const type = int(body, 'type', { required: true });
    const mime = body.mime === null ? null : str(body, 'mime') ?? null;
    const parts = int(body, 'parts', { required: true });
    const size = int(body, 'size', { required: true });
    const metadata = object(body, 'metadata') ?? null;
    if (metadata !== null) str(metadata, 'name', { required: true, allowEmpty: false });
    if (size < 0 || parts < 0 || parts > MAX_PARTS || parts !== Math.ceil(size / PART_SIZE)) throw bad();

    const id = world.ids.next();
    const u = {
      id,
      fileKey: `uploads/${req.me.ownerId}/${id}${extensionOf(mime, metadata)}`,
      owner: req.me.ownerId,
      account: req.me.accountId,
      type, mime, parts, size, metadata,
      status: 'open',
      createdAt: world.clock.now(),
      finishedAt: null,
      location: null,
      received: new Map(),
      attempts: [],
      inFlight: 0,
      maxInFlight: 0,
      refused: 0,
    };
    state(world).uploads.set(id, u);
    const urls = [];
    for (let n = 1; n <= parts; n += 1) {
      urls.push({ signedUrl: `${world.base}storage/part/${n}?uploadId=${id}&signature=${sign(world, id, n)}` });
    }
    res.ok({ fileId: id, fileKey: u.fileKey, parts: urls });
  });

  router.post('/upload/finish', user, (req, res) => {
    const body = obj(req);
    const fileKey = str(body, 'fileKey', { required: true });
    const fileId = str(body, 'fileId', { required: true });
    const listed = list(body, 'parts', { required: true, of: 'object' });
    const u = state(world).uploads.get(fileId);
    if (!u || u.owner !== req.me.ownerId || u.fileKey !== fileKey || u.status !== 'open') throw notFound();
    if (listed.length !== u.parts) throw bad();
    const pieces = listed.map((entry, i) => {
      const etag = str(entry, 'ETag', { required: true });
      if (int(entry, 'PartNumber', { required: true }) !== i + 1) throw bad();
      const stored = u.received.get(i + 1);
      if (!stored || stored.md5 !== etag.replace(/"/g, '').toLowerCase()) throw bad();
      if (i + 1 < listed.length && stored.bytes.length !== PART_SIZE) throw bad();
      return stored.bytes;
    });
    const bytes = Buffer.concat(pieces);
    if (bytes.length !== u.size) throw bad();

    world.files.put(u.fileKey, bytes, u.mime || undefined);
    u.status = 'finished';
    u.finishedAt = world.clock.now();
    u.location = `${world.base}files/${u.fileKey}`;
    res.ok({ location: u.location });
  });
}

// Storage answers are plain text, not the REST envelope.
function registerRoot(router, world) {
  router.put('/storage/part/:n', async (req, res) => {
    const n = /^\d+$/.test(req.params.n) ? Number(req.params.n) : 0;
    const uploadId = typeof req.query.uploadId === 'string' ? req.query.uploadId : undefined;
    const u = uploadId === undefined ? undefined : state(world).uploads.get(uploadId);
    if (n < 1 || n > MAX_PARTS || !signatureOk(world, uploadId, n, req.query.signature)) {
      if (u) u.refused += 1;
      return res.status(403).type('text/plain').send('SignatureDoesNotMatch');
    }
    if (!u || u.status !== 'open') return res.status(404).type('text/plain').send('NoSuchUpload');
    if (n > u.parts) return res.status(400).type('text/plain').send('InvalidPartNumber');
    const bytes = await readBody(req);
    if (!bytes) return res.status(400).type('text/plain').send('IncompleteBody');
    const md5 = crypto.createHash('md5').update(bytes).digest('hex');
    u.received.set(n, { bytes, md5 });
    res.status(200).set('ETag', `"${md5}"`).end();
  });
}

function registerTest(router, world) {
  router.get('/uploads', (req, res) => res.json([...state(world).uploads.values()].map(describe)));
  router.get('/uploads/:id', (req, res) => {
    const u = state(world).uploads.get(req.params.id);
    if (!u) throw notFound();
    res.json(describe(u));
  });
}

module.exports = { register, registerRoot, registerTest, PART_SIZE };
