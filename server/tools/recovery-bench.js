// Restarts and dead nodes under a live match, measured with the official
// client (default options): per round a pair is matched, relays, and then
// either the server is killed (SIGKILL) and started again after --down-ms
// (--kill server), or the node behind HAProxy that holds the pair is killed
// and the pair goes on through the other one (--kill node); each member
// relays while it is away and after it is back (the other may still be
// away), and the round checks that both saw every relay once and in one
// order. Prints one JSON line: rounds, how many recovered their session, lost
// and doubled relays, and p50 and p95 of the time from the restart (or the
// node's death) until both are connected again and until both have what the
// other sent while away.
//
//   node server/tools/recovery-bench.js [--rounds 20] [--down-ms 0] [--kill server|node] [--server-dir DIR]
//
// --server-dir runs another checkout's server (e.g. an older commit's) with
// this checkout's client. --kill server: one node, the embedded default
// (SQLite), or, under `bash tools/services.sh`, PostgreSQL and Redis (the
// Redis Streams recovery). --kill node: two nodes behind HAProxy
// (deploy/haproxy.cfg, TLS in HAProxy), under `bash tools/services.sh`.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const https = require('node:https');
const crypto = require('node:crypto');
const net = require('node:net');
const http = require('node:http');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');
const { parseArgs } = require('node:util');

const { io } = require('socket.io-client');

const { values } = parseArgs({
  options: {
    rounds: { type: 'string', default: '20' },
    'down-ms': { type: 'string', default: '0' },
    kill: { type: 'string', default: 'server' },
    'server-dir': { type: 'string', default: path.join(__dirname, '..') },
  },
});
const ROUNDS = Number(values.rounds);
const DOWN_MS = Number(values['down-ms']);
const KILL = values.kill;
const MAIN = path.join(path.resolve(values['server-dir']), 'src', 'main.js');
const RELAY = '/game/singlegamestart/singlematch';
const PHASE_MS = 20000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const freePort = () => new Promise((resolve) => {
  const probe = net.createServer().listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

function startServer(args, env = process.env) {
  const child = spawn(process.execPath, [MAIN, ...args], { stdio: ['ignore', 'pipe', 'inherit'], env });
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      const url = String(chunk).match(/listening on (\S+)/)?.[1];
      if (url) resolve({ child, url });
    });
    child.on('exit', (code) => reject(new Error(`server exited ${code}`)));
  });
}

const kill = (child) => new Promise((resolve) => {
  child.once('exit', resolve);
  child.kill('SIGKILL');
});

async function until(cond, what) {
  for (const end = Date.now() + PHASE_MS; !(await cond());) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await sleep(5);
  }
}

// One HTTPS or HTTP request (trusting `ca`); resolves to { headers, body }.
function request(url, { method = 'GET', ca, headers, body } = {}) {
  const lib = url.startsWith('https:') ? https : http;
  return new Promise((resolve, reject) => {
    const req = lib.request(url, { method, ca, headers, agent: false }, (res) => {
      let text = '';
      res.on('data', (chunk) => (text += chunk));
      res.on('end', () => resolve({ headers: res.headers, body: text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

async function login({ url, ca }, deviceid) {
  const res = await request(`${url}/users/loginbydeviceid?create=true&`, {
    method: 'POST', ca, headers: { Authorization: 'Basic Og==' }, body: JSON.stringify({ deviceid }),
  });
  return JSON.parse(res.body).token;
}

function client({ url, ca }, token) {
  const socket = io(url, { auth: { token }, ca });
  socket.seen = [];
  socket.on(RELAY, (m) => socket.seen.push(m.metaData.Seq));
  return socket;
}

// A numbered "98" (it moves no stone, so the referee passes it whoever sends it).
const relay = (socket, room, i) =>
  socket.emit('/game/singlegamestart', JSON.stringify({ socketRoom: room, meta_data: { OpCode: '98', Seq: String(i) } }));

async function match(a, b) {
  const full = (s) => new Promise((resolve) => s.on('/game/findsinglematch/newuser', (r) => r.startgame && resolve(r.roomid)));
  const [roomA] = await Promise.all([full(a), full(b), a.emit('/game/findsinglematch', '{"max_player":"2"}'),
    sleep(100).then(() => b.emit('/game/findsinglematch', '{"max_player":"2"}'))]);
  return roomA;
}

// The one server, killed and started again after --down-ms.
async function oneServer(dir) {
  const args = ['--http', '--port', String(await freePort()), '--data-dir', dir, '--rejoin-ms', '30000'];
  const { SORVO_DATABASE_URL: databaseUrl, SORVO_REDIS_URL: redisUrl } = process.env;
  if (databaseUrl && redisUrl) args.push('--database-url', databaseUrl, '--redis-url', redisUrl);
  let server = await startServer(args);
  return {
    url: server.url,
    // Kills the server and starts it again; resolves to the moment it is back.
    async fault(gone) {
      await kill(server.child);
      await gone();
      await sleep(DOWN_MS);
      server = await startServer(args);
      return Date.now();
    },
    close: () => kill(server.child),
  };
}

// Two nodes sharing PostgreSQL, Redis and the signing key behind HAProxy,
// which ends TLS and keeps each client address on one node.
async function twoNodes(dir) {
  const { SORVO_DATABASE_URL: databaseUrl, SORVO_REDIS_URL: redisUrl } = process.env;
  if (!databaseUrl || !redisUrl) throw new Error('--kill node needs PostgreSQL and Redis: run under tools/services.sh');
  execFileSync('bash', [path.join(__dirname, 'make-cert.sh'), dir], { stdio: 'ignore' });
  const pem = path.join(dir, 'haproxy.pem');
  fs.writeFileSync(pem, fs.readFileSync(path.join(dir, 'cert.pem'), 'utf8') + fs.readFileSync(path.join(dir, 'key.pem'), 'utf8'),
    { mode: 0o600 });
  const env = { ...process.env, SORVO_SIGNING_KEY: crypto.randomBytes(32).toString('hex') };
  const prefix = `bench-${crypto.randomBytes(6).toString('hex')}:`;
  const argsOf = (port) => ['--http', '--port', String(port), '--data-dir', dir, '--rejoin-ms', '30000',
    '--database-url', databaseUrl, '--redis-url', redisUrl, '--redis-prefix', prefix];
  const ports = [await freePort(), await freePort()];
  const nodes = [];
  for (const port of ports) nodes.push(await startServer(argsOf(port), env));
  const front = await freePort();
  const haproxy = spawn('haproxy', ['-db', '-f', path.join(__dirname, '..', 'deploy', 'haproxy.cfg')], {
    stdio: 'ignore',
    env: { ...process.env, SORVO_BIND: `127.0.0.1:${front}`, SORVO_TLS_PEM: pem,
      SORVO_NODE1: `127.0.0.1:${ports[0]}`, SORVO_NODE2: `127.0.0.1:${ports[1]}` },
  });
  const ca = fs.readFileSync(path.join(dir, 'cert.pem'));
  const url = `https://127.0.0.1:${front}`;
  const holder = async () => (await request(`${url}/gettime`, { ca })).headers['x-sorvo-node'];
  await until(async () => (await holder().catch(() => null)) !== null, 'HAProxy up');
  return {
    url,
    ca,
    // Kills the node that holds the pair (both come from one address); resolves to the moment of its death.
    async fault(gone) {
      const i = Number((await holder()).replace('node', '')) - 1;
      await kill(nodes[i].child);
      const died = Date.now();
      await gone();
      nodes[i] = await startServer(argsOf(ports[i]), env); // back for the next round
      return died;
    },
    async close() {
      haproxy.kill('SIGKILL');
      await Promise.all(nodes.map((n) => kill(n.child)));
    },
  };
}

async function round(n, deployment) {
  const [a, b] = [client(deployment, await login(deployment, `bench-a-${n}-${Date.now()}`)),
    client(deployment, await login(deployment, `bench-b-${n}-${Date.now()}`))];
  const room = await match(a, b);
  relay(a, room, 0);
  relay(b, room, 1);
  await until(() => a.seen.length === 2 && b.seen.length === 2, 'first relays');
  const back = [a, b].map((s) => new Promise((resolve) => s.io.once('reconnect', resolve)));
  // Sent once the clients know the server is gone, they keep them until they are
  // connected again (a message in flight at the kill is lost with the process).
  const gone = Promise.all([a, b].map((s) => new Promise((resolve) => s.once('disconnect', resolve)))).then(() => {
    relay(a, room, 2);
    relay(b, room, 3);
  });
  const started = await deployment.fault(() => gone);
  await Promise.all(back);
  const playOnMs = Date.now() - started;
  const has = (s, points) => points.every((p) => s.seen.includes(p));
  await until(() => has(a, ['2', '3']) && has(b, ['2', '3']), 'the relays sent while away').catch(() => {});
  const caughtUpMs = Date.now() - started;
  relay(a, room, 4);
  relay(b, room, 5);
  await until(() => a.seen.length >= 6 && b.seen.length >= 6, 'relays after the restart').catch(() => {});
  await sleep(200); // a doubled relay would arrive by now
  const expected = ['0', '1', '2', '3', '4', '5'];
  const result = {
    recovered: [a, b].filter((s) => s.recovered).length,
    lost: [a, b].reduce((sum, s) => sum + expected.filter((p) => !s.seen.includes(p)).length, 0),
    doubled: [a, b].reduce((sum, s) => sum + s.seen.length - new Set(s.seen).size, 0),
    sameOrder: a.seen.join() === b.seen.join(),
    playOnMs,
    caughtUpMs,
  };
  a.disconnect();
  b.disconnect();
  return result;
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvo-recovery-'));
  const deployment = KILL === 'node' ? await twoNodes(dir) : await oneServer(dir);
  const rounds = [];
  try {
    for (let n = 0; n < ROUNDS; n++) rounds.push(await round(n, deployment));
  } finally {
    await deployment.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  const times = (key) => rounds.map((r) => r[key]).sort((x, y) => x - y);
  console.log(JSON.stringify({
    rounds: rounds.length,
    kill: KILL,
    downMs: DOWN_MS,
    membersRecovered: rounds.reduce((s, r) => s + r.recovered, 0),
    relaysLost: rounds.reduce((s, r) => s + r.lost, 0),
    relaysDoubled: rounds.reduce((s, r) => s + r.doubled, 0),
    roundsInOneOrder: rounds.filter((r) => r.sameOrder).length,
    playOnP50Ms: quantile(times('playOnMs'), 0.5),
    playOnP95Ms: quantile(times('playOnMs'), 0.95),
    caughtUpP50Ms: quantile(times('caughtUpMs'), 0.5),
    caughtUpP95Ms: quantile(times('caughtUpMs'), 0.95),
  }));
  process.exit(0);
}

main().catch((err) => {
  console.error(err.stack);
  process.exit(1);
});
