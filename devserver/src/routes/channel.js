'use strict';
// The public channel of an account: create, edit, remove, link names, settings, and the files
// published on it. One channel per account; its link name is unique across the world.

const { obj, str, int, list, object } = require('../core/body');
const { bad, notFound, forbidden, conflict } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const fixtures = require('../core/fixtures');
const { agencyAccounts } = require('../core/accounts');
const { expand } = require('./conversation');

// Letters, digits and "_", 4 to 32 of them, starting with a letter.
const LINK = /^[A-Za-z][A-Za-z0-9_]{3,31}$/;

function state(world) {
  if (!world.state.channel) world.state.channel = { channels: new Map(), published: new Map() };
  return world.state.channel;
}

// The channel of an account, or undefined.
function channelOf(world, accountId) {
  for (const c of state(world).channels.values()) if (c.user_ref === accountId) return c;
  return undefined;
}

function view(world, c) {
  return {
    user_ref: c.user_ref, _id: c._id, title: c.title, image: expand(world, c.image), link: c.link,
    description: c.description, permission: c.permission, agents: [...c.agents],
  };
}

function linkTaken(world, link, exceptId) {
  const wanted = link.toLowerCase();
  for (const c of state(world).channels.values()) if (c._id !== exceptId && c.link.toLowerCase() === wanted) return true;
  return false;
}

// The asker's own channel by id; 404 for anyone else's.
function ownChannel(world, me, id) {
  const c = state(world).channels.get(id);
  if (!c || c.user_ref !== me.accountId) throw notFound();
  return c;
}

function readFields(body) {
  const fields = {
    title: str(body, 'title', { required: true }),
    description: str(body, 'description') ?? '',
    image: str(body, 'image') ?? '',
    link: str(body, 'link', { required: true }),
  };
  if (fields.title.trim() === '') throw bad('لطفا عنوان کانال را وارد نمایید!');
  if (!LINK.test(fields.link)) throw bad('لینک وارد شده نامعتبر است.');
  return fields;
}

function fileOf(world, me, id) {
  const f = world.store.get('property', id);
  if (!f || world.store.ownerOf(f._id) !== me.ownerId || !me.canSeeFile(f)) throw notFound();
  return f;
}

// The agency's devices hear the file's new channel status, as they hear its other actions.
function setAd(world, me, f, ad, publicInfo) {
  f.status = { ...(f.status || {}), ad };
  if (publicInfo) f.public_info = { ...(f.public_info || {}), ...publicInfo };
  world.store.save('property', world.store.ownerOf(f._id), f);
  require('./property').emitAction(world, me, 'status.ad', [{ file_id: f._id, value: ad }]);
}

function register(router, world) {
  const user = requireUser(world);

  router.get('/channel', user, (req, res) => {
    const c = channelOf(world, req.me.accountId);
    res.ok(c ? view(world, c) : null);
  });

  router.post('/channel', user, (req, res) => {
    const me = req.me;
    const fields = readFields(obj(req));
    if (channelOf(world, me.accountId)) throw conflict('شما قبلا کانال ساخته اید.');
    if (linkTaken(world, fields.link)) throw conflict('لینک وارد شده قبلا استفاده شده است.');
    const c = { _id: world.ids.next(), user_ref: me.accountId, ...fields, permission: 0, agents: [] };
    state(world).channels.set(c._id, c);
    res.ok(view(world, c));
  });

  router.put('/channel/edit/:id', user, (req, res) => {
    const c = ownChannel(world, req.me, req.params.id);
    const fields = readFields(obj(req));
    if (linkTaken(world, fields.link, c._id)) throw conflict('لینک وارد شده قبلا استفاده شده است.');
    Object.assign(c, fields);
    res.ok(view(world, c));
  });

  // The files published on it leave the channel with it.
  router.delete('/channel/remove/:id', user, (req, res) => {
    const c = ownChannel(world, req.me, req.params.id);
    for (const fileId of state(world).published.get(c._id) || []) {
      const f = world.store.get('property', fileId);
      if (f) setAd(world, req.me, f, 0);
    }
    state(world).published.delete(c._id);
    state(world).channels.delete(c._id);
    res.ok({ _id: c._id });
  });

  router.get('/channel/link_validator/:link', user, (req, res) => {
    const link = req.params.link;
    const own = channelOf(world, req.me.accountId);
    res.ok({ valid: LINK.test(link) && !linkTaken(world, link, own && own._id) });
  });

  // Permission bits and the agency's agents chosen for the channel; others are refused.
  router.put('/channel/setting/:id', user, (req, res) => {
    const me = req.me;
    const c = ownChannel(world, me, req.params.id);
    const body = obj(req);
    const permission = int(body, 'permission', { required: true });
    const agents = list(body, 'agents', { required: true, of: 'string' });
    if (permission < 0) throw bad();
    const members = agencyAccounts(world, me.ownerId);
    if (agents.some((a) => !members.includes(a))) throw bad();
    c.permission = permission;
    c.agents = [...new Set(agents)];
    res.ok(view(world, c));
  });

  router.put('/channel/property_add', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const c = ownChannel(world, me, str(body, 'channel_id', { required: true }));
    const f = fileOf(world, me, str(body, 'property_id', { required: true }));
    me.require(me.canShareFile(f));
    const info = {};
    const media = list(body, 'public_media', { of: 'string' });
    if (media !== undefined) info.public_media = media;
    const desc = str(body, 'public_description');
    if (desc !== undefined) info.public_description = desc;
    const district = str(body, 'public_district');
    if (district !== undefined) {
      if (!world.store.get('public_district', district)) throw bad();
      info.public_district = district;
    }
    const map = object(body, 'public_map');
    if (map !== undefined) {
      if (typeof map.lat !== 'number' || typeof map.lng !== 'number') throw bad();
      info.public_map = { lat: map.lat, lng: map.lng };
    }
    setAd(world, me, f, 1, info);
    const set = state(world).published.get(c._id) || new Set();
    set.add(f._id);
    state(world).published.set(c._id, set);
    res.ok({ channel_id: c._id, property_id: f._id, ...info });
  });

  router.put('/channel/property_remove', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const c = ownChannel(world, me, str(body, 'channel_id', { required: true }));
    const fileId = str(body, 'property_id', { required: true });
    const set = state(world).published.get(c._id);
    if (!set || !set.has(fileId)) throw notFound();
    set.delete(fileId);
    const f = world.store.get('property', fileId);
    if (f) setAd(world, me, f, 0);
    res.ok({ channel_id: c._id, property_id: fileId });
  });
}

// GET /__test/channel/published?channel=<id>: the file ids published on a channel.
function registerTest(router, world) {
  router.get('/channel/published', (req, res) => {
    const set = state(world).published.get(req.query.channel);
    res.json(set ? [...set] : []);
  });
}

// Adds a seeded channel.
function addChannel(world, c) {
  state(world).channels.set(c._id, {
    _id: c._id, user_ref: c.user_ref, title: c.title, description: c.description ?? '', image: c.image ?? '',
    link: c.link, permission: c.permission ?? 0, agents: c.agents ?? [],
  });
}

// Seeds: fixtures/<fixture>/channel.json ({"channels": [...]}).
function seed(world, fixtureName) {
  const data = fixtures.load('channel', fixtureName);
  if (!data) return;
  for (const c of data.channels || []) addChannel(world, c);
}

module.exports = { register, registerTest, seed, seedOrder: 70, channelOf, view, addChannel };
