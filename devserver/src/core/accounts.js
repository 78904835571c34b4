'use strict';
// Accounts and agency memberships as the sign-in answers show them, and the sign-in itself
// (shared by POST /v1/auth/login and POST /__test/login).

const { refId, loginRefusal } = require('./rights');
const { notFound, forbidden } = require('./envelope');

// The agency an account manages itself is keyed by its own account id.
function accountOf(world, id) {
  return world.store.get('account', id);
}

function accountByMobile(world, mobile) {
  return world.store.all('account').find((a) => a.mobile === mobile);
}

// What another person of the agency may see of an account: not its national code, its own
// settings nor its e-mail. `viewer` (a Me, or absent for the account's own answers) reads it.
function accountFor(viewer, acc) {
  if (!acc || !viewer || viewer.accountId === acc._id) return acc;
  const out = { ...acc };
  delete out.national_code;
  delete out.setting;
  delete out.email_verified;
  if (out.info && typeof out.info === 'object') {
    out.info = { ...out.info };
    delete out.info.email;
  }
  return out;
}

// A membership as the sign-in answers show it: "agent_ref" and "user_ref" as account objects.
// Device tokens never leave the server. With a `viewer` the accounts are as that person may see
// them, and the member's devices only go to herself and the manager level.
function membershipView(world, m, viewer) {
  const member = refId(m.agent_ref);
  const out = {
    _id: m._id,
    type: m.type,
    access: m.access,
    status: m.status,
    reset: m.reset,
    date: m.date,
    agent_ref: accountFor(viewer, accountOf(world, member)) || null,
    user_ref: accountFor(viewer, accountOf(world, refId(m.user_ref))) || null,
    device: devicesOf(world, member),
  };
  if (viewer && !viewer.isManagerLevel && viewer.accountId !== member) delete out.device;
  return out;
}

function devicesOf(world, accountId) {
  return world.store.all('device').filter((d) => d.account_ref === accountId).map(deviceView);
}

function deviceView(d) {
  return {
    _id: d._id, app: d.app ?? null, model: d.model ?? null, os: d.os ?? null, ip: d.ip ?? null,
    current_version: d.current_version ?? null, last_seen: d.last_seen ?? null, platform: d.platform ?? null,
  };
}

// Memberships held by the accounts of a mobile number (removed ones left out).
function membershipsOfMobile(world, mobile) {
  const ids = new Set(world.store.all('account').filter((a) => a.mobile === mobile).map((a) => a._id));
  return world.store.all('agent').filter((m) => ids.has(refId(m.agent_ref)) && !(m.status && m.status.type === 5));
}

// Resolves who signs in: {accountId, ownerId, membership}. Throws 404 when the pair does not
// exist, 403 when the membership may not sign in on that platform.
function resolveIdentity(world, { user_id, agent_id, mobile, platform }) {
  if (agent_id) {
    const m = world.store.all('agent').find((x) => refId(x.user_ref) === user_id && refId(x.agent_ref) === agent_id
      && !(x.status && x.status.type === 5));
    const acc = accountOf(world, agent_id);
    if (!m || !acc) throw notFound('حساب کاربری یافت نشد.');
    if (mobile !== undefined && acc.mobile !== mobile) throw forbidden();
    const refusal = loginRefusal(m, platform);
    if (refusal) throw forbidden(refusal);
    return { accountId: agent_id, ownerId: user_id, membership: m };
  }
  const acc = accountOf(world, user_id);
  if (!acc) throw notFound('حساب کاربری یافت نشد.');
  if (mobile !== undefined && acc.mobile !== mobile) throw forbidden();
  return { accountId: user_id, ownerId: user_id, membership: null };
}

// The login answer's data for a session.
function loginData(world, session) {
  const data = { account: accountOf(world, session.accountId) };
  if (session.membershipId) {
    const m = world.store.get('agent', session.membershipId);
    if (m) {
      data.agent = { ...membershipView(world, m, { accountId: session.accountId }) };
      delete data.agent.device;
    }
  }
  data.access_token = session.accessToken;
  data.refresh_token = session.refreshToken;
  return data;
}

// The agency's people: the manager and every member not removed.
function agencyAccounts(world, ownerId) {
  return [ownerId].concat(world.store.list('agent', ownerId)
    .filter((m) => !(m.status && m.status.type === 5)).map((m) => refId(m.agent_ref)));
}

// Opens a new session for an identity and records its device.
function openSession(world, identity, device) {
  const session = world.sessions.create({
    accountId: identity.accountId,
    ownerId: identity.ownerId,
    membershipId: identity.membership ? identity.membership._id : null,
    device,
  });
  if (device && typeof device === 'object') world.recordDevice(session, device);
  return session;
}

module.exports = {
  accountFor,
  accountOf, accountByMobile, membershipView, devicesOf, deviceView, membershipsOfMobile,
  resolveIdentity, loginData, openSession, agencyAccounts,
};
