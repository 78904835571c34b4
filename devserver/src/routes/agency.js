'use strict';
// The agency's members, manager level only: find an account by mobile, add, edit, restrict to
// shelves and binders, change status, remove, list a member's devices.

const { obj, str, int, list } = require('../core/body');
const { bad, notFound, conflict } = require('../core/envelope');
const { requireManager, requireUser } = require('../core/sessions');
const { refId, Status, Me } = require('../core/rights');
const accounts = require('../core/accounts');
const { logHoldingShelves } = require('./folvan');

function memberOf(world, me, id) {
  // {id} is the member's account id (or the membership's own id).
  const m = world.store.list('agent', me.ownerId)
    .find((x) => (refId(x.agent_ref) === id || x._id === id) && !(x.status && x.status.type === Status.removed));
  if (!m) throw notFound();
  return m;
}

// Gives the member access to the listed binders or shelves of the agency; answers the ids changed.
function grant(world, me, kind, memberId, add, remove) {
  const added = [];
  const removed = [];
  for (const id of add) {
    const r = world.store.get(kind, id);
    if (!r || world.store.ownerOf(id) !== me.ownerId) continue;
    r.access = r.access || [];
    if (!r.access.includes(memberId)) r.access.push(memberId);
    world.store.save(kind, me.ownerId, r);
    added.push(id);
  }
  for (const id of remove) {
    const r = world.store.get(kind, id);
    if (!r || world.store.ownerOf(id) !== me.ownerId) continue;
    r.access = (r.access || []).filter((a) => a !== memberId);
    world.store.save(kind, me.ownerId, r);
    removed.push(id);
  }
  return { added, removed };
}

// The kinds a member sees, or sees otherwise, by her rights and her type.
const RIGHTS_KINDS = ['contact', 'property', 'task', 'folvan', 'shelf', 'activity'];

// Each such record of the agency as the member sees it (its JSON text), or undefined when hidden.
function viewsByRights(world, member) {
  const views = new Map();
  for (const kind of RIGHTS_KINDS) {
    for (const r of world.store.list(kind, member.ownerId)) {
      const v = world.store.view(kind, member, r);
      views.set(`${kind}:${r._id}`, { kind, id: r._id, text: v === undefined ? undefined : JSON.stringify(v) });
    }
  }
  return views;
}

// A member's rights or type changed: her next delta brings every record she now sees otherwise,
// and removes those she no longer sees. A file naming an owner or guard is sent again when the
// contacts come or go, so that her program links it to them or lets them go.
function logViewsChanged(world, ownerId, before, after) {
  let contactsMoved = false;
  for (const [key, now] of after) {
    const was = before.get(key);
    if (was && was.text === now.text) continue;
    world.store.logChange(now.kind, now.id, ownerId, false);
    if (now.kind === 'contact' && (was?.text === undefined) !== (now.text === undefined)) contactsMoved = true;
  }
  if (!contactsMoved) return;
  for (const [key, now] of after) {
    if (now.kind !== 'property' || now.text === undefined || before.get(key)?.text !== now.text) continue;
    const file = JSON.parse(now.text);
    if (file.customer_ref || file.guard) world.store.logChange('property', now.id, ownerId, false);
  }
}

function notifyMember(world, me, m, type, data) {
  if (data !== undefined) world.store.notify('agent', me.ownerId, m, { type, data });
  else world.store.notify('agent', me.ownerId, m, { type, wrap: (v, viewer) => accounts.membershipView(world, m, viewer) });
}

function register(router, world) {
  const manager = requireManager(world);

  router.get('/agency/find/:mobile', manager, (req, res) => {
    const acc = accounts.accountByMobile(world, req.params.mobile);
    if (!acc) throw notFound('کاربری با این شماره یافت نشد.');
    res.ok(acc);
  });

  router.post('/agency', manager, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const agentId = str(body, 'agent_id', { required: true });
    const access = int(body, 'access', { required: true });
    const type = int(body, 'type', { required: true });
    const folvans = list(body, 'folvan', { of: 'string' }) || [];
    const shelves = list(body, 'shelf', { of: 'string' }) || [];
    if (![0, 1, 2].includes(type) || access < 0) throw bad();
    if (!accounts.accountOf(world, agentId) || agentId === me.ownerId) throw notFound();
    if (accounts.agencyAccounts(world, me.ownerId).includes(agentId)) throw conflict();
    const m = world.store.save('agent', me.ownerId, {
      user_ref: me.ownerId, agent_ref: agentId, access, type,
      status: { type: Status.active, text: 'فعال' }, reset: [], date: { create: world.clock.now(), edit: null, colleague: null },
    });
    grant(world, me, 'folvan', agentId, folvans, []);
    grant(world, me, 'shelf', agentId, shelves, []);
    notifyMember(world, me, m, 'agent_create');
    res.ok(accounts.membershipView(world, m));
  });

  // A member's kind and rights as the server holds them now, in the form an edit answers.
  router.get('/agency/agent/:id', manager, (req, res) => {
    res.ok(accounts.membershipView(world, memberOf(world, req.me, req.params.id)));
  });

  router.put('/agency/edit/:id', manager, (req, res) => {
    const me = req.me;
    const m = memberOf(world, me, req.params.id);
    const body = obj(req);
    const access = int(body, 'access', { required: true });
    const type = int(body, 'type', { required: true });
    if (![0, 1, 2].includes(type) || access < 0) throw bad();
    const member = () => new Me(world, { accountId: refId(m.agent_ref), ownerId: me.ownerId, membershipId: m._id });
    const before = viewsByRights(world, member());
    m.access = access;
    m.type = type;
    world.store.save('agent', me.ownerId, m);
    logViewsChanged(world, me.ownerId, before, viewsByRights(world, member()));
    notifyMember(world, me, m, 'agent_edit');
    res.ok(accounts.membershipView(world, m));
  });

  for (const [path, kind, event] of [['shelf_access', 'shelf', 'shelf_notify'], ['folvan_access', 'folvan', 'folvan_notify']]) {
    router.put(`/agency/${path}`, manager, (req, res) => {
      const me = req.me;
      const body = obj(req);
      const agentId = str(body, 'agent_id', { required: true });
      memberOf(world, me, agentId);
      const add = list(body, 'add', { of: 'string' }) || [];
      const remove = list(body, 'remove', { of: 'string' }) || [];
      const { added, removed } = grant(world, me, kind, agentId, add, remove);
      if (kind === 'folvan') logHoldingShelves(world, me.ownerId, added.concat(removed));
      const data = { agent_id: agentId, success_add: added, success_remove: removed };
      world.live.emitTo(me.ownerId, event, () => ({ content: { type: 'agent_access', data }, timestamp: world.clock.now() }));
      res.ok(data);
    });
  }

  router.put('/agency/change_status/:id', manager, (req, res) => {
    const me = req.me;
    const m = memberOf(world, me, req.params.id);
    const body = obj(req);
    const type = int(body, 'type', { required: true });
    const text = str(body, 'text') ?? '';
    if (type === Status.removed) throw bad();
    m.status = { type, text };
    world.store.save('agent', me.ownerId, m);
    notifyMember(world, me, m, 'agent_status', { agent_ref: { agent_ref: refId(m.agent_ref), status: m.status } });
    // A suspended member may not sign in, and the sessions she holds end with the notice that
    // tells her program so (as a removal's do).
    if (type === Status.suspended) world.sessions.endFor(refId(m.agent_ref), me.ownerId);
    res.ok(accounts.membershipView(world, m));
  });

  // Removal keeps the membership with status 5, which sync deltas report as a removed agent.
  router.delete('/agency', manager, (req, res) => {
    const me = req.me;
    const agentId = str(obj(req), 'agent_id', { required: true });
    const m = memberOf(world, me, agentId);
    m.status = { type: Status.removed, text: 'حذف شده' };
    world.store.save('agent', me.ownerId, m);
    for (const kind of ['folvan', 'shelf']) {
      for (const r of world.store.list(kind, me.ownerId)) {
        if (!(r.access || []).includes(agentId)) continue;
        r.access = r.access.filter((a) => a !== agentId);
        world.store.save(kind, me.ownerId, r);
      }
    }
    // Her files pass to the manager, as the removal's question says: stored with no agent, as
    // the manager's own are, and logged so that a device that was closed learns it too.
    for (const f of world.store.list('property', me.ownerId)) {
      if (refId(f.agent_ref) !== agentId) continue;
      f.agent_ref = null;
      world.store.save('property', me.ownerId, f);
    }
    notifyMember(world, me, m, 'agent_remove', { remove: { _id: m._id, agent_ref: agentId } });
    world.sessions.endFor(agentId, me.ownerId);
    res.ok(true);
  });

  // A member's devices: the managers see every member's, a member his own.
  router.get('/agency/device/:id', requireUser(world), (req, res) => {
    const me = req.me;
    if (!me.isManagerLevel && req.params.id === me.accountId) {
      res.ok(accounts.devicesOf(world, me.accountId));
      return;
    }
    me.requireManagerLevel();
    const m = memberOf(world, me, req.params.id);
    res.ok(accounts.devicesOf(world, refId(m.agent_ref)));
  });
}

module.exports = { register, memberOf };
