'use strict';
// Announcements shown at the top of the main screen, per platform, with who has seen them.

const { queryInt } = require('../core/body');
const { bad, notFound } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const fixtures = require('../core/fixtures');
const { expand } = require('./conversation');

function state(world) {
  if (!world.state.announcement) world.state.announcement = { list: [], seen: new Map() };
  return world.state.announcement;
}

function view(world, a, accountId) {
  const seen = state(world).seen.get(a._id);
  return {
    _id: a._id, url: expand(world, a.url), image: expand(world, a.image), lottie: expand(world, a.lottie),
    unseen: !(seen && seen.has(accountId)), type: a.type, force: a.force, version: a.version, platform: a.platform,
  };
}

function register(router, world) {
  const user = requireUser(world);

  // ?version=<build>&platform=<code>: the announcements for that platform (or for all).
  router.get('/announcement/latest', user, (req, res) => {
    const version = queryInt(req, 'version');
    const platform = queryInt(req, 'platform');
    if (version === undefined || platform === undefined) throw bad();
    const list = state(world).list.filter((a) => a.platform === null || a.platform === platform);
    res.ok(list.map((a) => view(world, a, req.me.accountId)));
  });

  router.post('/announcement/seen/:id', user, (req, res) => {
    const a = state(world).list.find((x) => x._id === req.params.id);
    if (!a) throw notFound();
    const seen = state(world).seen.get(a._id) || new Set();
    seen.add(req.me.accountId);
    state(world).seen.set(a._id, seen);
    res.ok(true);
  });
}

// Seeds: fixtures/<fixture>/announcement.json ({"announcements": [...]}); links may name a served
// file as "{files}<name>".
function seed(world, fixtureName) {
  const data = fixtures.load('announcement', fixtureName);
  if (!data) return;
  state(world).list = (data.announcements || []).map((a) => ({
    _id: a._id, url: a.url ?? null, image: a.image ?? null, lottie: a.lottie ?? null, type: a.type ?? null,
    force: a.force ?? false, version: a.version ?? null, platform: a.platform ?? null,
  }));
}

module.exports = { register, seed };
