'use strict';
// One world: its own HTTP server on a loopback port with the REST routes under /v1 and /v2,
// the live channel, the served files, the /__test/ routes, and its seeded records.

const http = require('http');
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const express = require('express');

const { Clock, IdMaker, randomToken } = require('./ids');
const { envelopeMiddleware, makeRouter, sendFail, guard, handleError } = require('./envelope');
const { bodyParsers } = require('./body');
const { Store } = require('./store');
const { Sessions } = require('./sessions');
const { Live } = require('./live');
const { Faults } = require('./faults');
const { RequestLog } = require('./requestlog');
const { Files } = require('./files');
const archives = require('./archives');
const fixtures = require('./fixtures');
const testRoutes = require('./testroutes');
const persist = require('./persist');

const ROUTES_DIR = path.resolve(__dirname, '..', 'routes');

// Every module under src/routes, in seeding order (`seedOrder`, default 50, then file name).
function loadModules() {
  const names = fs.readdirSync(ROUTES_DIR).filter((n) => n.endsWith('.js')).sort();
  const mods = names.map((n) => ({ name: path.basename(n, '.js'), mod: require(path.join(ROUTES_DIR, n)) }));
  return mods.sort((a, b) => (a.mod.seedOrder ?? 50) - (b.mod.seedOrder ?? 50) || (a.name < b.name ? -1 : 1));
}

function randomPassword() {
  const up = 'ABCDEFGHJKLMNPQRSTUVWXYZ';
  const low = 'abcdefghjkmnpqrstuvwxyz';
  const pick = (set) => set[crypto.randomInt(set.length)];
  let digits = '';
  for (let i = 0; i < 6; i += 1) digits += crypto.randomInt(10);
  return pick(up) + pick(up) + digits + pick(low) + pick(low);
}

function randomRelayToken() {
  const set = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  let t = '';
  for (let i = 0; i < 35; i += 1) t += set[crypto.randomInt(set.length)];
  return t;
}

const DEFAULTS = {
  fixture: 'small',
  host: '127.0.0.1',
  port: 0,
  tokenTtlMs: 15 * 60 * 1000,
  pingIntervalMs: 25000,
  pingTimeoutMs: 20000,
};

class World {
  constructor(options = {}) {
    this.options = { ...DEFAULTS, ...options };
    if (!fixtures.exists(this.options.fixture)) throw new Error(`unknown fixture ${this.options.fixture}`);
    const files = this.options.demoFiles;
    if (files !== undefined && !(Number.isInteger(files) && files >= 0 && files <= 2000)) {
      throw new Error('demoFiles must be a whole number from 0 to 2000');
    }
    this.id = randomToken(6);
    const offset = this.options.clockOffsetMs;
    if (offset !== undefined && !(Number.isInteger(offset) && Math.abs(offset) <= 24 * 3600 * 1000)) {
      throw new Error('clockOffsetMs must be a whole number of milliseconds within a day');
    }
    this.clock = new Clock(offset || 0);
    this.ids = new IdMaker();
    // With `saveFile` the world is loaded from that file when it exists and saved there as it
    // changes (persist.js).
    const saved = this.options.saveFile && fs.existsSync(this.options.saveFile)
      ? persist.read(this.options.saveFile) : null;
    const keep = { ...fixtures.secrets(this.options.fixture), ...((saved && saved.secrets) || {}) };
    this.smsCode = this.options.smsCode || keep.smsCode || String(crypto.randomInt(100000, 1000000));
    this.archivePassword = this.options.archivePassword || keep.archivePassword || randomPassword();
    this.relayToken = this.options.relayToken || keep.relayToken || randomRelayToken();
    this.modules = loadModules();
    this.state = {}; // per-module scratch space: world.state[moduleName]
    this.reset();
    if (saved) persist.restore(this, saved);
    this.saver = this.options.saveFile ? new persist.Saver(this, this.options.saveFile) : null;
  }

  // Something may have changed: a saved world is written again shortly.
  changed() {
    if (this.saver) this.saver.schedule();
  }

  // Fresh records, logs and sessions from the fixture (also /__test/reset).
  reset() {
    this.store = new Store(this);
    this.sessions = this.sessions || new Sessions(this);
    this.sessions.clear();
    this.requests = this.requests || new RequestLog(this);
    this.requests.clear();
    this.faults = this.faults || new Faults();
    this.faults.clear();
    this.files = new Files();
    for (const kind of archives.kinds()) {
      this.files.putLazy(`archives/${kind}.zip`, () => archives.build(kind, this.archivePassword));
    }
    this.sms = [];
    this.state = {};
    fixtures.seedCore(this, this.options.fixture);
    for (const { mod } of this.modules) if (typeof mod.seed === 'function') mod.seed(this, this.options.fixture);
    if (this.live) {
      this.live.refuse = 0;
      for (const s of this.live.sockets()) s.disconnect(true);
    }
  }

  buildApp() {
    const app = express();
    app.disable('x-powered-by');
    app.set('etag', false);
    app.use(envelopeMiddleware(this));
    // The Date of every answer follows the world's clock, as a server's does its own.
    if (this.clock.offset) {
      app.use((req, res, next) => {
        res.setHeader('Date', new Date(this.clock.wall()).toUTCString());
        next();
      });
    }
    app.use(...bodyParsers());
    app.use(this.requests.middleware());
    app.use((req, res, next) => {
      // Served files and test reads change nothing; any other request may.
      const reads = req.method === 'GET' && /^\/(files|stream|tiles|__test)\//.test(req.path);
      if (!reads) res.on('finish', () => this.changed());
      next();
    });
    app.use(this.faults.middleware());

    const test = makeRouter();
    testRoutes.register(test, this);
    for (const { mod } of this.modules) if (typeof mod.registerTest === 'function') mod.registerTest(test, this);
    app.use('/__test', test);

    const api = makeRouter();
    for (const { mod } of this.modules) if (typeof mod.register === 'function') mod.register(api, this);
    app.use('/v1', api);
    app.use('/v2', api);

    // Routes outside the versioned API (geocoder, relay): modules register them on `root`.
    const root = makeRouter();
    for (const { mod } of this.modules) if (typeof mod.registerRoot === 'function') mod.registerRoot(root, this);
    app.use(root);

    app.get('/files/*', guard(this.files.handler({ withLength: true })));
    app.head('/files/*', guard(this.files.handler({ withLength: true })));
    app.get('/stream/*', guard(this.files.handler({ withLength: false })));

    app.use((req, res) => sendFail(res, 404));
    app.use((err, req, res, next) => handleError(err, req, res));
    return app;
  }

  start() {
    this.app = this.buildApp();
    this.server = http.createServer(this.app);
    this.server.keepAliveTimeout = 5000;
    this.live = new Live(this, this.server);
    this.connections = new Set();
    this.server.on('connection', (c) => {
      this.connections.add(c);
      c.on('close', () => this.connections.delete(c));
    });
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.options.port, this.options.host, () => {
        this.port = this.server.address().port;
        resolve(this);
      });
    });
  }

  get base() {
    return `http://${this.options.host}:${this.port}/`;
  }

  describe() {
    return {
      id: this.id,
      fixture: this.options.fixture,
      port: this.port,
      endpoint: this.base,
      socket: this.base + 'socket.io/',
      geocoder: this.base + 'geocoder/',
      relay: `${this.base}relay/${this.relayToken}/`,
      relayToken: this.relayToken,
      files: this.base + 'files/',
      test: this.base + '__test/',
      archivePassword: this.archivePassword,
      smsCode: this.smsCode,
    };
  }

  // Remembers the device a session joined with (the account's device list).
  recordDevice(session, device, ip) {
    const deviceId = typeof device.deviceId === 'string' ? device.deviceId : '';
    let rec = this.store.all('device').find((d) => d.account_ref === session.accountId && d.device_id === deviceId);
    if (!rec) {
      rec = { account_ref: session.accountId, device_id: deviceId, token: randomToken(16) };
    }
    Object.assign(rec, {
      app: device.app, model: device.model, os: device.os,
      current_version: device.version === undefined ? undefined : String(device.version),
      platform: device.platform, ip: ip || '127.0.0.1', last_seen: this.clock.now(),
    });
    this.store.insert('device', session.ownerId, rec);
    session.deviceRecordId = rec._id;
    this.changed();
    return rec;
  }

  stop() {
    if (this.saver) this.saver.flush();
    return new Promise((resolve) => {
      if (!this.server) return resolve();
      this.live.close();
      for (const c of this.connections) c.destroy();
      this.server.close(() => resolve());
    });
  }
}

module.exports = { World, DEFAULTS };
