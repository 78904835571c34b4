'use strict';
// Property files: create, edit, copy, seen, send, hashtags, labels, pins, archive, recycle bin,
// deletion, assignment, due date, match tags, change log, public data, private links, district
// merging. Not-seen markers are kept per file and user; a seen report becomes an "unseen" item
// of the sync delta.

const { obj, str, int, bool, list, object } = require('../core/body');
const { bad, notFound, forbidden } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const { refId } = require('../core/rights');
const fixtures = require('../core/fixtures');
const accounts = require('../core/accounts');
const { kinds } = require('../core/kinds');
const { friendsOf } = require('./friend');
const { fileMatcher } = require('../file_filters');
const { refuseHiddenHolders } = require('../records');
const { HIDDEN_HOLDERS } = require('./district');

const { agencyAccounts } = accounts;

const TOGGLE_GROUPS = ['condition', 'coverage', 'direction', 'facilities', 'frontage', 'heat_cool', 'joints', 'kitchen',
  'location', 'parking', 'points', 'progress', 'roof', 'skeleton', 'terrain', 'trait', 'wall', 'wc'];
const INPUT_GROUPS = ['info', 'meter', 'tenant', 'price', 'code'];

function state(world) {
  if (!world.state.property) world.state.property = { autoCode: new Map(), notSeen: new Map(), logs: new Map(), links: new Map() };
  return world.state.property;
}

// The agency's next automatic code: one past the highest given or stored. The stored files are
// read once per agency (seeds insert files with codes of their own); after that the counter alone
// decides, so adding a file costs the same in an agency of 100,000 as in one of 10.
function nextAutoCode(world, ownerId) {
  const s = state(world);
  let used = s.autoCode.get(ownerId);
  if (used === undefined) {
    used = 1000;
    for (const f of world.store.list('property', ownerId)) used = Math.max(used, (f.code && f.code.auto) || 0);
  }
  s.autoCode.set(ownerId, used + 1);
  return used + 1;
}

// Not-seen markers: file id -> Set of account ids.
function markNotSeen(world, fileId, accountIds) {
  const s = state(world);
  const set = s.notSeen.get(fileId) || new Set();
  for (const a of accountIds) set.add(a);
  s.notSeen.set(fileId, set);
}

// The not-seen markers of the asker's agency that the asker may see: {code, user_ref}.
function notSeenItems(world, me) {
  const out = [];
  for (const f of world.store.list('property', me.ownerId)) {
    if (!me.canSeeFile(f)) continue;
    const set = state(world).notSeen.get(f._id);
    if (!set) continue;
    for (const user of set) out.push({ code: (f.code && f.code.auto) || 0, user_ref: user });
  }
  return out;
}

// A file sent to a friend of another agency reaches that friend's joined sockets, wherever he
// works, without its owner contacts.
function sendOutside(world, me, file, receiver) {
  const owners = new Set([receiver]);
  for (const m of world.store.all('agent')) if (refId(m.agent_ref) === receiver) owners.add(refId(m.user_ref));
  const view = { ...kinds.property.view(me, file, world) };
  delete view.customer_ref;
  delete view.guard;
  const payload = { content: { type: 'send', data: { file: view, register_id: me.accountId } }, timestamp: world.clock.now() };
  for (const owner of owners) world.live.emitTo(owner, 'property_notify', (m) => (m.accountId === receiver ? payload : undefined));
}

// The history's own wording names who made a change and when (Tehran's time, Jalali), below
// what was done.
const LOG_TIME = new Intl.DateTimeFormat('fa-IR-u-ca-persian-nu-latn', {
  year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone: 'Asia/Tehran',
});

function logDesc(world, what, accountId, time) {
  const acc = accounts.accountOf(world, accountId);
  const who = (acc && (acc.name_family || acc.mobile)) || 'کاربر';
  const [date, clock] = LOG_TIME.format(new Date(time)).split(/,\s*/);
  return `${what}<br><i>توسط ${who}</i><br>${date} ساعت ${clock}`;
}

function addLog(world, file, me, type, what) {
  const s = state(world);
  const entries = s.logs.get(file._id) || [];
  const time = world.clock.now();
  entries.push({
    _id: world.ids.next(), file_ref: file._id, user_ref: me.accountId, type, platform: 64,
    desc: logDesc(world, what, me.accountId, time), created_at: time,
  });
  s.logs.set(file._id, entries);
}

// Contacts given inline with a file are stored as phone-book records of the agency.
function storeContact(world, me, c, typeCode) {
  if (!c || typeof c !== 'object' || Array.isArray(c)) throw bad();
  const existing = typeof c.id === 'string' ? world.store.get('contact', c.id) : undefined;
  const rec = existing && world.store.ownerOf(existing._id) === me.ownerId ? existing : { type: [] };
  for (const k of ['name_family', 'mobile_1', 'mobile_2', 'phone_1', 'phone_2', 'address', 'gender']) {
    if (c[k] !== undefined) rec[k] = c[k];
  }
  const code = typeof c.type === 'number' ? c.type : typeCode;
  if (!Array.isArray(rec.type)) rec.type = [];
  if (code !== undefined && !rec.type.includes(code)) rec.type.push(code);
  return world.store.save('contact', me.ownerId, rec, { notify: { type: existing ? 'edit' : 'create' } });
}

// Districts and hashtags arrive as {title, id} items (or bare ids); answers keep records.
function refs(world, me, kind, items) {
  if (items === undefined || items === null) return undefined;
  if (!Array.isArray(items)) throw bad();
  const out = [];
  for (const it of items) {
    const id = typeof it === 'string' ? it : it && typeof it === 'object' ? it.id || it._id : undefined;
    if (typeof id !== 'string') throw bad();
    const rec = world.store.get(kind, id);
    if (!rec || world.store.ownerOf(id) !== me.ownerId) continue;
    out.push({ _id: rec._id, title: rec.title });
  }
  return out;
}

// Builds the stored record from the client's request form.
function fromRequest(world, me, body, base) {
  const trade = int(body, 'trade_ref', { required: true });
  const type = int(body, 'type', { required: true });
  if (trade < 1 || trade > 16 || type < 50 || type > 68) throw bad();
  const now = world.clock.now();
  const f = base ? { ...base } : {};
  f.trade_ref = trade;
  f.type = type;
  f.label = int(body, 'label') ?? f.label ?? 3;
  for (const g of TOGGLE_GROUPS) {
    if (body[g] !== undefined) f[g] = list(body, g, { of: 'number' });
    else if (!base) delete f[g];
  }
  for (const g of INPUT_GROUPS) {
    if (g === 'code') continue;
    const v = object(body, g);
    // An edit names the values it changes: one it leaves out stays as stored, one sent as null
    // is cleared (gone from the record, as a value never given).
    if (v === undefined) continue;
    const merged = base && base[g] && typeof base[g] === 'object' ? { ...base[g], ...v } : { ...v };
    for (const k of Object.keys(merged)) if (merged[k] === null) delete merged[k];
    f[g] = merged;
  }
  // A manual code sent as null is cleared; one left out stays.
  const code = object(body, 'code');
  const sentManual = code !== undefined && code.manual !== undefined;
  if (sentManual && code.manual !== null && typeof code.manual !== 'string') throw bad();
  f.code = { auto: base && base.code ? base.code.auto : nextAutoCode(world, me.ownerId), manual: sentManual ? code.manual : (base && base.code ? base.code.manual : null) };
  const dates = object(body, 'dates');
  f.dates = { register: dates && typeof dates.register === 'number' ? dates.register : now, create: now };
  const status = object(body, 'status');
  const prev = (base && base.status) || {};
  f.status = { pin: prev.pin || false, delete: prev.delete || false, is_private: status ? status.is_private === true : !!prev.is_private, ad: prev.ad || 0 };
  if (body.customer_ref !== undefined && body.customer_ref !== null) f.customer_ref = storeContact(world, me, body.customer_ref, trade);
  if (body.guard !== undefined && body.guard !== null) f.guard = storeContact(world, me, body.guard, 17);
  const map = object(body, 'map');
  if (map !== undefined) f.map = { lat: map.lat ?? null, lng: map.lng ?? null };
  else if (body.map === null) delete f.map;
  const districts = refs(world, me, 'district', body.district);
  if (districts !== undefined) f.district = districts;
  const hashtags = refs(world, me, 'hashtag', body.hashtag);
  if (hashtags !== undefined) f.hashtag = hashtags;
  const media = list(body, 'media_links', { of: 'string' });
  f.media_links = media ?? (base ? base.media_links ?? [] : []);
  const meta = list(body, 'metadata', { of: 'object' });
  if (meta !== undefined) f.metadata = meta;
  const visit = object(body, 'visit_hour');
  if (visit !== undefined) f.visit_hour = visit;
  else if (body.visit_hour === null) delete f.visit_hour;
  if (body.agent_ref !== undefined) {
    const a = body.agent_ref === null ? null : str(body, 'agent_ref');
    if (a !== null && !agencyAccounts(world, me.ownerId).includes(a)) throw bad();
    f.agent_ref = a;
  } else if (!base) {
    f.agent_ref = me.isManager ? null : me.accountId;
  }
  const city = str(body, 'city_ref');
  if (city !== undefined) f.city_ref = city;
  else if (body.city_ref === null) delete f.city_ref;
  // A cover that is not among the media gives way to the first of them.
  const cover = str(body, 'cover');
  const kept = cover ?? (base ? base.cover : undefined);
  f.cover = kept && f.media_links.includes(kept) ? kept : (f.media_links[0] || null);
  f.user_ref = me.ownerId;
  f.view = f.view || 0;
  f.created_at = f.created_at || now;
  f.tag_file = f.tag_file || [];
  f.pins = f.pins || [];
  return f;
}

// A file of the asker's agency that the asker may see, or a 404.
function fileFor(world, me, id) {
  const f = world.store.get('property', id);
  if (!f || world.store.ownerOf(f._id) !== me.ownerId || !me.canSeeFile(f)) throw notFound();
  return f;
}

function fileIds(body) {
  const ids = list(body, 'property_ids', { required: true, of: 'string' });
  return ids;
}

function saveFile(world, me, f, type, extra = {}) {
  const notify = { type, wrap: (v) => ({ file: v, register_id: me.accountId, ...extra }) };
  return world.store.save('property', me.ownerId, f, { notify });
}

function emitAction(world, me, key, items, onlyMe = false) {
  world.live.emitTo(me.ownerId, 'property_notify', (m) => {
    if (onlyMe && m.accountId !== me.accountId) return undefined;
    const visible = items.filter((it) => {
      const f = world.store.get('property', it.file_id);
      return !f || m.canSeeFile(f);
    });
    if (!visible.length) return undefined;
    return { content: { type: 'action', data: { key, action: visible } }, timestamp: world.clock.now() };
  });
}

function register(router, world) {
  const user = requireUser(world);

  router.post('/property', user, (req, res) => {
    const me = req.me;
    me.require(me.canAddFile());
    const f = fromRequest(world, me, obj(req));
    f._id = world.ids.next();
    const others = agencyAccounts(world, me.ownerId).filter((a) => a !== me.accountId);
    if (!f.status.is_private && f.trade_ref <= 8) markNotSeen(world, f._id, others);
    saveFile(world, me, f, 'create');
    addLog(world, f, me, 1, '<b>فایل ثبت شد</b><br>کد فایل: ' + f.code.auto);
    res.ok(world.store.view('property', me, f));
  });

  router.put('/property/edit/:id', user, (req, res) => {
    const me = req.me;
    const old = fileFor(world, me, req.params.id);
    me.require(me.canEditFile(old));
    const f = fromRequest(world, me, obj(req), old);
    if (!me.canSeeFileAddress(old)) {
      // Owner contacts the asker never saw stay as they were.
      if (obj(req).customer_ref === undefined) f.customer_ref = old.customer_ref;
      if (obj(req).guard === undefined) f.guard = old.guard;
    }
    saveFile(world, me, f, 'edit');
    addLog(world, f, me, 2, '<b>فایل ویرایش شد</b>');
    res.ok(world.store.view('property', me, f));
  });

  router.post('/property/copy/:id', user, (req, res) => {
    const me = req.me;
    const old = fileFor(world, me, req.params.id);
    me.require(me.canAddFile());
    const now = world.clock.now();
    const f = JSON.parse(JSON.stringify(old));
    f._id = world.ids.next();
    f.code = { auto: nextAutoCode(world, me.ownerId), manual: old.code ? old.code.manual : null };
    f.created_at = now;
    f.dates = { register: now, create: now };
    f.status = { ...(old.status || {}), pin: false, delete: false, ad: 0 };
    f.pins = [];
    f.tag_file = [];
    f.agent_ref = me.isManager ? old.agent_ref ?? null : me.accountId;
    if (!me.canSeeFileAddress(old)) {
      // The copy is the asker's own: it must not carry what she may not see of the original.
      delete f.customer_ref;
      delete f.guard;
      delete f.map;
      if (f.info) delete f.info.address;
    }
    saveFile(world, me, f, 'copy');
    addLog(world, f, me, 3, '<b>فایل کپی شد</b>');
    res.ok(world.store.view('property', me, f));
  });

  router.post('/property/seen', user, (req, res) => {
    const me = req.me;
    const code = int(obj(req), 'property_code', { required: true });
    const f = world.store.list('property', me.ownerId).find((x) => x.code && x.code.auto === code);
    if (!f || !me.canSeeFile(f)) throw notFound();
    const set = state(world).notSeen.get(f._id);
    if (set && set.delete(me.accountId)) {
      world.store.logItem('unseen', me.ownerId, { code, user_ref: me.accountId });
      world.live.emitTo(me.ownerId, 'property_notify', (m) => (m.accountId === me.accountId
        ? { content: { type: 'seen', data: { code: [code] } }, timestamp: world.clock.now() } : undefined));
    }
    res.ok(true);
  });

  router.post('/property/send', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const ids = fileIds(body);
    const receivers = [...new Set(list(body, 'receivers', { required: true, of: 'string' }))];
    const people = agencyAccounts(world, me.ownerId);
    // Files go to the agency's people and to the sender's friends, who may work elsewhere.
    const friends = friendsOf(world, me.accountId);
    const outside = receivers.filter((r) => !people.includes(r));
    if (outside.some((r) => !friends.has(r) || !accounts.accountOf(world, r))) {
      throw bad('فایل فقط برای همکاران آژانس و دوستان شما ارسال می شود.');
    }
    const files = ids.map((id) => fileFor(world, me, id));
    const inside = receivers.filter((r) => people.includes(r));
    for (const f of files) {
      markNotSeen(world, f._id, inside);
      world.store.notify('property', me.ownerId, f, {
        type: 'send', wrap: (v) => ({ file: v, register_id: me.accountId }), to: (m) => inside.includes(m.accountId),
      });
      for (const r of outside) sendOutside(world, me, f, r);
    }
    res.ok(true);
  });

  router.put('/property/property_hashtag/:id', user, (req, res) => {
    const me = req.me;
    const f = fileFor(world, me, req.params.id);
    me.require(me.canEditFile(f));
    const body = obj(req);
    const add = list(body, 'hashtag_add', { of: 'string' }) || [];
    const remove = list(body, 'hashtag_remove', { of: 'string' }) || [];
    const current = (f.hashtag || []).filter((h) => !remove.includes(refId(h)));
    const added = [];
    for (const id of add) {
      const h = world.store.get('hashtag', id);
      if (!h || world.store.ownerOf(id) !== me.ownerId || current.some((x) => refId(x) === id)) continue;
      current.push({ _id: h._id, title: h.title });
      added.push(id);
    }
    f.hashtag = current;
    world.store.save('property', me.ownerId, f, {
      notify: { type: 'hashtag', data: { file_id: f._id, success_add: added, success_remove: remove } },
    });
    res.ok({ success_add: added, success_remove: remove });
  });

  router.put('/property/label', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const f = fileFor(world, me, str(body, 'property_id', { required: true }));
    me.require(me.canEditFile(f));
    f.label = int(body, 'type', { required: true });
    world.store.save('property', me.ownerId, f);
    emitAction(world, me, 'label', [{ file_id: f._id, value: f.label }]);
    res.ok(true);
  });

  // Pins are per user: the asker's own pin list entry.
  router.put('/property/pin', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const pinned = bool(body, 'type', { required: true });
    const files = fileIds(body).map((id) => fileFor(world, me, id));
    for (const f of files) {
      f.pins = (f.pins || []).filter((p) => p !== me.accountId);
      if (pinned) f.pins.push(me.accountId);
      world.store.save('property', me.ownerId, f);
    }
    emitAction(world, me, 'status.pin', files.map((f) => ({ file_id: f._id, value: pinned })), true);
    res.ok(true);
  });

  router.put('/property/archive', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const trade = int(body, 'trade_type', { required: true });
    const date = int(body, 'date') || 0;
    if (trade < 1 || trade > 16) throw bad();
    const files = fileIds(body).map((id) => fileFor(world, me, id));
    for (const f of files) me.require(me.canDeleteFile(f));
    for (const f of files) {
      f.trade_ref = trade;
      f.dates = { ...(f.dates || {}), register: date || (f.dates && f.dates.register) || world.clock.now() };
      f.status = { ...(f.status || {}), ad: 0 };
      world.store.save('property', me.ownerId, f);
      addLog(world, f, me, 4, '<b>وضعیت بایگانی فایل</b> تغییر کرد');
    }
    emitAction(world, me, 'trade_ref', files.map((f) => ({ file_id: f._id, value: trade, date })));
    res.ok(true);
  });

  router.put('/property/delete', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const inBin = bool(body, 'type', { required: true });
    const files = fileIds(body).map((id) => fileFor(world, me, id));
    for (const f of files) me.require(me.canDeleteFile(f));
    for (const f of files) {
      f.status = { ...(f.status || {}), delete: inBin, ad: inBin ? 0 : (f.status && f.status.ad) || 0 };
      world.store.save('property', me.ownerId, f);
    }
    emitAction(world, me, 'status.delete', files.map((f) => ({ file_id: f._id, value: inBin })));
    res.ok(true);
  });

  router.put('/property/die', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const value = body.type;
    const files = fileIds(body).map((id) => fileFor(world, me, id));
    for (const f of files) me.require(me.canDeleteFile(f));
    emitAction(world, me, 'die', files.map((f) => ({ file_id: f._id, value })));
    for (const f of files) {
      world.store.remove('property', f._id);
      state(world).notSeen.delete(f._id);
    }
    res.ok(true);
  });

  // Empties the asker's bin of one kind and trade under the list's filters: the binned files
  // she sees and may delete that the filters admit. The answer and the notice name the files
  // removed (each member those she sees), so every device drops exactly those.
  router.put('/property/clean', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const type = int(body, 'type', { required: true });
    const trade = int(body, 'trade_ref', { required: true });
    const filter = list(body, 'filter', { of: 'object' }) || [];
    const matches = fileMatcher(filter, me, (f) => [...(state(world).notSeen.get(f._id) || [])]);
    const gone = world.store.list('property', me.ownerId)
      .filter((f) => f.type === type && f.trade_ref === trade && f.status && f.status.delete
        && me.canSeeFile(f) && me.canDeleteFile(f) && matches(f));
    world.live.emitTo(me.ownerId, 'property_notify', (m) => ({
      content: {
        type: 'clean',
        data: { property_id: type, trade_id: trade, filter, ids: gone.filter((f) => m.canSeeFile(f)).map((f) => f._id) },
      },
      timestamp: world.clock.now(),
    }));
    for (const f of gone) {
      world.store.remove('property', f._id);
      state(world).notSeen.delete(f._id);
    }
    res.ok({ count: gone.length, ids: gone.map((f) => f._id) });
  });

  router.put('/property/assign', user, (req, res) => {
    const me = req.me;
    me.requireManagerLevel();
    const body = obj(req);
    const agent = str(body, 'agent_id', { required: true });
    if (!agencyAccounts(world, me.ownerId).includes(agent)) throw bad();
    const files = fileIds(body).map((id) => fileFor(world, me, id));
    for (const f of files) {
      const before = { ...f };
      f.agent_ref = agent;
      world.store.save('property', me.ownerId, f, { before });
    }
    emitAction(world, me, 'assign_to', files.map((f) => ({ file_id: f._id, agent_id: agent })));
    res.ok(true);
  });

  router.put('/property/due_date', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const f = fileFor(world, me, str(body, 'property_id', { required: true }));
    me.require(me.canEditFile(f));
    const date = int(body, 'date', { required: true });
    f.dates = { ...(f.dates || {}), register: date };
    world.store.save('property', me.ownerId, f);
    emitAction(world, me, 'date.register', [{ file_id: f._id, value: date }]);
    res.ok(true);
  });

  router.put('/property/tag/:id', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const f = fileFor(world, me, req.params.id);
    const other = fileFor(world, me, str(body, 'tag_for', { required: true }));
    const status = int(body, 'status', { required: true });
    int(body, 'type');
    for (const [a, b] of [[f, other], [other, f]]) {
      a.tag_file = (a.tag_file || []).filter((t) => t.file_ref !== b._id);
      if (status !== -1) a.tag_file.push({ file_ref: b._id, status });
      world.store.save('property', me.ownerId, a);
    }
    world.live.emitTo(me.ownerId, 'property_notify', () => ({
      content: { type: 'tag', data: { id: f._id, tag_for: other._id, status } }, timestamp: world.clock.now(),
    }));
    res.ok(true);
  });

  // One file as the asker sees it now: an editor asks for it before its save goes out.
  router.get('/property/:id', user, (req, res) => {
    const f = fileFor(world, req.me, req.params.id);
    res.ok(world.store.view('property', req.me, f));
  });

  router.get('/property/logs/:id', user, (req, res) => {
    const f = fileFor(world, req.me, req.params.id);
    res.ok(state(world).logs.get(f._id) || []);
  });

  router.get('/property/public_info/:id', user, (req, res) => {
    const f = fileFor(world, req.me, req.params.id);
    const p = f.public_info || {};
    const district = p.public_district ? world.store.get('public_district', p.public_district) : null;
    res.ok({
      public_description: p.public_description ?? null,
      public_map: p.public_map ?? null,
      public_district: district || null,
      public_media: p.public_media ?? null,
    });
  });

  router.put('/property/public_info/:id', user, (req, res) => {
    const me = req.me;
    const f = fileFor(world, me, req.params.id);
    me.require(me.canEditFile(f));
    const body = obj(req);
    const p = { ...(f.public_info || {}) };
    const media = list(body, 'public_media', { of: 'string' });
    if (media !== undefined) p.public_media = media;
    const desc = str(body, 'public_description');
    if (desc !== undefined) p.public_description = desc;
    const district = str(body, 'public_district');
    if (district !== undefined) p.public_district = district;
    const map = object(body, 'public_map');
    if (map !== undefined) {
      if (typeof map.lat !== 'number' || typeof map.lng !== 'number') throw bad();
      p.public_map = { lat: map.lat, lng: map.lng };
    }
    f.public_info = p;
    world.store.save('property', me.ownerId, f);
    res.ok(p);
  });

  router.put('/property/private/generate_link/:id', user, (req, res) => {
    const f = fileFor(world, req.me, req.params.id);
    const token = world.ids.next();
    state(world).links.set(f._id, token);
    res.ok({ link: `${world.base}p/${token}` });
  });

  router.delete('/property/private/remove_link/:id', user, (req, res) => {
    const f = fileFor(world, req.me, req.params.id);
    state(world).links.delete(f._id);
    res.ok(true);
  });

  // Files of district id_1 move to id_2; id_1 is removed.
  router.put('/property/merge_district', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const from = str(body, 'id_1', { required: true });
    const to = str(body, 'id_2', { required: true });
    const a = world.store.get('district', from);
    const b = world.store.get('district', to);
    if (!a || !b || from === to || world.store.ownerOf(from) !== me.ownerId || world.store.ownerOf(to) !== me.ownerId) throw notFound();
    refuseHiddenHolders(world, me, 'district', from, HIDDEN_HOLDERS);
    for (const f of world.store.list('property', me.ownerId)) {
      if (!Array.isArray(f.district) || !f.district.some((d) => refId(d) === from)) continue;
      const next = f.district.filter((d) => refId(d) !== from && refId(d) !== to);
      next.push({ _id: b._id, title: b.title });
      f.district = next;
      world.store.save('property', me.ownerId, f);
    }
    world.store.remove('district', from, { notify: { type: 'merge', data: { id_1: from, id_2: to } } });
    res.ok(true);
  });
}

function registerTest(router, world) {
  // The not-seen markers of one file: account ids.
  router.get('/not-seen/:id', (req, res) => res.json([...(state(world).notSeen.get(req.params.id) || [])]));

  // {count, owner?, agent_ref?, trade_ref?, type?, area?, binned?, log?}: adds that many plain files to an agency
  // (default: the fixture's first) without events; answers their ids. With "log": false they
  // stay out of the change log too, as seeded files do, so that a first download is not
  // followed by a synchronisation that carries every one of them again.
  router.post('/files', (req, res) => {
    const b = req.body && typeof req.body === 'object' ? req.body : {};
    const count = b.count;
    if (!Number.isInteger(count) || count < 0 || count > 300000) throw bad();
    if (b.log !== undefined && typeof b.log !== 'boolean') throw bad();
    const owner = typeof b.owner === 'string' ? b.owner : world.fixture.logins[0].user_id;
    const store = b.log === false ? (f) => world.store.insert('property', owner, f) : (f) => world.store.save('property', owner, f);
    const ids = [];
    for (let i = 0; i < count; i += 1) {
      const now = world.clock.now();
      const f = store({
        type: Number.isInteger(b.type) ? b.type : 50, trade_ref: Number.isInteger(b.trade_ref) ? b.trade_ref : 1, label: 3,
        user_ref: owner, agent_ref: typeof b.agent_ref === 'string' ? b.agent_ref : null,
        code: { auto: nextAutoCode(world, owner), manual: null }, info: { desc: `فایل ${i + 1}` },
        meter: { area: typeof b.area === 'number' ? b.area : 100 }, price: { price_1: 1000000 * (i + 1) }, dates: { register: now, create: now },
        status: { pin: false, delete: b.binned === true, is_private: false, ad: 0 }, district: [], hashtag: [],
        media_links: [], view: 0, created_at: now, tag_file: [], pins: [],
      });
      ids.push(f._id);
    }
    res.json(ids);
  });
}

// ---- seeds -----------------------------------------------------------------------------------

// Small: a few files of the agency: the manager's, one of each member kind, a private one.
function seedSmall(world) {
  const data = fixtures.load('property', 'small');
  if (!data) return;
  // The owner contacts the files name, unless the contact module seeded them already.
  for (const c of data.contacts || []) {
    if (!world.store.get('contact', c._id)) world.store.insert('contact', '5e0000000000000000000001', { ...c });
  }
  for (const f of data.files) {
    const owner = f.user_ref;
    world.store.insert('property', owner, JSON.parse(JSON.stringify(f)));
    if (f.not_seen) {
      markNotSeen(world, f._id, f.not_seen);
      delete world.store.get('property', f._id).not_seen;
    }
  }
}

const STREETS = ['ولیعصر', 'شریعتی', 'انقلاب', 'آزادی', 'پاسداران', 'ستارخان', 'جردن', 'مطهری', 'کارگر', 'دماوند'];
const FIRST = ['علی', 'محمد', 'رضا', 'حسین', 'مریم', 'فاطمه', 'زهرا', 'سارا', 'امیر', 'نرگس', 'مهدی', 'لیلا'];
const LAST = ['احمدی', 'محمدی', 'کریمی', 'رضایی', 'حسینی', 'موسوی', 'جعفری', 'کاظمی', 'صادقی', 'رحیمی'];

// The demo's districts, hashtags and owner contacts, unless their modules seeded some.
function seedDemoCompanions(world, owner, r) {
  const DISTRICTS = ['ونک', 'سعادت آباد', 'پونک', 'تجریش', 'نارمک', 'پیروزی', 'یوسف آباد', 'جنت آباد', 'شهرک غرب', 'میرداماد', 'پاسداران', 'تهرانپارس'];
  const HASHTAGS = ['فوری', 'معاوضه', 'سرمایه گذاری', 'نوساز', 'مشتری جدی'];
  if (!world.store.list('district', owner).length) {
    DISTRICTS.forEach((title, i) => world.store.insert('district', owner, { _id: fixtures.fixedId(64, i + 1), title, user_ref: owner }));
  }
  if (!world.store.list('hashtag', owner).length) {
    HASHTAGS.forEach((title, i) => world.store.insert('hashtag', owner, { _id: fixtures.fixedId(80, i + 1), title, user_ref: owner }));
  }
  if (!world.store.list('contact', owner).length) {
    for (let i = 0; i < 300; i += 1) {
      world.store.insert('contact', owner, {
        _id: fixtures.fixedId(96, i + 1), name_family: `${r.pick(FIRST)} ${r.pick(LAST)}`,
        mobile_1: `0912${String(2000000 + i).padStart(7, '0')}`, mobile_2: null, phone_1: null, phone_2: null,
        address: null, job: null, type: [r.pick([1, 2, 5, 6, 18])],
      });
    }
  }
}

// Demo: 2,000 files over the agency's members, districts and hashtags, from a fixed seed; a world
// made with `demoFiles` n holds the first n of them (tests that never count the files download
// fewer).
function seedDemo(world) {
  const count = world.options.demoFiles ?? 2000;
  const r = fixtures.rng(20240611);
  const owner = world.fixture.logins[0].user_id;
  const people = agencyAccounts(world, owner);
  seedDemoCompanions(world, owner, r);
  const districts = world.store.list('district', owner);
  const hashtags = world.store.list('hashtag', owner);
  const contacts = world.store.list('contact', owner);
  const base = Date.UTC(2024, 0, 1);
  // The agency's files lie in its own city, which each file names as the real server's do.
  const ownerAccount = world.store.get('account', owner);
  const city = (ownerAccount && ownerAccount.city_ref) || null;
  let logged = 0;
  for (let i = 0; i < count; i += 1) {
    const trade = r.chance(0.7) ? r.int(1, 4) : r.int(5, 8);
    const type = r.pick([50, 51, 52, 53, 54, 55, 56, 57, 58, 60, 62, 65]);
    const price1 = r.int(50, 5000) * 1000000;
    const price2 = trade === 2 || trade === 6 ? r.int(1, 80) * 1000000 : 0;
    const agent = r.chance(0.25) ? null : r.pick(people.slice(1));
    const date = base + r.int(0, 300) * 86400000 + r.int(0, 86399) * 1000;
    const contact = contacts.length ? r.pick(contacts) : null;
    const f = {
      _id: fixtures.fixedId(16, i + 1),
      type,
      trade_ref: r.chance(0.05) ? trade + 8 : trade,
      label: r.pick([1, 2, 3, 3, 3]),
      user_ref: owner,
      agent_ref: agent,
      city_ref: city,
      code: { auto: 1001 + i, manual: null },
      // The description names the file by its own code, as the cards and the details show it.
      info: { desc: `فایل نمونه ${1001 + i}`, address: `خیابان ${r.pick(STREETS)}، پلاک ${r.int(1, 200)}`, room: r.int(0, 5), floor_one: r.int(0, 12), floor_all: r.int(1, 15), build_year: r.int(1370, 1403) },
      meter: { area: r.int(40, 400), home: r.int(40, 300) },
      price: { price_1: price1, price_2: price2 },
      dates: { register: date, create: date },
      status: { pin: false, delete: r.chance(0.02), is_private: r.chance(0.1), ad: 0 },
      district: districts.length ? [r.pick(districts)].map((d) => ({ _id: d._id, title: d.title })) : [],
      hashtag: hashtags.length && r.chance(0.3) ? [r.pick(hashtags)].map((h) => ({ _id: h._id, title: h.title })) : [],
      customer_ref: contact || { name_family: `${r.pick(FIRST)} ${r.pick(LAST)}`, mobile_1: `0912${String(r.int(0, 9999999)).padStart(7, '0')}` },
      map: { lat: 35.68 + r.next() * 0.12, lng: 51.3 + r.next() * 0.2 },
      parking: r.chance(0.6) ? [1] : [],
      facilities: r.chance(0.5) ? [r.int(1, 6)] : [],
      // Every fourth file has a picture (chosen without the generator, so the rest stay as they were).
      media_links: i % 4 === 0 ? ['{files}images/property_1.png'] : [],
      ...(i % 4 === 0 ? { cover: '{files}images/property_1.png' } : {}),
      view: r.int(0, 40),
      created_at: date,
      tag_file: [],
      pins: [],
    };
    // An offer's or request's first price is the price of a metre and its second the whole,
    // as the file cards read them; a rent's are its deposit and its rent.
    // A shop's floor space is its building's (worked out, not drawn).
    if (type === 55) f.info.floor_space = f.meter.home;
    if (trade !== 2 && trade !== 6) {
      // The price of a metre of the measure the file is shown by: the building's for a flat or an
      // office, the shop's own, the land's for the rest.
      const measure = type === 50 || type === 54 ? f.meter.home : type === 55 ? f.info.floor_space : f.meter.area;
      f.price = { price_1: trade === 3 || trade === 7 ? 0 : Math.round(price1 / measure / 1000) * 1000, price_2: price1 };
    }
    // A partnership's amounts are its grant and its amount, where its form and its card read them.
    // (Worked out from the values drawn above, so that the files after it stay as they were.)
    if (trade === 3 || trade === 7) {
      f.info.grant_amount = Math.round(price1 / 5 / 1000000) * 1000000;
      f.info.amount_of_interest = price1;
    }
    // A file with its own parking has as many places as its counter says.
    if (f.parking.length) f.info.num_parking = 1 + (i % 3);
    world.store.insert('property', owner, f);
    if (r.chance(0.1)) markNotSeen(world, f._id, [owner]);
    // A change history for the first few files of the demo's first hashtag, so that every file
    // the history page is opened on from that hashtag's list has one.
    if (hashtags.length && f.hashtag.some((h) => h._id === hashtags[0]._id) && logged < DEMO_LOGGED) {
      seedDemoLog(world, f, owner, people, logged);
      logged += 1;
    }
  }
}

const DEMO_LOGGED = 10;

// Three entries in the server's wording (HTML with bold text and line breaks), oldest first.
function seedDemoLog(world, f, owner, people, n) {
  const who = people.length > 1 ? people[1] : owner;
  const entries = [
    [1, '<b>فایل ثبت شد</b><br>کد فایل: ' + f.code.auto],
    [2, '<b>قیمت</b> تغییر کرد<br>از ' + (f.price.price_1 + 100000000).toLocaleString('en-US') + ' به ' +
        f.price.price_1.toLocaleString('en-US') + ' تومان'],
    [2, '<b>آدرس</b> ویرایش شد<br>' + f.info.address],
  ];
  state(world).logs.set(f._id, entries.map(([type, what], k) => {
    const author = k === 0 ? owner : who;
    const time = f.created_at + (k + 1) * 3600000;
    return {
      _id: fixtures.fixedId(18, n * entries.length + k + 1),
      file_ref: f._id, user_ref: author, type, platform: 64, desc: logDesc(world, what, author, time), created_at: time,
    };
  }));
}

function seed(world, fixtureName) {
  if (fixtureName === 'demo') seedDemo(world);
  else seedSmall(world);
}

module.exports = { register, registerTest, seed, seedOrder: 60, notSeenItems, emitAction };
