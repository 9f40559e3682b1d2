// Runs the packaged extension's client (out/extension.js from the .vsix)
// under the fake `vscode` module of fake_vscode.js against the real server:
// where it finds the program named by zivran.server.path, the command line it
// starts, the diagnostics that reach VS Code, the message when the server
// cannot be started, a restart when the setting changes, and the server's end
// on deactivation.
//
// Usage: node client_test.js EXTENSION_JS ZVR_CLI
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const Module = require('module');
const assert = require('assert');
const fake = require('./fake_vscode');

const [extensionJs, program] = process.argv.slice(2).map((p) => path.resolve(p));
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zvr-vscode-'));
const folder = path.join(tmp, 'workspace');
const bin = path.join(tmp, 'bin');
fs.mkdirSync(folder);
fs.mkdirSync(bin);

// The server behind a wrapper that writes down its process id and arguments
// (exec keeps the id).
const log = path.join(tmp, 'starts.log');
const wrapper = path.join(bin, 'zvr-wrapper');
fs.writeFileSync(wrapper, `#!/bin/sh\necho "$$ $*" >> '${log}'\nexec '${program}' "$@"\n`, { mode: 0o755 });
fs.symlinkSync(wrapper, path.join(bin, 'ZVR-CLI'));
fs.mkdirSync(path.join(folder, 'tools'));
fs.copyFileSync(wrapper, path.join(folder, 'tools', 'zvr'));
fs.chmodSync(path.join(folder, 'tools', 'zvr'), 0o755);
// A program that exits at once, before answering initialize.
const quitter = path.join(bin, 'quitter');
fs.writeFileSync(quitter, `#!/bin/sh\necho "$$ $*" >> '${log}'\necho 'not a server' >&2\nexit 3\n`, { mode: 0o755 });
const plain = path.join(tmp, 'not-executable');
fs.writeFileSync(plain, '#!/bin/sh\n', { mode: 0o644 });

const bad = path.join(folder, 'bad.zvr');
const good = path.join(folder, 'good.zvr');
const documents = [
  { file: bad, text: 'let x: int = 5;\noutput x;\noutput missing;\n' },
  { file: good, text: 'let x: int = 5;\noutput x;\n' },
];
const badUri = 'file://' + bad;
const goodUri = 'file://' + good;

function starts() {
  if (!fs.existsSync(log)) return [];
  return fs.readFileSync(log, 'utf8').trim().split('\n').map((l) => {
    const [pid, ...args] = l.split(' ');
    return { pid: Number(pid), args };
  });
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function waitFor(what, cond, ms = 10000) {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Loads a fresh copy of the extension against a fresh fake.
function load(settings) {
  const f = fake.create({ documents, settings, folder });
  const original = Module._load;
  Module._load = function (request, ...rest) {
    return request === 'vscode' ? f.vscode : original.call(this, request, ...rest);
  };
  try {
    delete require.cache[extensionJs];
    f.extension = require(extensionJs);
  } finally {
    Module._load = original;
  }
  f.context = { subscriptions: [], extensionPath: path.dirname(path.dirname(extensionJs)) };
  return f;
}

async function shutDown(f) {
  await f.extension.deactivate();
  for (const d of f.context.subscriptions) d.dispose();
}

// The server runs and the diagnostics of both open documents reach VS Code.
async function expectRunning(f) {
  try {
    await waitFor('diagnostics of both documents', () => f.record.diagnostics.has(badUri) && f.record.diagnostics.has(goodUri));
  } catch (e) {
    throw new Error(e.message + '; output:\n' + f.record.output.join('') + 'errors: ' + JSON.stringify(f.record.errors) + ' diagnostics: ' + JSON.stringify([...f.record.diagnostics.keys()]));
  }
  const diags = f.record.diagnostics.get(badUri).map((d) => [d.range.start.line, d.severity, d.message]);
  assert.deepStrictEqual(diags, [[2, 0, 'VariableNotFound: This variable was not found']]);
  assert.deepStrictEqual(f.record.diagnostics.get(goodUri), []);
  assert.deepStrictEqual(f.record.errors, []);
}

const PATH = process.env.PATH;
const HOME = process.env.HOME;
const cases = [
  { name: 'default program on the PATH', settings: {}, path: bin + path.delimiter + PATH, runs: true },
  { name: 'empty setting means the default', settings: { 'zivran.server.path': '  ' }, path: bin + path.delimiter + PATH, runs: true },
  { name: 'absolute path', settings: { 'zivran.server.path': wrapper }, runs: true },
  { name: 'bare name on the PATH', settings: { 'zivran.server.path': 'zvr-wrapper' }, path: PATH + path.delimiter + bin, runs: true },
  { name: 'path relative to the workspace folder', settings: { 'zivran.server.path': 'tools/zvr' }, runs: true },
  { name: 'path in the home folder', settings: { 'zivran.server.path': '~/bin/zvr-wrapper' }, home: tmp, runs: true },
  { name: 'default program missing', settings: {}, path: '/nonexistent', message: '"ZVR-CLI" was not found on the PATH' },
  { name: 'name not on the PATH', settings: { 'zivran.server.path': 'no-such-zvr-program' }, message: '"no-such-zvr-program" was not found on the PATH' },
  { name: 'missing file', settings: { 'zivran.server.path': '/nonexistent/ZVR-CLI' }, message: '"/nonexistent/ZVR-CLI" does not exist' },
  { name: 'file without execute permission', settings: { 'zivran.server.path': plain }, message: `"${plain}" is not an executable file` },
  { name: 'a folder', settings: { 'zivran.server.path': bin }, message: `"${bin}" is not an executable file` },
  // Started once, not again and again. The client library then fails a few
  // promises of its own that nobody awaits (VS Code only logs those); they
  // are let through for this case alone.
  { name: 'program that is not a server', settings: { 'zivran.server.path': quitter }, message: `"${quitter} lsp" did not answer as a language server`, started: 1, libraryRejections: true },
];

async function runCase(c) {
  process.env.PATH = c.path ?? PATH;
  if (c.home) process.env.HOME = c.home;
  fs.rmSync(log, { force: true });
  const f = load(c.settings);
  try {
    await f.extension.activate(f.context);
    assert.ok(f.record.commands.includes('zivran.restartServer'), 'the restart command is registered');
    if (c.runs) {
      await expectRunning(f);
      const s = starts();
      assert.strictEqual(s.length, 1, 'one server started');
      // Exactly `ZVR-CLI lsp`: no "--stdio" or other argument added.
      assert.deepStrictEqual(s[0].args, ['lsp']);
      await shutDown(f);
      await waitFor('the server to end after deactivation', () => !alive(s[0].pid), 5000);
    } else {
      await waitFor('an error message', () => f.record.errors.length > 0, 5000);
      const ours = f.record.errors.filter((m) => m.startsWith('Zivran: the language server cannot be started: '));
      assert.strictEqual(ours.length, 1, 'one message of the extension: ' + JSON.stringify(f.record.errors));
      assert.ok(ours[0].includes(c.message), `message ${JSON.stringify(ours[0])} lacks ${JSON.stringify(c.message)}`);
      assert.ok(ours[0].includes('"zivran.server.path"'), 'the message names the setting');
      await new Promise((r) => setTimeout(r, 300));
      assert.strictEqual(starts().length, c.started ?? 0, 'servers started');
      await shutDown(f);
    }
    if (c.libraryRejections) {
      await new Promise((r) => setTimeout(r, 500));
      unhandled.length = 0;
    }
  } finally {
    process.env.PATH = PATH;
    process.env.HOME = HOME;
  }
}

// A wrong setting, then a right one: the change of setting starts the server.
async function restartOnChange() {
  fs.rmSync(log, { force: true });
  const settings = { 'zivran.server.path': 'no-such-zvr-program' };
  const f = load(settings);
  await f.extension.activate(f.context);
  await waitFor('an error message', () => f.record.errors.length > 0, 5000);
  f.record.errors.length = 0;
  settings['zivran.server.path'] = wrapper;
  f.changeConfiguration(['zivran.unrelated']);
  await new Promise((r) => setTimeout(r, 200));
  assert.deepStrictEqual(starts(), [], 'another setting changed: nothing restarts');
  f.changeConfiguration(['zivran', 'zivran.server.path']);
  await expectRunning(f);
  // And a second change stops the first server before starting the next.
  const first = starts()[0].pid;
  f.record.diagnostics.clear();
  f.changeConfiguration(['zivran', 'zivran.server.path']);
  await expectRunning(f);
  await waitFor('the first server to end', () => !alive(first), 5000);
  const s = starts();
  assert.strictEqual(s.length, 2);
  await shutDown(f);
  await waitFor('the second server to end', () => !alive(s[1].pid), 5000);
}

const unhandled = [];
process.on('unhandledRejection', (e) => unhandled.push(e));

async function main() {
  let failed = 0;
  const all = [...cases.map((c) => [c.name, () => runCase(c)]), ['restart when the setting changes', restartOnChange]];
  for (const [name, fn] of all) {
    try {
      await fn();
      assert.deepStrictEqual(unhandled, [], 'no unhandled promise rejection');
      console.log('ok   ' + name);
    } catch (e) {
      failed++;
      unhandled.length = 0;
      console.log('FAIL ' + name + ': ' + (e && e.stack ? e.stack : e));
    }
  }
  fs.rmSync(tmp, { recursive: true, force: true });
  console.log(`${all.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main();
