'use strict';
// The signed-in account: the accounts of the numbers signed in on this device, profile, image,
// e-mail, form customisation, devices.

const { obj, str, list, object } = require('../core/body');
const { bad, notFound } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const { refId } = require('../core/rights');
const accounts = require('../core/accounts');

const PROFILE_KEYS = ['name_family', 'city_id', 'business_name', 'union_code', 'map', 'info', 'desc'];
// The account's own settings, each a JSON text of its shape: "form" the hidden form options (a
// list), "match_filter" the saved match conditions of each file (an object of lists by file id),
// which every device of the account reads back.
const SETTING_KEYS = {
  form: (value) => Array.isArray(value),
  match_filter: (value) => value !== null && typeof value === 'object' && !Array.isArray(value) &&
    Object.values(value).every((filters) => Array.isArray(filters)),
};
const INFO_KEYS = ['email', 'site', 'address', 'phone_1', 'phone_2', 'mobile_1', 'mobile_2', 'telegram', 'instagram', 'whatsapp'];

// Tells every joined socket of every agency the account belongs to; the others of an agency
// hear only what they may see of it.
function notifyAccount(world, accountId, type, data) {
  const owners = new Set([accountId]);
  for (const m of world.store.all('agent')) if (refId(m.agent_ref) === accountId) owners.add(refId(m.user_ref));
  for (const owner of owners) {
    world.live.emitTo(owner, 'account_notify', (me) => ({
      content: { type, data: accounts.accountFor(me, data) }, timestamp: world.clock.now(),
    }));
  }
}

function saveAccount(world, acc) {
  world.store.save('account', null, acc);
}

function register(router, world) {
  const user = requireUser(world);

  // Only numbers signed in from the asking device are answered.
  router.post('/account/mine', user, (req, res) => {
    const asked = list(obj(req), 'mobile', { required: true, of: 'string' });
    const deviceId = req.session.device && req.session.device.deviceId;
    const signedIn = new Set(world.sessions.list()
      .filter((s) => s.device && s.device.deviceId === deviceId)
      .map((s) => (accounts.accountOf(world, s.accountId) || {}).mobile));
    const mobiles = [...new Set(asked)].filter((m) => signedIn.has(m));
    res.ok({
      account: mobiles.map((m) => accounts.accountByMobile(world, m)).filter(Boolean),
      agent: mobiles.flatMap((m) => accounts.membershipsOfMobile(world, m)).map((m) => accounts.membershipView(world, m)),
    });
  });

  router.put('/account', user, (req, res) => {
    const acc = req.me.account;
    if (!acc) throw notFound();
    const body = obj(req);
    for (const k of PROFILE_KEYS) {
      if (body[k] === undefined) continue;
      if (k === 'map' || k === 'info') {
        const v = object(body, k);
        if (k === 'info' && v) {
          const info = { ...(acc.info || {}) };
          for (const ik of INFO_KEYS) if (v[ik] !== undefined) info[ik] = v[ik];
          acc.info = info;
        } else acc[k] = v ?? null;
      } else if (k === 'city_id') {
        acc.city_ref = str(body, k) ?? null;
        const city = acc.city_ref && world.store.get('place', acc.city_ref);
        acc.province_ref = city ? city.province_ref : null;
      } else {
        acc[k] = str(body, k) ?? null;
      }
    }
    saveAccount(world, acc);
    notifyAccount(world, acc._id, 'edit', acc);
    res.ok(acc);
  });

  router.put('/account/profile', user, (req, res) => {
    const acc = req.me.account;
    acc.profile_image = str(obj(req), 'image', { required: true });
    saveAccount(world, acc);
    notifyAccount(world, acc._id, 'account', { _id: acc._id, profile_image: acc.profile_image });
    res.ok({ profile_image: acc.profile_image });
  });

  router.delete('/account/profile', user, (req, res) => {
    const acc = req.me.account;
    acc.profile_image = null;
    saveAccount(world, acc);
    notifyAccount(world, acc._id, 'account', { _id: acc._id });
    res.ok({ profile_image: null });
  });

  router.put('/account/verify_email', user, (req, res) => {
    const acc = req.me.account;
    const email = str(obj(req), 'email', { required: true });
    if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) throw bad('ایمیل وارد شده معتبر نیست.');
    acc.info = { ...(acc.info || {}), email };
    acc.email_verified = 1;
    saveAccount(world, acc);
    res.ok(acc);
  });

  router.put('/account/setting', user, (req, res) => {
    const me = req.me;
    const setting = object(obj(req), 'setting', { required: true });
    if (!SETTING_KEYS[setting.key] || typeof setting.value !== 'string') throw bad();
    try {
      if (!SETTING_KEYS[setting.key](JSON.parse(setting.value))) throw new Error('not of its shape');
    } catch {
      throw bad();
    }
    const acc = me.account;
    acc.setting = { ...(acc.setting || {}), [setting.key]: setting.value };
    saveAccount(world, acc);
    const data = { user_id: me.ownerId, setting: acc.setting };
    if (!me.isManager) data.agent_id = me.accountId;
    // A member's settings are her own: only her devices hear them.
    world.live.emitTo(me.ownerId, 'account_notify', (m) => (m.accountId === me.accountId
      ? { content: { type: 'setting', data }, timestamp: world.clock.now() } : undefined));
    res.ok(acc.setting);
  });

  router.get('/account/device', user, (req, res) => {
    res.ok(accounts.devicesOf(world, req.me.accountId));
  });

  // A manager may remove a member's device by naming the member.
  router.delete('/account/device_remove', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const deviceId = str(body, 'device_id', { required: true });
    const agentId = str(body, 'agent_id');
    let target = me.accountId;
    if (agentId) {
      me.requireManagerLevel();
      if (!accounts.agencyAccounts(world, me.ownerId).includes(agentId)) throw notFound();
      target = agentId;
    }
    const d = world.store.get('device', deviceId);
    if (!d || d.account_ref !== target) throw notFound();
    world.store.remove('device', deviceId);
    for (const s of world.sessions.list()) {
      // Only the sessions of that device end: the account stays signed in elsewhere.
      if (s.accountId === target && s.device && s.device.deviceId === d.device_id) world.sessions.end(s);
    }
    const kick = { platform: d.platform, user_id: agentId ? me.ownerId : target };
    if (agentId) kick.agent_id = agentId;
    world.live.emitTo(me.ownerId, 'account_notify', () => ({ content: { type: 'kick', data: kick }, timestamp: world.clock.now() }));
    res.ok(true);
  });
}

module.exports = { register, notifyAccount };
