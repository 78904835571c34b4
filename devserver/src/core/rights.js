'use strict';
// Who is asking, and what they may do. Built once per request (and per joined socket) from the
// session of the bearer token.
//
// Roles: the agency's manager is an account signed in for itself (no membership); a
// vice-manager (membership type 2) is at manager level too. Everyone else is a member whose
// access mask decides: add, edit (others' files), delete (others' files), phoneBook,
// sensitiveInfo (else owner contacts, street address and map are stripped: canSeeFileAddress),
// advancedSearch. Members see only the binders and shelves granted to them and files that are
// public or their own.

const Access = Object.freeze({
  add: 2, edit: 4, delete: 8, sensitiveInfo: 16, phoneBook: 32,
  loginWithDesktop: 64, loginWithAndroid: 128, loginWithIOS: 256, lockDevice: 1024, advancedSearch: 2048,
});

const AgentType = Object.freeze({ agent: 0, secretary: 1, viceManager: 2 });

// Membership status codes: 1 active, 2 suspended, 5 removed.
const Status = Object.freeze({ active: 1, suspended: 2, removed: 5 });

const PLATFORM_RIGHT = { 64: Access.loginWithDesktop, 128: Access.loginWithAndroid, 256: Access.loginWithIOS };

function hasBits(mask, bits) {
  return ((mask || 0) & bits) === bits;
}

function refId(v) {
  if (v && typeof v === 'object') return v._id;
  return v;
}

class Me {
  // session: {accountId, ownerId, membershipId}; world: for lookups.
  constructor(world, session) {
    this.world = world;
    this.session = session;
    this.accountId = session.accountId;
    this.ownerId = session.ownerId;
    this.membership = session.membershipId ? world.store.get('agent', session.membershipId) : null;
  }

  get account() { return this.world.store.get('account', this.accountId); }
  get owner() { return this.world.store.get('account', this.ownerId); }
  get isManager() { return !this.membership; }
  get type() { return this.membership ? this.membership.type : undefined; }
  get isManagerLevel() { return this.isManager || this.type === AgentType.viceManager; }
  get isSecretary() { return !this.isManager && this.type === AgentType.secretary; }
  get access() { return this.membership ? this.membership.access || 0 : 0; }

  has(right) {
    return this.isManagerLevel || hasBits(this.access, typeof right === 'string' ? Access[right] : right);
  }

  // The file is the asker's own: the manager owns the agency's files, a member the files it is
  // the agent of.
  ownsFile(file) {
    if (!file) return false;
    if (this.isManager) return refId(file.user_ref) === this.accountId;
    return refId(file.agent_ref) === this.accountId;
  }

  canAddFile() { return this.has('add'); }
  canEditFile(file) { return this.has('edit') || this.ownsFile(file); }
  canDeleteFile(file) { return this.has('delete') || this.ownsFile(file); }
  canSeePhoneBook() { return this.has('phoneBook'); }
  canSeeSensitiveInfo() { return this.has('sensitiveInfo'); }

  // The owner's contacts, the street address and the map of a file: with the right, on one's own
  // files, and on the files of a secretary, who registers them for the whole agency.
  canSeeFileAddress(file) {
    if (this.canSeeSensitiveInfo() || this.ownsFile(file)) return true;
    const agent = refId(file && file.agent_ref);
    return !!agent && secretariesOf(this.world, this.ownerId).has(agent);
  }

  // Publishing on the channel: manager level, a secretary, or the file's own agent; offers only.
  canShareFile(file) {
    const mayShare = this.isManagerLevel || this.isSecretary || this.ownsFile(file);
    return mayShare && typeof file.trade_ref === 'number' && file.trade_ref <= 4;
  }

  canSeeFile(file) {
    if (this.isManagerLevel || this.ownsFile(file)) return true;
    return !(file.status && file.status.is_private);
  }

  // Binders and shelves carry an "access" list of member account ids.
  canSeeGranted(record) {
    if (this.isManagerLevel) return true;
    return Array.isArray(record.access) && record.access.includes(this.accountId);
  }

  // Throwing checks for handlers.
  require(ok) {
    if (!ok) {
      const { forbidden } = require('./envelope');
      throw forbidden();
    }
  }

  requireManagerLevel() { this.require(this.isManagerLevel); }
}

// The account ids of an agency's secretaries, kept until any record changes.
function secretariesOf(world, ownerId) {
  return world.store.cached(`secretaries:${ownerId}`, () => new Set(world.store.list('agent', ownerId)
    .filter((m) => m.type === AgentType.secretary).map((m) => refId(m.agent_ref))));
}

// Why a membership may not sign in on a platform, or null when it may.
function loginRefusal(membership, platform) {
  if (!membership) return null;
  const status = membership.status && membership.status.type;
  if (status !== undefined && status !== Status.active) return 'حساب شما در این مشاور املاک غیر فعال شده است.';
  if (membership.type === AgentType.viceManager) return null;
  const right = PLATFORM_RIGHT[platform];
  if (right && !hasBits(membership.access, right)) return 'اجازه ورود با این دستگاه به شما داده نشده است.';
  return null;
}

module.exports = { Access, AgentType, Status, Me, hasBits, refId, loginRefusal };
