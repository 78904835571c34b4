'use strict';
// The world manager: one process that starts and stops worlds for parallel tests.
//   POST   /__test/worlds {"fixture": "small"|"demo", ...world options} -> the world's description
//   GET    /__test/worlds                                              -> descriptions of the live worlds
//   DELETE /__test/worlds/<id>                                         -> stops that world
//   GET    /__test/ping                                                -> {"ok": true, "pid"}
//   POST   /__test/shutdown                                            -> stops every world and exits

const http = require('http');
const express = require('express');
const { World } = require('./world');

const OPTION_KEYS = ['fixture', 'tokenTtlMs', 'pingIntervalMs', 'pingTimeoutMs', 'smsCode', 'archivePassword', 'demoFiles', 'clockOffsetMs'];

class Manager {
  constructor({ host = '127.0.0.1', port = 0, idleExitMs = 0 } = {}) {
    this.host = host;
    this.port = port;
    this.idleExitMs = idleExitMs;
    this.worlds = new Map();
    this.lastUse = Date.now();
  }

  async createWorld(body) {
    const options = {};
    for (const k of OPTION_KEYS) if (body[k] !== undefined) options[k] = body[k];
    const world = new World(options);
    await world.start();
    this.worlds.set(world.id, world);
    return world;
  }

  app() {
    const app = express();
    app.use(express.json());
    app.use((req, res, next) => {
      this.lastUse = Date.now();
      next();
    });
    app.get('/__test/ping', (req, res) => res.json({ ok: true, pid: process.pid, worlds: this.worlds.size }));
    app.post('/__test/worlds', async (req, res) => {
      try {
        const world = await this.createWorld(req.body && typeof req.body === 'object' ? req.body : {});
        res.json(world.describe());
      } catch (e) {
        res.status(400).json({ statusCode: 400, message: String(e.message || e) });
      }
    });
    app.get('/__test/worlds', (req, res) => res.json([...this.worlds.values()].map((w) => w.describe())));
    app.delete('/__test/worlds/:id', async (req, res) => {
      const w = this.worlds.get(req.params.id);
      if (!w) return res.status(404).json({ statusCode: 404, message: 'no such world' });
      this.worlds.delete(w.id);
      await w.stop();
      res.json({ ok: true });
    });
    app.post('/__test/shutdown', async (req, res) => {
      res.json({ ok: true });
      setImmediate(() => this.shutdown());
    });
    app.use((req, res) => res.status(404).json({ statusCode: 404, message: 'not found' }));
    app.use((err, req, res, next) => res.status(400).json({ statusCode: 400, message: 'bad request' }));
    return app;
  }

  start() {
    this.server = http.createServer(this.app());
    if (this.idleExitMs > 0) {
      // A manager left behind (a killed test run) goes away on its own.
      this.idleTimer = setInterval(() => {
        if (Date.now() - this.lastUse > this.idleExitMs) this.shutdown();
      }, Math.min(this.idleExitMs, 60000));
      this.idleTimer.unref();
    }
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.port, this.host, () => {
        this.port = this.server.address().port;
        resolve(this);
      });
    });
  }

  get url() {
    return `http://${this.host}:${this.port}/`;
  }

  async shutdown() {
    if (this.closing) return;
    this.closing = true;
    await Promise.all([...this.worlds.values()].map((w) => w.stop()));
    this.worlds.clear();
    if (this.onExit) this.onExit();
    // The last answers are on their way; nothing else needs to finish.
    this.server.close();
    setTimeout(() => process.exit(0), 50);
  }
}

module.exports = { Manager };
