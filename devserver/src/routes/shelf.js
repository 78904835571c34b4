'use strict';
// Shelves: create, edit, remove, change who may see them. Their binders are set through
// folvan/shelf/<id>/folvan.

const { obj, str, int, list } = require('../core/body');
const { requireUser, requireManager } = require('../core/sessions');
const { shelfFor, checkAgents, accessChanged } = require('./folvan');

function register(router, world) {
  const user = requireUser(world);
  const manager = requireManager(world);

  router.post('/shelf', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const access = list(body, 'access', { of: 'string' }) || [];
    checkAgents(world, me, access);
    if (!me.isManagerLevel && !access.includes(me.accountId)) access.push(me.accountId);
    const s = world.store.save('shelf', me.ownerId, {
      name: str(body, 'name') ?? null,
      type: int(body, 'type') ?? null,
      color: int(body, 'color') ?? null,
      access,
      folvan: [],
      user_ref: me.ownerId,
    }, { notify: { type: 'create' } });
    res.ok(s);
  });

  // The shelf as the server holds it now: an editor lays its user's changes over it.
  router.get('/shelf/:id', user, (req, res) => {
    res.ok(world.store.view('shelf', req.me, shelfFor(world, req.me, req.params.id)));
  });

  router.put('/shelf/:id', user, (req, res) => {
    const me = req.me;
    const s = shelfFor(world, me, req.params.id);
    const body = obj(req);
    for (const k of ['type', 'color']) {
      const v = int(body, k);
      if (v !== undefined) s[k] = v;
    }
    const name = str(body, 'name');
    if (name !== undefined) s.name = name;
    world.store.save('shelf', me.ownerId, s, { notify: { type: 'edit' } });
    res.ok(s);
  });

  router.delete('/shelf/:id', user, (req, res) => {
    const me = req.me;
    const s = shelfFor(world, me, req.params.id);
    world.store.remove('shelf', s._id, { notify: { type: 'remove' } });
    res.ok({ _id: s._id });
  });

  router.put('/shelf/:id/access', manager, (req, res) => {
    const me = req.me;
    const s = shelfFor(world, me, req.params.id);
    const body = obj(req);
    const add = list(body, 'agent_add', { of: 'string' }) || [];
    const remove = list(body, 'agent_remove', { of: 'string' }) || [];
    checkAgents(world, me, add);
    const before = [...(s.access || [])];
    s.access = (s.access || []).filter((a) => !remove.includes(a));
    for (const a of add) if (!s.access.includes(a)) s.access.push(a);
    world.store.save('shelf', me.ownerId, s);
    accessChanged(world, me.ownerId, 'shelf', s, before);
    res.ok(s);
  });
}

module.exports = { register };
