'use strict';
// Identifiers and times of one world. Ids look like the real server's: 24 lowercase hex digits,
// 8 of seconds and 16 of a per-world counter, so they sort by creation. Times are milliseconds
// since the epoch and strictly rise within a world, so "after T" queries never miss a change
// made in the same millisecond.

const crypto = require('crypto');

class Clock {
  // `offsetMs`: how far the world's clock runs from the machine's (a test of a computer whose
  // clock is wrong sets the server's instead).
  constructor(offsetMs = 0) {
    this.last = 0;
    this.offset = offsetMs;
  }

  // The world's wall time, without the rising guarantee (the Date header).
  wall() {
    return Date.now() + this.offset;
  }

  now() {
    const t = this.wall();
    this.last = t > this.last ? t : this.last + 1;
    return this.last;
  }
}

class IdMaker {
  constructor(seed) {
    // A per-world start value keeps ids of two worlds apart; the fixture's seeded ids are fixed.
    this.counter = BigInt('0x' + (seed || crypto.randomBytes(6).toString('hex'))) << 16n;
  }

  next() {
    this.counter += 1n;
    const secs = Math.floor(Date.now() / 1000).toString(16).padStart(8, '0').slice(-8);
    return secs + (this.counter & 0xffffffffffffffffn).toString(16).padStart(16, '0');
  }
}

function isId(value) {
  return typeof value === 'string' && /^[0-9a-f]{24}$/.test(value);
}

function randomToken(bytes = 24) {
  return crypto.randomBytes(bytes).toString('hex');
}

module.exports = { Clock, IdMaker, isId, randomToken };
