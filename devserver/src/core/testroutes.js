'use strict';
// The per-world /__test/ routes: what tests use to look into a world and to bend it.
// Answers are plain JSON (no envelope) unless said otherwise.

const zlib = require('zlib');
const { obj } = require('./body');
const accounts = require('./accounts');
const { bad, notFound } = require('./envelope');

function register(router, world) {
  router.get('/info', (req, res) => res.json(world.describe()));

  // ?since=<ms>&path=<path>
  router.get('/requests', (req, res) => {
    const since = Number(req.query.since || 0) || 0;
    res.json(world.requests.since(since, typeof req.query.path === 'string' ? req.query.path : undefined));
  });
  router.delete('/requests', (req, res) => {
    world.requests.clear();
    res.json({ ok: true });
  });

  router.post('/reset', (req, res) => {
    world.reset();
    res.json({ ok: true });
  });

  // {event, type, data, owner?} -> gzip JSON {"content":{type,data},"timestamp"} to the agency's
  // joined sockets. {event, raw: <base64>} sends those bytes unchanged; {event, value} any value.
  router.post('/notify', (req, res) => {
    const b = obj(req);
    if (typeof b.event !== 'string' || !b.event) throw bad();
    const owner = typeof b.owner === 'string' ? b.owner : firstOwner(world);
    let sent;
    if (typeof b.raw === 'string') sent = world.live.emitRaw(owner, b.event, Buffer.from(b.raw, 'base64'));
    else if (b.value !== undefined) sent = world.live.emitRaw(owner, b.event, b.value);
    else {
      const payload = { content: { type: b.type, data: b.data }, timestamp: typeof b.timestamp === 'number' ? b.timestamp : world.clock.now() };
      sent = world.live.emitRaw(owner, b.event, zlib.gzipSync(Buffer.from(JSON.stringify(payload), 'utf8')));
    }
    res.json({ sent });
  });

  router.post('/expire-tokens', (req, res) => {
    world.sessions.expireAll();
    res.json({ ok: true });
  });

  router.post('/revoke-refresh', (req, res) => {
    world.sessions.revokeRefresh();
    res.json({ ok: true });
  });

  router.get('/faults', (req, res) => res.json(world.faults.list));
  router.get('/faults/held', (req, res) => res.json({ held: world.faults.held.length }));
  router.post('/faults/release', (req, res) => res.json({ released: world.faults.release() }));
  // One fault object or a list of them.
  router.post('/faults', (req, res) => {
    const list = Array.isArray(req.body) ? req.body : [obj(req)];
    for (const f of list) if (!world.faults.add(f)) throw bad();
    res.json({ ok: true, count: world.faults.list.length });
  });
  router.delete('/faults', (req, res) => {
    world.faults.clear();
    res.json({ ok: true });
  });

  router.get('/sockets', (req, res) => res.json(world.live.sockets().map((s) => world.live.describe(s))));
  for (const action of ['disconnect', 'drop', 'mute', 'hold', 'release']) {
    // :id is a Socket.IO id, an Engine.IO sid, or "*" for all.
    router.post(`/sockets/:id/${action}`, (req, res) => {
      const found = world.live.find(req.params.id);
      if (!found.length) throw notFound();
      for (const s of found) world.live[action](s);
      res.json({ ok: true, count: found.length });
    });
  }

  // {frames: [text | {binary: <base64>}]}: raw WebSocket frames to the socket(s), in order.
  router.post('/sockets/:id/frames', (req, res) => {
    const list = obj(req).frames;
    if (!Array.isArray(list)) throw bad();
    const frames = list.map((f) => {
      if (typeof f === 'string') return f;
      if (f && typeof f === 'object' && typeof f.binary === 'string') return Buffer.from(f.binary, 'base64');
      throw bad();
    });
    const found = world.live.find(req.params.id);
    if (!found.length) throw notFound();
    for (const s of found) if (!world.live.sendFrames(s, frames)) throw bad('no open transport');
    res.json({ ok: true, count: found.length });
  });

  // {count}: the next count Socket.IO handshakes are refused.
  router.post('/refuse-connections', (req, res) => {
    const n = obj(req).count ?? obj(req).n;
    if (typeof n !== 'number' || n < 0) throw bad();
    world.live.refuse = Math.floor(n);
    res.json({ ok: true });
  });

  // The SMS codes sent, newest last; ?mobile= for one number.
  router.get('/sms', (req, res) => {
    const m = req.query.mobile;
    res.json(world.sms.filter((s) => !m || s.mobile === m));
  });

  // {account_id}: that account's e-mail becomes verified (email_verified 2) and its "edit" account
  // notification goes out, as when the link in the verification e-mail is opened.
  router.post('/verify-email', (req, res) => {
    const id = obj(req).account_id;
    if (typeof id !== 'string' || !id) throw bad();
    const acc = accounts.accountOf(world, id);
    if (!acc) throw notFound();
    acc.email_verified = 2;
    world.store.save('account', null, acc);
    require('../routes/account').notifyAccount(world, acc._id, 'edit', acc);
    res.json({ ok: true });
  });

  // Signs a seeded user in without a code: {user_id, agent_id?, device?} or {mobile} (the
  // number's own account). Answers the login route's envelope.
  router.post('/login', (req, res) => {
    const b = obj(req);
    let userId = b.user_id;
    if (!userId && typeof b.mobile === 'string') {
      const acc = accounts.accountByMobile(world, b.mobile);
      if (!acc) throw notFound();
      userId = acc._id;
    }
    if (typeof userId !== 'string') throw bad();
    const device = b.device && typeof b.device === 'object' ? b.device : undefined;
    const identity = accounts.resolveIdentity(world, {
      user_id: userId, agent_id: typeof b.agent_id === 'string' ? b.agent_id : undefined,
      platform: device ? device.platform : undefined,
    });
    const session = accounts.openSession(world, identity, device);
    res.ok(accounts.loginData(world, session));
  });

  // The fixture's sign-in roles (role, mobile, user_id, agent_id).
  router.get('/logins', (req, res) => res.json(world.fixture.logins));
}

function firstOwner(world) {
  const first = world.fixture.logins[0];
  return first ? first.user_id : null;
}

module.exports = { register };
