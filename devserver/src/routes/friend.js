'use strict';
// The friends of an account: other accounts it keeps at hand (to send files to, to converse
// with), found by mobile number.

const { obj, str } = require('../core/body');
const { bad, notFound, conflict } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const accounts = require('../core/accounts');
const fixtures = require('../core/fixtures');

const MOBILE = /^09\d{9}$/;

function state(world) {
  if (!world.state.friend) world.state.friend = { friends: new Map() };
  return world.state.friend;
}

function friendsOf(world, accountId) {
  let set = state(world).friends.get(accountId);
  if (!set) {
    set = new Set();
    state(world).friends.set(accountId, set);
  }
  return set;
}

// What another account sees of an account.
function summary(acc) {
  return {
    _id: acc._id, mobile: acc.mobile, name_family: acc.name_family ?? null,
    business_name: acc.business_name ?? null, profile_image: acc.profile_image ?? null,
  };
}

function register(router, world) {
  const user = requireUser(world);

  router.get('/friend', user, (req, res) => {
    const list = [...friendsOf(world, req.me.accountId)].map((id) => accounts.accountOf(world, id)).filter(Boolean);
    res.ok(list.map(summary));
  });

  router.get('/friend/search', user, (req, res) => {
    const mobile = req.query.mobile;
    if (typeof mobile !== 'string' || !MOBILE.test(mobile)) throw bad('تلفن همراه وارد شده معتبر نمی باشد!');
    const acc = accounts.accountByMobile(world, mobile);
    if (!acc) throw notFound('کاربری با این شماره یافت نشد.');
    res.ok({ ...summary(acc), is_friend: friendsOf(world, req.me.accountId).has(acc._id) });
  });

  router.post('/friend', user, (req, res) => {
    const id = str(obj(req), 'friend_id', { required: true });
    const acc = accounts.accountOf(world, id);
    if (!acc) throw notFound();
    if (acc._id === req.me.accountId) throw bad();
    const set = friendsOf(world, req.me.accountId);
    if (set.has(acc._id)) throw conflict();
    set.add(acc._id);
    res.ok(summary(acc));
  });

  router.delete('/friend/:id', user, (req, res) => {
    const set = friendsOf(world, req.me.accountId);
    if (!set.delete(req.params.id)) throw notFound();
    res.ok({ _id: req.params.id });
  });
}

// Seeds: fixtures/<fixture>/friend.json ({"<account id>": [friend ids]}).
function seed(world, fixtureName) {
  const data = fixtures.load('friend', fixtureName);
  if (!data) return;
  for (const [id, list] of Object.entries(data)) for (const f of list) friendsOf(world, id).add(f);
}

module.exports = { register, seed, friendsOf };
