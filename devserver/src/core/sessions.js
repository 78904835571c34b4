'use strict';
// Sign-in sessions: one per signed-in device and account. Access tokens expire (the world's
// `tokenTtlMs`, and at once after /__test/expire-tokens); refresh tokens rotate: each refresh
// answers a new pair and the old refresh token stops working.

const { randomToken } = require('./ids');
const { Me } = require('./rights');
const { unauthorized } = require('./envelope');

class Sessions {
  constructor(world) {
    this.world = world;
    this.byAccess = new Map();
    this.byRefresh = new Map();
  }

  // identity: {accountId, ownerId, membershipId, device}
  create(identity) {
    const s = {
      id: randomToken(8),
      accountId: identity.accountId,
      ownerId: identity.ownerId,
      membershipId: identity.membershipId || null,
      device: identity.device || null,
      createdAt: this.world.clock.now(),
    };
    this.issue(s);
    return s;
  }

  issue(s) {
    if (s.accessToken) this.byAccess.delete(s.accessToken);
    if (s.refreshToken) this.byRefresh.delete(s.refreshToken);
    s.accessToken = randomToken();
    s.refreshToken = randomToken();
    s.accessExpires = Date.now() + this.world.options.tokenTtlMs;
    this.byAccess.set(s.accessToken, s);
    this.byRefresh.set(s.refreshToken, s);
    return s;
  }

  // The live session of an access token; `expired` tells an expired token from an unknown one.
  lookup(accessToken) {
    if (!accessToken) return { session: null, expired: false };
    const s = this.byAccess.get(accessToken);
    if (!s) return { session: null, expired: false };
    if (Date.now() >= s.accessExpires) return { session: null, expired: true, stale: s };
    return { session: s, expired: false };
  }

  // Rotates the pair of a refresh token; null when the token is unknown, revoked or already used.
  refresh(refreshToken) {
    const s = this.byRefresh.get(refreshToken);
    if (!s) return null;
    return this.issue(s);
  }

  expireAll() {
    for (const s of this.byAccess.values()) s.accessExpires = 0;
  }

  revokeRefresh() {
    this.byRefresh.clear();
  }

  // Ends every session of an account inside an agency (removed or suspended members).
  endFor(accountId, ownerId) {
    for (const [t, s] of this.byAccess) {
      if (s.accountId === accountId && (ownerId === undefined || s.ownerId === ownerId)) {
        this.byAccess.delete(t);
        this.byRefresh.delete(s.refreshToken);
      }
    }
  }

  list() {
    return [...new Set(this.byAccess.values())];
  }

  // Ends one session only (a device signed out), leaving the account's others.
  end(s) {
    this.byAccess.delete(s.accessToken);
    this.byRefresh.delete(s.refreshToken);
  }

  clear() {
    this.byAccess.clear();
    this.byRefresh.clear();
  }
}

function bearer(req) {
  const h = req.headers.authorization;
  if (typeof h !== 'string') return '';
  const m = /^Bearer\s?(.*)$/i.exec(h);
  return m ? m[1].trim() : '';
}

// Middleware: the request must carry a live access token; sets req.me (rights.Me).
function requireUser(world) {
  return (req, res, next) => {
    const { session } = world.sessions.lookup(bearer(req));
    if (!session) throw unauthorized();
    req.session = session;
    req.me = new Me(world, session);
    next();
  };
}

// Middleware: like requireUser, and the asker must be at manager level.
function requireManager(world) {
  const user = requireUser(world);
  return (req, res, next) => user(req, res, () => {
    req.me.requireManagerLevel();
    next();
  });
}

module.exports = { Sessions, bearer, requireUser, requireManager };
