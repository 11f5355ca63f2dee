// Load on loopback with the official socket.io-client: clients log in,
// connect, are matched in pairs, and relay one message a second each.
// Reports connect success, relay latency (p50, p99), lost relays, and each
// node's CPU and memory. Bounded: every phase has a time limit.
//
//   node bench/server/load.js --clients 1000 [--nodes 1] [--connect burst|ramp]
//        [--ramp-s 20] [--relay-s 60] [--loaders 4]
//
// One node is the embedded default (SQLite); more nodes need PostgreSQL and
// Redis: run under `bash tools/services.sh`. Raise `ulimit -n` first (each
// client holds about two descriptors on each side).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const https = require('node:https');
const crypto = require('node:crypto');
const { fork, spawn, execFileSync } = require('node:child_process');
const { parseArgs } = require('node:util');
const { createRequire } = require('node:module');

const SERVER_DIR = path.join(__dirname, '..', '..', 'server');
const requireServer = createRequire(path.join(SERVER_DIR, 'package.json'));

const CONNECT_TIMEOUT_MS = 20000; // the game's own connection time-out
const LOGIN_TIMEOUT_MS = 15000; // the game's HTTP time-out
const MATCH_TIMEOUT_MS = 30000;
const DRAIN_MS = 3000;
const now = () => performance.timeOrigin + performance.now();

// ---- loader: one process driving its share of the clients ------------------

async function runLoader({ url, ca, first, count, connectMode, rampMs, relayMs }) {
  const { io } = requireServer('socket.io-client');
  const stats = { connected: 0, matched: 0, sent: 0, received: 0, latencies: [], errors: 0 };
  const send = (type, data) => process.send({ type, ...data });
  const clients = [];

  async function login(i, agent) {
    const body = JSON.stringify({ deviceid: `load-${first + i}` });
    return new Promise((resolve, reject) => {
      const req = https.request(`${url}/users/loginbydeviceid?create=true&`, {
        method: 'POST', agent, headers: { Authorization: 'Basic Og==', 'Content-Type': 'application/json' },
      }, (res) => {
        let text = '';
        res.on('data', (c) => (text += c));
        res.on('end', () => (res.statusCode === 200 ? resolve(JSON.parse(text).token) : reject(new Error(text))));
      });
      req.setTimeout(LOGIN_TIMEOUT_MS, () => req.destroy(new Error('login timed out')));
      req.on('error', reject);
      req.end(body);
    });
  }

  async function startClient(i) {
    // Many loopback source addresses, so the ports of one address do not run out.
    const localAddress = `127.0.${1 + ((first + i) >> 8) % 200}.${2 + ((first + i) % 250)}`;
    const agent = new https.Agent({ ca, localAddress, keepAlive: true });
    const token = await login(i, agent);
    const socket = io(url, {
      auth: { token }, query: { token: 'placeholder' }, agent, ca, localAddress, forceNew: true,
      reconnection: false, timeout: CONNECT_TIMEOUT_MS,
    });
    clients.push(socket);
    // Connected within the game's time-out, or counted as failed.
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('connect timed out')), CONNECT_TIMEOUT_MS);
      socket.once('connect', () => {
        clearTimeout(timer);
        resolve();
      });
      socket.once('connect_error', reject);
      socket.once('disconnect', reject);
    });
    stats.connected++;
    socket.on('/game/singlegamestart/singlematch', ({ metaData }) => {
      stats.received++;
      stats.latencies.push(now() - Number(metaData.t));
    });
    const matched = new Promise((resolve) => socket.on('/game/findsinglematch/newuser', (r) => r.startgame && resolve(r.roomid)));
    socket.emit('/game/findsinglematch', JSON.stringify({ min_player: '2', max_player: '2', private_match: '0', meta_data: {} }));
    return { socket, matched };
  }

  const started = [];
  const t0 = now();
  for (let i = 0; i < count; i++) {
    if (connectMode === 'ramp') {
      const wait = t0 + (rampMs * i) / count - now();
      if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    }
    started.push(startClient(i).catch(() => {
      stats.errors++;
      return null;
    }));
  }
  const live = (await Promise.all(started)).filter(Boolean);
  send('connected', { connected: stats.connected, errors: stats.errors, connectMs: now() - t0 });

  // Relay phase starts when the coordinator says so (every loader connected).
  await new Promise((resolve) => process.once('message', resolve));
  const rooms = await Promise.all(live.map(({ matched }) =>
    Promise.race([matched, new Promise((r) => setTimeout(() => r(null), MATCH_TIMEOUT_MS))])));
  const playing = live.map(({ socket }, i) => ({ socket, room: rooms[i] })).filter(({ room }) => room !== null);
  stats.matched = playing.length;
  send('matched', { matched: stats.matched });
  await new Promise((resolve) => process.once('message', resolve));

  const end = now() + relayMs;
  await Promise.all(playing.map(({ socket, room }) => (async () => {
    await new Promise((r) => setTimeout(r, Math.random() * 1000)); // spread the sends over each second
    for (let seq = 0; now() < end; seq++) {
      const meta = { OpCode: '104', PointIndex: String(seq % 24), t: String(now()) };
      socket.emit('/game/singlegamestart', JSON.stringify({ socketRoom: room, meta_data: meta }));
      stats.sent++;
      await new Promise((r) => setTimeout(r, 1000));
    }
  })()));
  await new Promise((r) => setTimeout(r, DRAIN_MS));
  clients.forEach((s) => s.disconnect());
  send('done', { sent: stats.sent, received: stats.received, latencies: stats.latencies });
}

// ---- coordinator ------------------------------------------------------------

// User and system time of a process, from /proc (clock ticks of 1/100 s).
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}
const memoryMb = (pid, field) => Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`${field}:\\s+(\\d+)`))[1]) / 1024;

async function startNode(args) {
  const child = spawn(process.execPath, [path.join(SERVER_DIR, 'src', 'main.js'), '--port', '0', ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let out = '';
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (c) => {
      out += c;
      const m = out.match(/listening on (\S+)/);
      if (m) {
        child.stdout.resume();
        resolve({ child, url: m[1] });
      }
    });
    child.on('exit', (code) => reject(new Error(`node exited ${code}`)));
  });
}

async function freshDatabase() {
  const { Client } = requireServer('pg');
  const name = `sorvo_bench_${crypto.randomBytes(4).toString('hex')}`;
  const client = new Client({ connectionString: process.env.SORVO_DATABASE_URL });
  await client.connect();
  await client.query(`CREATE DATABASE ${name}`);
  await client.end();
  const url = new URL(process.env.SORVO_DATABASE_URL);
  url.pathname = `/${name}`;
  return url.href;
}

const percentile = (sorted, p) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] : NaN);

async function main() {
  const { values: o } = parseArgs({
    options: {
      clients: { type: 'string', default: '1000' }, nodes: { type: 'string', default: '1' },
      connect: { type: 'string', default: 'burst' }, 'ramp-s': { type: 'string', default: '20' },
      'relay-s': { type: 'string', default: '60' }, loaders: { type: 'string', default: '4' },
    },
  });
  const [clients, nodeCount, loaders] = [Number(o.clients), Number(o.nodes), Number(o.loaders)];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvo-bench-'));
  const [cert, key] = [path.join(dir, 'cert.pem'), path.join(dir, 'key.pem')];
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=localhost',
    '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1', '-keyout', key, '-out', cert], { stdio: 'ignore' });
  const args = ['--data-dir', path.join(dir, 'data'), '--cert', cert, '--key', key, '--host', '127.0.0.1'];
  if (nodeCount > 1) {
    if (!process.env.SORVO_DATABASE_URL) throw new Error('several nodes need PostgreSQL and Redis: run under tools/services.sh');
    args.push('--database-url', await freshDatabase(), '--redis-url', process.env.SORVO_REDIS_URL, '--redis-prefix', `bench-${crypto.randomBytes(4).toString('hex')}:`);
  }
  const nodes = [];
  const workers = [];
  // Bounded: whatever hangs, everything this script started ends.
  process.on('exit', () => [...nodes.map((n) => n.child), ...workers].forEach((c) => c.kill('SIGKILL')));
  for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => process.exit(1));
  const limitS = Number(o['relay-s']) + Number(o['ramp-s']) + 240;
  setTimeout(() => {
    console.error(`load: over the time limit of ${limitS} s`);
    process.exit(1);
  }, limitS * 1000).unref();
  for (let i = 0; i < nodeCount; i++) nodes.push(await startNode(args));
  const ca = fs.readFileSync(cert, 'utf8');

  const perLoader = Math.ceil(clients / loaders);
  for (let l = 0; l < loaders; l++) {
    const count = Math.min(perLoader, clients - l * perLoader);
    if (count <= 0) break;
    workers.push(fork(__filename, ['--loader'], { serialization: 'advanced' }));
    workers[l].send({
      url: nodes[l % nodes.length].url, ca, first: l * perLoader, count, connectMode: o.connect,
      rampMs: Number(o['ramp-s']) * 1000, relayMs: Number(o['relay-s']) * 1000,
    });
  }
  const collect = (type) => Promise.all(workers.map((w) => new Promise((resolve) => {
    const on = (m) => m.type === type && (w.off('message', on), resolve(m));
    w.on('message', on);
  })));
  const usage = () => nodes.map(({ child }) => cpuSeconds(child.pid));

  const phase = (name) => console.error(`load: ${name} at ${((now() - start) / 1000).toFixed(1)} s`);
  const start = now();
  let cpu0 = usage();
  const connected = await collect('connected');
  phase(`${connected.reduce((n, c) => n + c.connected, 0)} connected`);
  const connectCpu = usage().map((c, i) => c - cpu0[i]);
  const connectMs = Math.max(...connected.map((c) => c.connectMs));
  workers.forEach((w) => w.send('match'));
  const matched = await collect('matched');
  phase('matched');
  workers.forEach((w) => w.send('relay'));
  cpu0 = usage();
  const t0 = now();
  const done = await collect('done');
  const seconds = (now() - t0) / 1000;
  const relayCpu = usage().map((c, i) => (c - cpu0[i]) / seconds);
  const rss = nodes.map(({ child }) => [memoryMb(child.pid, 'VmRSS'), memoryMb(child.pid, 'VmHWM')]);

  const sum = (list, f) => list.reduce((s, x) => s + f(x), 0);
  const latencies = done.flatMap((d) => d.latencies).sort((a, b) => a - b);
  const sent = sum(done, (d) => d.sent);
  const received = sum(done, (d) => d.received);
  const report = {
    clients, nodes: nodeCount, connect: o.connect,
    connected: sum(connected, (c) => c.connected), connectSeconds: +(connectMs / 1000).toFixed(1),
    matched: sum(matched, (m) => m.matched),
    sent, lost: 2 * sent - received,
    p50Ms: +percentile(latencies, 0.5).toFixed(2), p99Ms: +percentile(latencies, 0.99).toFixed(2),
    connectCpuSeconds: connectCpu.map((c) => +c.toFixed(1)),
    relayCpuCores: relayCpu.map((c) => +c.toFixed(2)),
    rssMb: rss.map(([now, peak]) => `${now.toFixed(0)}/${peak.toFixed(0)}`),
  };
  console.log(JSON.stringify(report));
  workers.forEach((w) => w.kill());
  await Promise.all(nodes.map(({ child }) => new Promise((r) => (child.once('exit', r), child.kill('SIGTERM')))));
  fs.rmSync(dir, { recursive: true, force: true });
}

if (process.argv.includes('--loader')) {
  process.once('message', (config) => runLoader(config).catch((err) => {
    console.error(`loader: ${err.stack}`);
    process.exit(1);
  }));
} else {
  main().catch((err) => {
    console.error(`load: ${err.message}`);
    process.exit(1);
  });
}
