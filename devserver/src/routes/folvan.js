'use strict';
// Binders: create (optionally on a shelf), rename and recolour, remove, change who may see them,
// and the binders standing on a shelf. Members see only the binders granted to them.

const { obj, str, int, list } = require('../core/body');
const { bad, notFound } = require('../core/envelope');
const { requireUser, requireManager } = require('../core/sessions');
const fixtures = require('../core/fixtures');
const { agencyAccounts } = require('../core/accounts');

function checkAgents(world, me, ids) {
  const people = agencyAccounts(world, me.ownerId);
  if (ids.some((a) => !people.includes(a))) throw bad();
}

function filters(body) {
  const f = list(body, 'filter', { of: 'object' }) || [];
  for (const x of f) if (typeof x.key !== 'string') throw bad();
  return f;
}

// A binder of the asker's agency that the asker may see, or a 404.
function binderFor(world, me, id) {
  const b = world.store.get('folvan', id);
  if (!b || world.store.ownerOf(b._id) !== me.ownerId || !me.canSeeGranted(b)) throw notFound();
  return b;
}

function shelfFor(world, me, id) {
  const s = world.store.get('shelf', id);
  if (!s || world.store.ownerOf(s._id) !== me.ownerId || !me.canSeeGranted(s)) throw notFound();
  return s;
}

// The shelves of the agency that hold the binder.
function shelvesHolding(world, ownerId, binderId) {
  return world.store.list('shelf', ownerId).filter((s) => (s.folvan || []).includes(binderId));
}

// A binder's shelves are logged with it when its access changes, so that a delta brings a member
// who gained it the shelves it stands on (a member who lost it is told the shelves are gone).
function logHoldingShelves(world, ownerId, binderIds) {
  const seen = new Set();
  for (const id of binderIds) {
    for (const s of shelvesHolding(world, ownerId, id)) {
      if (seen.has(s._id)) continue;
      seen.add(s._id);
      world.store.logChange('shelf', s._id, ownerId, false);
    }
  }
}

// The live notice of a binder's or shelf's access list changed from its own menu: whoever sees
// it now gets the record ("access"; a binder with a shelf it stands on that the member sees),
// and a member who lost it is told so as the member's page tells it ("agent_access"), since the
// record is no longer his to get.
function accessChanged(world, ownerId, kind, record, before) {
  if (kind === 'folvan') logHoldingShelves(world, ownerId, [record._id]);
  const lost = before.filter((a) => !(record.access || []).includes(a));
  const time = world.clock.now();
  world.live.emitTo(ownerId, kind === 'folvan' ? 'folvan_notify' : 'shelf_notify', (m) => {
    if (m.canSeeGranted(record)) {
      let data = world.store.view(kind, m, record);
      if (kind === 'folvan') {
        const shelf = shelvesHolding(world, ownerId, record._id).find((s) => m.canSeeGranted(s));
        data = { ...data, shelf_id: shelf ? shelf._id : null };
      }
      return { content: { type: 'access', data }, timestamp: time };
    }
    if (!lost.includes(m.accountId)) return undefined;
    const data = { agent_id: m.accountId, success_add: [], success_remove: [record._id] };
    return { content: { type: 'agent_access', data }, timestamp: time };
  });
}

function newBinder(world, me, fields) {
  const access = fields.access || [];
  // A member who makes a binder can see it.
  if (!me.isManagerLevel && !access.includes(me.accountId)) access.push(me.accountId);
  return {
    _id: world.ids.next(),
    name: fields.name ?? null,
    trade_ref: fields.trade_ref,
    property_ref: fields.property_ref,
    color: fields.color,
    filter: fields.filter || [],
    access,
    user_ref: me.ownerId,
    created_at: world.clock.now(),
  };
}

function register(router, world) {
  const user = requireUser(world);
  const manager = requireManager(world);

  router.post('/folvan', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const shelfId = str(body, 'shelf_id');
    const shelf = shelfId ? shelfFor(world, me, shelfId) : null;
    const access = list(body, 'access', { of: 'string' }) || [];
    checkAgents(world, me, access);
    const b = newBinder(world, me, {
      name: str(body, 'name'),
      trade_ref: int(body, 'trade_id', { required: true }),
      property_ref: int(body, 'property_id', { required: true }),
      color: int(body, 'color', { required: true }),
      filter: filters(body),
      access,
    });
    world.store.save('folvan', me.ownerId, b, {
      notify: { type: 'create', wrap: (v) => ({ result: v, shelf_id: shelf ? shelf._id : null }) },
    });
    if (shelf) {
      shelf.folvan = (shelf.folvan || []).concat(b._id);
      world.store.save('shelf', me.ownerId, shelf);
    }
    res.ok({ result: b });
  });

  // The binder as the server holds it now: an edit lays its user's change over it.
  router.get('/folvan/:id', user, (req, res) => {
    res.ok(world.store.view('folvan', req.me, binderFor(world, req.me, req.params.id)));
  });

  router.put('/folvan/:id', user, (req, res) => {
    const me = req.me;
    const b = binderFor(world, me, req.params.id);
    const body = obj(req);
    const name = str(body, 'name');
    const color = int(body, 'color');
    if (name !== undefined) b.name = name;
    if (color !== undefined) b.color = color;
    world.store.save('folvan', me.ownerId, b, { notify: { type: 'edit', data: { _id: b._id, name: b.name, color: b.color } } });
    res.ok(b);
  });

  router.delete('/folvan/:id', user, (req, res) => {
    const me = req.me;
    const b = binderFor(world, me, req.params.id);
    for (const s of world.store.list('shelf', me.ownerId)) {
      if (!(s.folvan || []).includes(b._id)) continue;
      s.folvan = s.folvan.filter((x) => x !== b._id);
      world.store.save('shelf', me.ownerId, s);
    }
    world.store.remove('folvan', b._id, { notify: { type: 'delete' } });
    res.ok({ _id: b._id });
  });

  router.put('/folvan/:id/access', manager, (req, res) => {
    const me = req.me;
    const b = binderFor(world, me, req.params.id);
    const body = obj(req);
    const add = list(body, 'agent_add', { of: 'string' }) || [];
    const remove = list(body, 'agent_remove', { of: 'string' }) || [];
    checkAgents(world, me, add);
    const before = [...(b.access || [])];
    b.access = (b.access || []).filter((a) => !remove.includes(a));
    for (const a of add) if (!b.access.includes(a)) b.access.push(a);
    world.store.save('folvan', me.ownerId, b);
    accessChanged(world, me.ownerId, 'folvan', b, before);
    res.ok(b);
  });

  router.put('/folvan/shelf/:shelfId/folvan', user, (req, res) => {
    const me = req.me;
    const shelf = shelfFor(world, me, req.params.shelfId);
    const body = obj(req);
    const remove = list(body, 'folvan_remove', { of: 'string' }) || [];
    const add = list(body, 'folvan_add', { of: 'object' }) || [];
    const on = (shelf.folvan || []).filter((id) => !remove.includes(id));
    const created = [];
    for (const entry of add) {
      if (typeof entry.folvan_id === 'string') {
        const b = binderFor(world, me, entry.folvan_id);
        if (!on.includes(b._id)) on.push(b._id);
      } else if (entry.folvan && typeof entry.folvan === 'object') {
        const f = entry.folvan;
        if (typeof f.trade_ref !== 'number' || typeof f.property_ref !== 'number' || typeof f.color !== 'number') throw bad();
        const b = newBinder(world, me, { trade_ref: f.trade_ref, property_ref: f.property_ref, color: f.color });
        world.store.save('folvan', me.ownerId, b);
        created.push(b);
        on.push(b._id);
      } else {
        throw bad();
      }
    }
    shelf.folvan = on;
    world.store.save('shelf', me.ownerId, shelf);
    const folvans = on.map((id) => world.store.get('folvan', id)).filter(Boolean);
    world.store.notify('shelf', me.ownerId, shelf, {
      type: 'shelf_folvan',
      wrap: (v, m) => ({
        shelf_id: shelf._id,
        folvan_add: add.map((e) => (typeof e.folvan_id === 'string' ? { folvan_id: e.folvan_id } : {})),
        folvan_remove: remove,
        folvans: folvans.filter((b) => m.canSeeGranted(b)),
      }),
    });
    res.ok({ folvans: folvans.filter((b) => me.canSeeGranted(b)), created });
  });

  router.delete('/folvan/shelf/:shelfId/:folvanId', user, (req, res) => {
    const me = req.me;
    const shelf = shelfFor(world, me, req.params.shelfId);
    const b = binderFor(world, me, req.params.folvanId);
    if (!(shelf.folvan || []).includes(b._id)) throw notFound();
    shelf.folvan = shelf.folvan.filter((x) => x !== b._id);
    world.store.save('shelf', me.ownerId, shelf, {
      notify: { type: 'folvan_remove', data: { folvan_id: b._id, shelf_id: shelf._id } },
    });
    res.ok(true);
  });
}

// Binders and shelves of a fixture: fixtures/<name>/folvan.json {"folvans": [...], "shelves": [...]}
// or, for the demo, one shelf per trade with a binder per common property type.
function seed(world, fixtureName) {
  const data = fixtures.load('folvan', fixtureName);
  if (data) {
    for (const b of data.folvans) world.store.insert('folvan', b.user_ref, { ...b });
    for (const s of data.shelves) world.store.insert('shelf', s.user_ref, { ...s });
    return;
  }
  if (fixtureName !== 'demo') return;
  const owner = world.fixture.logins[0].user_id;
  const members = world.store.list('agent', owner).map((m) => m.agent_ref);
  const r = fixtures.rng(77);
  const trades = [[1, 'فروش'], [2, 'اجاره'], [5, 'خریدار'], [6, 'مستاجر']];
  // Each binder is named after the kind it holds (the kinds' own names, as the form lists them).
  const types = [[50, 'آپارتمان'], [51, 'ویلا'], [53, 'زمین'], [55, 'مغازه'], [54, 'دفترکار']];
  // Colours as the editors give them: binders 1 to 20, sign colours 1 to 7, and shelf types with
  // both door designs (0 to 6 two glazed leaves, 7 to 13 one).
  const shelfTypes = [0, 6, 4, 11];
  let n = 0;
  trades.forEach(([trade, tradeName], si) => {
    const ids = [];
    for (const [type, typeName] of types) {
      n += 1;
      const access = members.filter(() => r.chance(0.6));
      world.store.insert('folvan', owner, {
        _id: fixtures.fixedId(32, n), name: `${typeName} ${tradeName}`, trade_ref: trade, property_ref: type,
        color: r.int(1, 20), filter: [], access, user_ref: owner, created_at: Date.UTC(2024, 0, 1),
      });
      ids.push(fixtures.fixedId(32, n));
    }
    world.store.insert('shelf', owner, {
      _id: fixtures.fixedId(48, si + 1), name: tradeName, type: shelfTypes[si], color: r.int(1, 7),
      access: members.filter(() => r.chance(0.7)), folvan: ids, user_ref: owner,
    });
  });
}

module.exports = {
  register, seed, seedOrder: 40, binderFor, shelfFor, checkAgents, accessChanged, logHoldingShelves,
};
