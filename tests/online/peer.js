// A second device on the official socket.io-client, driven line by line.
// Usage: node peer.js <backend url> <ca.pem or ""> <device id> [defaults]
// ("defaults": the client's own options, reconnection delays included).
// Signs in by device id, connects the match socket and prints one JSON line
// per event: {"event":"ready","uid":…,"name":…} first, then
// {"event":<name>,"data":<record>} for every event received.
// Each line read from standard input is one command:
//   {"emit":<event>,"data":<object>}   emits the object's JSON text
//   {"live":<map>}                      a live-match message to the current room
//   {"drop":true}                       disconnects
//   {"connect":true}                    connects again
//   {"metadata":true}                   reads its user metadata: {"event":"metadata","data":<meta_data>}
// Exits when its standard input closes.
'use strict';
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const readline = require('node:readline');

const serverDir = path.join(__dirname, '..', '..', 'server');
const { io } = require(require.resolve('socket.io-client', { paths: [serverDir] }));

const [url, caFile, deviceId, options] = process.argv.slice(2);
const ca = caFile ? fs.readFileSync(caFile) : undefined;
const say = (line) => process.stdout.write(`${JSON.stringify(line)}\n`);

function call(method, route, headers, body) {
  return new Promise((resolve, reject) => {
    const req = https.request(`${url}${route}`, { method, ca, headers }, (res) => {
      let text = '';
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve(JSON.parse(text)));
    });
    req.on('error', reject);
    req.end(body);
  });
}

const login = () => call('POST', '/users/loginbydeviceid?create=true', { 'Content-Type': 'application/json' },
  JSON.stringify({ deviceid: deviceId }));

async function main() {
  const { token } = await login();
  const claims = JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
  const quick = options === 'defaults' ? {} : { transports: ['polling', 'websocket'], reconnectionDelayMax: 500 };
  const socket = io(url, { ca, auth: { token }, ...quick });
  let room;
  socket.onAny((event, arg) => {
    const data = typeof arg === 'string' ? JSON.parse(arg) : arg;
    if (data && data.roomid && data.startgame !== undefined) room = data.roomid;
    say({ event, data });
  });
  socket.on('connect', () => say(room === undefined ? { event: 'ready', uid: claims.token, name: claims.uname }
                                                     : { event: 'connect' }));
  readline.createInterface({ input: process.stdin }).on('line', (line) => {
    const command = JSON.parse(line);
    if (command.emit) socket.emit(command.emit, JSON.stringify(command.data));
    if (command.live) socket.emit('/game/singlegamestart', JSON.stringify({ socketRoom: room, meta_data: command.live }));
    if (command.drop) socket.disconnect();
    if (command.connect) socket.connect();
    if (command.metadata) {
      call('GET', '/users/getusermetadata', { Authorization: `Basic ${token}` })
        .then((reply) => say({ event: 'metadata', data: reply.meta_data }))
        .catch((err) => say({ event: 'error', message: String(err) }));
    }
  }).on('close', () => process.exit(0));
}

main().catch((err) => {
  say({ event: 'error', message: String(err) });
  process.exit(1);
});
