'use strict';
// The first full download, page by page (500 records a page, pages counted from 1), its count,
// and the synchronisation delta cut from the change log.

const { obj, str, int, queryInt } = require('../core/body');
const { bad } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const { kinds } = require('../core/kinds');
const { notSeenItems } = require('./property');

const PAGE = 500;

// initial/<path> -> kind, from the kinds table (agent, contact, district, hashtag, folvan, shelf,
// property, note, task, property_activity).
function pathKinds() {
  const out = {};
  for (const [kind, def] of Object.entries(kinds)) if (def.initial) out[def.initial] = kind;
  return out;
}

// Everything of one first-download kind that the asker sees, built once per state of the records
// and asker (what the asker sees follows from the records: account, membership, grants).
function records(world, me, kind) {
  const key = `initial:${kind}:${me.accountId}:${me.ownerId}:${me.session.membershipId || ''}`;
  return world.store.cached(key, () => build(world, me, kind));
}

function build(world, me, kind) {
  if (kind === 'agent') {
    // The agency's members as agent links, the removed ones left out.
    return world.store.visibleList('agent', me).filter((m) => !(m.status && m.status.type === 5));
  }
  const list = world.store.visibleList(kind, me);
  return kind === 'property' ? list.map(idRefs) : list;
}

// First-download file records name their contacts, agent, districts and hashtags by id.
function idRefs(f) {
  const id = (v) => (v && typeof v === 'object' ? v._id ?? null : v ?? null);
  const out = { ...f };
  for (const k of ['customer_ref', 'guard', 'agent_ref']) if (k in out) out[k] = id(out[k]);
  for (const k of ['customer_ref', 'guard', 'agent_ref']) if (out[k] === null) delete out[k];
  for (const k of ['district', 'hashtag']) if (Array.isArray(out[k])) out[k] = out[k].map(id).filter((x) => typeof x === 'string');
  return out;
}

function page(list, n) {
  return list.slice((n - 1) * PAGE, n * PAGE);
}

// Failures of single pages set through the test route `initial/page-faults`:
// {kind, page, status, message?, times?}, kind being the path after initial/ ("contact").
function faults(world) {
  if (!world.state.initial) world.state.initial = { faults: [] };
  return world.state.initial.faults;
}

// Answers the page's fault when one is set for it; true when it did.
function failedPage(world, res, kind, n) {
  for (const f of faults(world)) {
    if (f.kind !== kind || f.page !== n) continue;
    if (typeof f.times === 'number' && f.hits >= f.times) continue;
    f.hits += 1;
    res.fail(f.status, f.message);
    return true;
  }
  return false;
}

function register(router, world) {
  const user = requireUser(world);
  const byPath = pathKinds();

  router.get('/initial/count', user, (req, res) => {
    let count = 0;
    for (const kind of Object.values(byPath)) count += records(world, req.me, kind).length;
    count += notSeenItems(world, req.me).length;
    res.ok({ count });
  });

  router.get('/initial/property_seen', user, (req, res) => {
    const n = queryInt(req, 'page', 1);
    if (n < 1) throw bad();
    if (failedPage(world, res, 'property_seen', n)) return;
    res.ok(page(notSeenItems(world, req.me), n));
  });

  router.get('/initial/sync', user, (req, res) => {
    const since = queryInt(req, 'timestamp', 0);
    if (since < 0) throw bad();
    res.ok(world.store.changesSince(req.me, since));
  });

  router.get('/initial/:what', user, (req, res, next) => {
    const kind = byPath[req.params.what];
    if (!kind) return next();
    const n = queryInt(req, 'page', 1);
    if (n < 1) throw bad();
    if (failedPage(world, res, req.params.what, n)) return;
    res.ok(page(records(world, req.me, kind), n));
  });
}

function registerTest(router, world) {
  // One fault or a list: {kind, page, status (400 to 599), message?, times?}.
  router.post('/initial/page-faults', (req, res) => {
    const body = req.body;
    const list = Array.isArray(body) ? body : [obj(req)];
    const added = list.map((f) => {
      if (!f || typeof f !== 'object' || Array.isArray(f)) throw bad();
      const fault = {
        kind: str(f, 'kind', { required: true }),
        page: int(f, 'page', { required: true }),
        status: int(f, 'status') ?? 500,
        message: str(f, 'message'),
        times: int(f, 'times'),
        hits: 0,
      };
      if (fault.page < 1 || fault.status < 400 || fault.status > 599) throw bad();
      return fault;
    });
    faults(world).push(...added);
    res.json({ ok: true, count: faults(world).length });
  });
  router.delete('/initial/page-faults', (req, res) => {
    faults(world).length = 0;
    res.json({ ok: true });
  });
}

module.exports = { register, registerTest, PAGE };
