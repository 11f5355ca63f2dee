// Restarts under a live match, measured with the official client (default
// options): per round a pair is matched, relays, the server is killed
// (SIGKILL) and started again after --down-ms, each member relays while the
// server is down and after it is back (the other may still be away), and the round checks that both saw every relay
// once and in one order. Prints one JSON line: rounds, how many recovered
// their session, lost and doubled relays, and the time from the restart until
// both play on (p50, p95).
//
//   node server/tools/recovery-bench.js [--rounds 20] [--down-ms 0] [--server-dir DIR]
//
// --server-dir runs another checkout's server (e.g. an older commit's) with
// this checkout's client. One node: the embedded default (SQLite), or, under
// `bash tools/services.sh`, PostgreSQL and Redis (the Redis Streams recovery).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const net = require('node:net');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { parseArgs } = require('node:util');

const { io } = require('socket.io-client');

const { values } = parseArgs({
  options: {
    rounds: { type: 'string', default: '20' },
    'down-ms': { type: 'string', default: '0' },
    'server-dir': { type: 'string', default: path.join(__dirname, '..') },
  },
});
const ROUNDS = Number(values.rounds);
const DOWN_MS = Number(values['down-ms']);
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

function startServer(args) {
  const child = spawn(process.execPath, [MAIN, ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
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
  for (const end = Date.now() + PHASE_MS; !cond();) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await sleep(5);
  }
}

async function login(url, deviceid) {
  const res = await fetch(`${url}/users/loginbydeviceid?create=true&`, {
    method: 'POST', headers: { Authorization: 'Basic Og==' }, body: JSON.stringify({ deviceid }),
  });
  return (await res.json()).token;
}

function client(url, token) {
  const socket = io(url, { auth: { token } });
  socket.seen = [];
  socket.on(RELAY, (m) => socket.seen.push(m.metaData.PointIndex));
  return socket;
}

const relay = (socket, room, i) =>
  socket.emit('/game/singlegamestart', JSON.stringify({ socketRoom: room, meta_data: { OpCode: '104', PointIndex: String(i) } }));

async function match(a, b) {
  const full = (s) => new Promise((resolve) => s.on('/game/findsinglematch/newuser', (r) => r.startgame && resolve(r.roomid)));
  const [roomA] = await Promise.all([full(a), full(b), a.emit('/game/findsinglematch', '{"max_player":"2"}'),
    sleep(100).then(() => b.emit('/game/findsinglematch', '{"max_player":"2"}'))]);
  return roomA;
}

async function round(n, args, server) {
  const [a, b] = [client(server.url, await login(server.url, `bench-a-${n}`)), client(server.url, await login(server.url, `bench-b-${n}`))];
  const room = await match(a, b);
  relay(a, room, 0);
  relay(b, room, 1);
  await until(() => a.seen.length === 2 && b.seen.length === 2, 'first relays');
  const back = [a, b].map((s) => new Promise((resolve) => s.io.once('reconnect', resolve)));
  const gone = [a, b].map((s) => new Promise((resolve) => s.once('disconnect', resolve)));
  await kill(server.child);
  // Sent once the clients know the server is gone, they keep them until they are
  // connected again (a message in flight at the kill is lost with the process).
  await Promise.all(gone);
  relay(a, room, 2);
  relay(b, room, 3);
  await sleep(DOWN_MS);
  const restarted = await startServer(args);
  const started = Date.now();
  await Promise.all(back);
  const playOnMs = Date.now() - started;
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
  };
  a.disconnect();
  b.disconnect();
  return { result, server: restarted };
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvo-recovery-'));
  const args = ['--http', '--port', String(await freePort()), '--data-dir', dir, '--rejoin-ms', '30000'];
  const { SORVO_DATABASE_URL: databaseUrl, SORVO_REDIS_URL: redisUrl } = process.env;
  if (databaseUrl && redisUrl) args.push('--database-url', databaseUrl, '--redis-url', redisUrl);
  let server = await startServer(args);
  const rounds = [];
  try {
    for (let n = 0; n < ROUNDS; n++) {
      const { result, server: next } = await round(n, args, server);
      rounds.push(result);
      server = next;
    }
  } finally {
    await kill(server.child);
    fs.rmSync(dir, { recursive: true, force: true });
  }
  const times = rounds.map((r) => r.playOnMs).sort((x, y) => x - y);
  console.log(JSON.stringify({
    rounds: rounds.length,
    downMs: DOWN_MS,
    membersRecovered: rounds.reduce((s, r) => s + r.recovered, 0),
    relaysLost: rounds.reduce((s, r) => s + r.lost, 0),
    relaysDoubled: rounds.reduce((s, r) => s + r.doubled, 0),
    roundsInOneOrder: rounds.filter((r) => r.sameOrder).length,
    playOnP50Ms: quantile(times, 0.5),
    playOnP95Ms: quantile(times, 0.95),
  }));
  process.exit(0);
}

main().catch((err) => {
  console.error(err.stack);
  process.exit(1);
});
