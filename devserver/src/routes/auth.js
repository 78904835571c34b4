'use strict';
// Sign-in by SMS code, account login, token refresh.

const { obj, str, object } = require('../core/body');
const { bad, unauthorized, forbidden } = require('../core/envelope');
const { bearer, requireUser } = require('../core/sessions');
const accounts = require('../core/accounts');

const MOBILE = /^09\d{9}$/;
const WRONG_CODE = 'کد وارد شده صحیح نمی باشد.';

function state(world) {
  if (!world.state.auth) world.state.auth = { verified: new Map() };
  return world.state.auth;
}

function register(router, world) {
  router.post('/auth/request-code', (req, res) => {
    const mobile = str(obj(req), 'mobile', { required: true });
    if (!MOBILE.test(mobile)) throw bad('تلفن همراه وارد شده معتبر نمی باشد!');
    world.sms.push({ mobile, code: world.smsCode, time: world.clock.now() });
    res.ok(true);
  });

  router.post('/auth/verify-code', (req, res) => {
    const body = obj(req);
    const mobile = str(body, 'mobile', { required: true });
    const code = str(body, 'code', { required: true });
    if (!MOBILE.test(mobile)) throw bad('تلفن همراه وارد شده معتبر نمی باشد!');
    const asked = world.sms.some((s) => s.mobile === mobile);
    if (!asked || code !== world.smsCode) throw bad(WRONG_CODE);
    state(world).verified.set(mobile, world.clock.now());
    // A number seen for the first time gets its own account, as a sign-up.
    let account = accounts.accountByMobile(world, mobile);
    if (!account) {
      account = world.store.save('account', null, {
        mobile, name_family: null, business_name: null, profile_image: null, status: { type: 1, text: 'فعال' },
        national_code: '', email_verified: 0, sms_active: false, reset: [],
      });
    }
    res.ok({
      account,
      agent: accounts.membershipsOfMobile(world, mobile).map((m) => accounts.membershipView(world, m)),
    });
  });

  router.post('/auth/login', (req, res) => {
    const body = obj(req);
    const userId = str(body, 'user_id', { required: true, allowEmpty: false });
    const agentId = str(body, 'agent_id');
    const mobile = str(body, 'mobile', { required: true });
    const code = str(body, 'code');
    const device = object(body, 'device');
    const platform = device ? device.platform : undefined;
    const ask = { user_id: userId, agent_id: agentId || undefined, mobile, platform };

    if (code !== undefined && code !== '') {
      if (code !== world.smsCode || !state(world).verified.has(mobile)) throw bad(WRONG_CODE);
      const identity = accounts.resolveIdentity(world, ask);
      const session = accounts.openSession(world, identity, device);
      return res.ok(accounts.loginData(world, session));
    }

    // Without a code the login needs the live tokens of that very account.
    const { session } = world.sessions.lookup(bearer(req));
    // No live token (none, unknown or expired): 401, so the client renews and asks again.
    if (!session) throw unauthorized();
    const identity = accounts.resolveIdentity(world, ask);
    const sameMembership = (identity.membership ? identity.membership._id : null) === session.membershipId;
    if (session.accountId !== identity.accountId || session.ownerId !== identity.ownerId || !sameMembership) {
      throw forbidden();
    }
    if (device) world.recordDevice(session, device);
    res.ok(accounts.loginData(world, session));
  });

  router.post('/auth/refresh', (req, res) => {
    const body = obj(req);
    const refresh = str(body, 'refresh_token', { required: true });
    str(body, 'access_token');
    const session = world.sessions.refresh(refresh);
    if (!session) throw unauthorized();
    res.ok({ access_token: session.accessToken, refresh_token: session.refreshToken });
  });

  router.post('/auth/web-login', requireUser(world), (req, res) => {
    res.ok({ url: `${world.base}web/login?session=${req.session.id}` });
  });
}

module.exports = { register, seedOrder: 10 };
