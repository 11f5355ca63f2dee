'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const https = require('node:https');
const { spawn, execFileSync } = require('node:child_process');
const { SERVER_DIR, tempDir, connect } = require('./helpers');

const MAIN = path.join(SERVER_DIR, 'src', 'main.js');

// Runs the command-line server; resolves to { child, url } on its health line.
function startMain(args) {
  // The embedded default, whatever services the suite runs with.
  const env = { ...process.env };
  delete env.SORVO_DATABASE_URL;
  delete env.SORVO_REDIS_URL;
  const child = spawn(process.execPath, [MAIN, '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'], env });
  let output = '';
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const health = output.match(/^sorvo dev server listening on (\S+)$/m);
      if (health) resolve({ child, url: health[1] });
    });
    child.stderr.on('data', (chunk) => (output += chunk));
    child.on('exit', (code) => reject(Object.assign(new Error(`exited ${code}: ${output}`), { code, output })));
  });
}

const stop = (child) => new Promise((resolve) => {
  child.on('exit', (code) => resolve(code));
  child.kill('SIGTERM');
});

function getText(url, ca) {
  return new Promise((resolve, reject) => {
    https.get(url, { ca }, (res) => {
      let body = '';
      res.on('data', (chunk) => (body += chunk));
      res.on('end', () => resolve({ status: res.statusCode, body }));
    }).on('error', reject);
  });
}

test('the command line serves HTTPS and Socket.IO with the local certificate', async () => {
  const dir = tempDir();
  try {
    const [cert, key] = [path.join(dir, 'cert.pem'), path.join(dir, 'key.pem')];
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=localhost',
      '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1', '-keyout', key, '-out', cert], { stdio: 'ignore' });
    const { child, url } = await startMain(['--data-dir', path.join(dir, 'data'), '--cert', cert, '--key', key]);
    assert.match(url, /^https:\/\/127\.0\.0\.1:\d+$/);
    const ca = fs.readFileSync(cert);

    const time = await getText(`${url}/gettime`, ca);
    assert.equal(time.status, 200);
    assert.match(time.body, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    await assert.rejects(connect(url, 'bad-token', { ca }), /Invalid token/);

    assert.equal(await stop(child), 0);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the command line refuses to start without a certificate, and --http serves plain HTTP', async () => {
  const dir = tempDir();
  try {
    const missing = await startMain(['--data-dir', dir, '--cert', path.join(dir, 'none.pem')]).catch((err) => err);
    assert.equal(missing.code, 1);
    assert.match(missing.output, /make-cert\.sh/);
    assert.doesNotMatch(missing.output, /listening/);

    const { child, url } = await startMain(['--data-dir', dir, '--http']);
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.equal((await fetch(`${url}/gettime`)).status, 200);
    assert.equal(await stop(child), 0);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
