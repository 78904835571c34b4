'use strict';
// Password ZIP archives built from devserver/fixtures/archives/<kind>/ with the system's `zip`
// (arguments passed as a list, never through a shell). Entries are relative paths, each
// directory ahead of the entries inside it. The "assets" kind holds exactly one entry, itself a
// plain ZIP of the payload. Built once per world and password, on first use.

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const ARCHIVES_DIR = path.resolve(__dirname, '..', '..', 'fixtures', 'archives');

function kinds() {
  try {
    return fs.readdirSync(ARCHIVES_DIR, { withFileTypes: true }).filter((d) => d.isDirectory()).map((d) => d.name).sort();
  } catch {
    return [];
  }
}

// Every path under dir, relative, sorted, each directory (with its trailing slash) first.
function entries(dir, prefix = '') {
  const out = [];
  for (const d of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
    const rel = prefix + d.name;
    if (d.isDirectory()) {
      out.push(rel + '/');
      out.push(...entries(path.join(dir, d.name), rel + '/'));
    } else if (d.isFile()) {
      out.push(rel);
    }
  }
  return out;
}

function zip(cwd, out, names, password) {
  // Without -r each listed directory is one entry of its own; the list gives the order.
  const args = ['-q', '-X'];
  if (password) args.push('-P', password);
  args.push(out, ...names);
  execFileSync('zip', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

function build(kind, password) {
  const src = path.join(ARCHIVES_DIR, kind);
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'folvan-archive-'));
  try {
    const out = path.join(tmp, kind + '.zip');
    if (kind === 'assets') {
      const inner = path.join(tmp, 'assets_inner.zip');
      zip(src, inner, entries(src), null);
      zip(tmp, out, ['assets_inner.zip'], password);
    } else {
      zip(src, out, entries(src), password);
    }
    return fs.readFileSync(out);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

module.exports = { kinds, build, entries, ARCHIVES_DIR };
