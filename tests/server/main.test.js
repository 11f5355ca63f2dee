'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const https = require('node:https');
const { tempDir, connect, startMain, stop, makeCert } = require('./helpers');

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
    const { cert, key } = makeCert(dir);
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

test('the command line refuses PostgreSQL without Redis, and keeps the password out of its output', async () => {
  const dir = tempDir();
  try {
    const refused = await startMain(['--http', '--data-dir', dir, '--database-url', 'postgres://sorvo:s3cret-pw@127.0.0.1:1/sorvo'])
      .catch((err) => err);
    assert.equal(refused.code, 1);
    assert.match(refused.output, /--redis-url/);
    assert.doesNotMatch(refused.output, /s3cret-pw/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
