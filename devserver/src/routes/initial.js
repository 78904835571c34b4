'use strict';
// The first full download, page by page (500 records a page, pages counted from 1), its count,
// and the synchronisation delta cut from the change log.

const { queryInt } = require('../core/body');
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

// Everything of one first-download kind that the asker sees.
function records(world, me, kind) {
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
    res.ok(page(records(world, req.me, kind), n));
  });
}

module.exports = { register, PAGE };
