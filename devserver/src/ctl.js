#!/usr/bin/env node
'use strict';
// Starts and stops a background world manager for CTest.
//   node src/ctl.js start --state-file F   starts one unless the one named in F answers; returns
//                                           once it listens
//   node src/ctl.js stop --state-file F    asks it to shut down and waits until it is gone

const fs = require('fs');
const path = require('path');
const http = require('http');
const { spawn } = require('child_process');

function readState(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    return null;
  }
}

function request(url, method) {
  return new Promise((resolve) => {
    const req = http.request(url, { method, timeout: 2000 }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', () => resolve(0));
    req.on('timeout', () => {
      req.destroy();
      resolve(0);
    });
    req.end();
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function alive(state) {
  return !!state && (await request(state.url + '__test/ping', 'GET')) === 200;
}

async function start(stateFile) {
  if (await alive(readState(stateFile))) return;
  fs.mkdirSync(path.dirname(stateFile), { recursive: true });
  try { fs.unlinkSync(stateFile); } catch { /* none */ }
  const child = spawn(process.execPath, [path.join(__dirname, 'main.js'), 'manager', '--state-file', stateFile, '--idle-exit-ms', String(30 * 60 * 1000)], {
    detached: true,
    stdio: 'ignore',
  });
  child.unref();
  for (let i = 0; i < 200; i += 1) {
    await sleep(50);
    if (await alive(readState(stateFile))) return;
  }
  throw new Error('the world manager did not start');
}

// Whether the process still runs; an exited one not yet reaped (a zombie) counts as gone.
function running(pid) {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  try {
    return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0] !== 'Z';
  } catch {
    return true;
  }
}

async function stop(stateFile) {
  const state = readState(stateFile);
  if (!state) return;
  await request(state.url + '__test/shutdown', 'POST');
  for (let i = 0; i < 100 && running(state.pid); i += 1) await sleep(50);
  try { fs.unlinkSync(stateFile); } catch { /* gone */ }
}

async function main() {
  const [cmd, flag, file] = process.argv.slice(2);
  if (!['start', 'stop'].includes(cmd) || flag !== '--state-file' || !file) {
    console.error('usage: ctl.js start|stop --state-file F');
    process.exit(2);
  }
  await (cmd === 'start' ? start(file) : stop(file));
}

main().catch((e) => {
  console.error(`devserver: ${e.message}`);
  process.exit(1);
});
