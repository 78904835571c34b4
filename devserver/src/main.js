#!/usr/bin/env node
'use strict';
// The server double.
//   node src/main.js manager [--port N] [--state-file F] [--idle-exit-ms N]
//       the world manager; with --state-file it writes {"url", "pid"} there once listening and
//       removes it on exit.
//   node src/main.js world [--fixture demo] [--port 8765] [--host 127.0.0.1] [--sms-code C]
//                          [--archive-password P] [--relay-token T] [--save F]
//       one world in the foreground (scripts/run); prints its description as one JSON line.
//       With --save the world is loaded from F when F exists, and kept saved there.

const fs = require('fs');
const { Manager } = require('./core/manager');
const { World } = require('./core/world');

function parse(argv) {
  const out = { _: [] };
  for (let i = 0; i < argv.length; i += 1) {
    const a = argv[i];
    if (a.startsWith('--')) {
      const key = a.slice(2);
      const next = argv[i + 1];
      if (next === undefined || next.startsWith('--')) out[key] = true;
      else {
        out[key] = next;
        i += 1;
      }
    } else out._.push(a);
  }
  return out;
}

// The double keeps serving after an unexpected error; it is reported, without request data.
process.on('uncaughtException', (e) => console.error(`devserver: ${e && e.stack ? e.stack : e}`));
process.on('unhandledRejection', (e) => console.error(`devserver: ${e && e.stack ? e.stack : e}`));

async function main() {
  const args = parse(process.argv.slice(2));
  const mode = args._[0] || 'world';
  if (mode === 'manager') {
    const m = new Manager({
      port: Number(args.port || 0),
      idleExitMs: Number(args['idle-exit-ms'] || 0),
    });
    await m.start();
    const stateFile = args['state-file'];
    if (stateFile) {
      const tmp = stateFile + '.tmp';
      fs.writeFileSync(tmp, JSON.stringify({ url: m.url, pid: process.pid }));
      fs.renameSync(tmp, stateFile);
      m.onExit = () => {
        try {
          const cur = JSON.parse(fs.readFileSync(stateFile, 'utf8'));
          if (cur.pid === process.pid) fs.unlinkSync(stateFile);
        } catch { /* already gone */ }
      };
    }
    const stop = () => m.shutdown();
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
    console.log(JSON.stringify({ url: m.url, pid: process.pid }));
    return;
  }
  if (mode === 'world') {
    const w = new World({
      fixture: args.fixture || 'demo',
      port: Number(args.port || 0),
      host: args.host || '127.0.0.1',
      ...(typeof args['sms-code'] === 'string' ? { smsCode: args['sms-code'] } : {}),
      ...(typeof args['archive-password'] === 'string' ? { archivePassword: args['archive-password'] } : {}),
      ...(typeof args['relay-token'] === 'string' ? { relayToken: args['relay-token'] } : {}),
      ...(typeof args.save === 'string' ? { saveFile: args.save } : {}),
    });
    await w.start();
    const stop = async () => {
      await w.stop();
      process.exit(0);
    };
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
    console.log(JSON.stringify(w.describe()));
    return;
  }
  console.error('usage: main.js manager|world [options]');
  process.exit(2);
}

main().catch((e) => {
  console.error(`devserver: ${e && e.message ? e.message : e}`);
  process.exit(1);
});
