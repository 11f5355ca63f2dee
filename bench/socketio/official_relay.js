// The official Socket.IO client (socket.io-client from server/) in the same
// live-match round trip as socketio_bench: two devices matched into one room,
// A sends, B answers on receipt, A times the answer.
//   node official_relay.js URL CERT_FILE websocket|polling WARMUP COUNT ID_PREFIX
// "websocket" starts on long-polling and upgrades, as the client does by
// default. Prints one JSON line: {"transport": the one in use, "ms": [...]}.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const path = require('node:path');

const serverDir = path.join(__dirname, '..', '..', 'server');
const { io } = require(require.resolve('socket.io-client', { paths: [serverDir] }));

const [url, certFile, transport, warmup, count, idPrefix] = process.argv.slice(2);
const ca = certFile ? fs.readFileSync(certFile) : undefined;
const findPayload = JSON.stringify({ min_player: '2', max_player: '2', private_match: '0', meta_data: {} });

function login(deviceId) {
  const body = JSON.stringify({ deviceid: deviceId });
  const target = new URL('/users/loginbydeviceid?create=true&', url);
  const client = target.protocol === 'https:' ? https : http;
  return new Promise((resolve, reject) => {
    const request = client.request(target, {
      method: 'POST',
      ca,
      headers: { Authorization: 'Basic Og==', 'Content-Type': 'application/json; charset=utf-8' },
    }, (response) => {
      let text = '';
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => {
        try { resolve(JSON.parse(text).token); } catch (err) { reject(err); }
      });
    });
    request.on('error', reject);
    request.end(body);
  });
}

async function device(deviceId) {
  const token = await login(deviceId);
  const socket = io(url, {
    ca,
    auth: { token },
    query: { token: 'bench' },
    transports: transport === 'polling' ? ['polling'] : ['polling', 'websocket'],
    reconnection: false,
  });
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('connect_error', reject);
  });
  return socket;
}

// Resolves with the room once the server reports it complete.
function roomOf(socket) {
  return new Promise((resolve) => {
    socket.on('/game/findsinglematch/newuser', (record) => { if (record.startgame) resolve(record.roomid); });
  });
}

function relay(socket, room, opCode) {
  socket.emit('/game/singlegamestart', JSON.stringify({ socketRoom: room, meta_data: { OpCode: opCode } }));
}

async function main() {
  const a = await device(`${idPrefix}-a`);
  const b = await device(`${idPrefix}-b`);
  const rooms = [roomOf(a), roomOf(b)];
  a.emit('/game/findsinglematch', findPayload);
  b.emit('/game/findsinglematch', findPayload);
  const [room] = await Promise.all(rooms);
  relay(a, room, '101');
  relay(b, room, '101');

  b.on('/game/singlegamestart/singlematch', (m) => { if (m.metaData.OpCode === 'ping') relay(b, room, 'pong'); });
  let answered = () => {};
  a.on('/game/singlegamestart/singlematch', (m) => { if (m.metaData.OpCode === 'pong') answered(); });
  const ms = [];
  for (let i = 0; i < Number(warmup) + Number(count); ++i) {
    const start = process.hrtime.bigint();
    await new Promise((resolve) => {
      answered = resolve;
      relay(a, room, 'ping');
    });
    if (i >= Number(warmup)) ms.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  console.log(JSON.stringify({ transport: a.io.engine.transport.name, ms }));
  a.close();
  b.close();
}

setTimeout(() => {
  console.error('official_relay: no answer in time');
  process.exit(1);
}, 120000).unref();

main().catch((err) => {
  console.error(`official_relay: ${err.message}`);
  process.exit(1);
});
