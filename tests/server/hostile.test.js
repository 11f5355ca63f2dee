'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { startTestServer, deviceUser, emitJson, record, until, matchTwo } = require('./helpers');

const EVENTS = [
  '/game/findsinglematch', '/game/createprivatematch', '/game/joinprivatematch', '/game/singlegamestart',
  '/game/singlegamefinish', '/game/nouserfound', '/game/test',
];

const nested = (depth) => {
  let value = 'x';
  for (let i = 0; i < depth; i++) value = { a: value };
  return value;
};

// Arguments a hostile client can send: objects whose conversions are not
// functions, prototype keys, huge and deeply nested values.
const hostileArgs = (room) => [
  { toString: 'x' },
  { valueOf: 'x', toString: 'x' },
  { socketRoom: { toString: 'x' }, meta_data: { toString: 'x' } },
  { socketRoom: room, meta_data: { toString: 'x', valueOf: 1 } },
  { max_player: { valueOf: 'x' }, meta_data: {} },
  { matchid: { toString: 'x', trim: 'x' } },
  JSON.parse(`{"__proto__":{"socketRoom":"${room}"},"meta_data":{"__proto__":{"x":"y"}}}`),
  `{"__proto__":{"toString":"x"},"socketRoom":"${room}","meta_data":{"__proto__":{"a":1}}}`,
  { socketRoom: room, meta_data: Object.fromEntries(Array.from({ length: 1000 }, (_, i) => [`k${i}`, 'v'])) },
  { socketRoom: 'r'.repeat(60000) },
  nested(200),
  JSON.stringify(nested(2000)),
  [{ toString: 'x' }],
  null,
  true,
  Buffer.from('{"toString":"x"}'),
];

test('no event argument ends the server or the match', async () => {
  // A heartbeat that tolerates the time these large payloads take on a busy machine.
  const server = await startTestServer({ pingIntervalMs: 1000, pingTimeoutMs: 3000 });
  try {
    const { socketA, socketB, room } = await matchTwo(server, await deviceUser(server.url, 'a'), await deviceUser(server.url, 'b'));
    for (const event of EVENTS) {
      for (const arg of hostileArgs(room)) socketA.emit(event, arg);
      socketA.emit(event, { toString: 'x' }, { valueOf: 'x' }); // extra arguments too
    }
    // The relay still works, after every hostile event was handled.
    const seenB = record(socketB, '/game/singlegamestart/singlematch');
    emitJson(socketA, '/game/singlegamestart', { socketRoom: room, meta_data: { OpCode: '101' } });
    await until(() => seenB.some((m) => m.metaData.OpCode === '101'));
    assert.ok(!server.logs.some((l) => / failed: /.test(l)), server.logs.filter((l) => / failed: /.test(l)).join('\n'));
  } finally {
    await server.close();
  }
});

// Sends raw bytes and resolves with what the server answered.
function rawRequest(port, bytes, { abort = false } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write(bytes);
      if (abort) socket.destroy();
    });
    let reply = '';
    socket.on('data', (chunk) => (reply += chunk));
    socket.on('close', () => resolve(reply));
    socket.on('error', () => {});
    setTimeout(() => socket.end(), 500).unref();
  });
}

test('an aborted or malformed request body is logged as the client\'s error', async () => {
  const server = await startTestServer();
  try {
    const head = (extra) => `POST /users/loginbydeviceid?create=true& HTTP/1.1\r\nHost: x\r\nAuthorization: Basic Og==\r\n${extra}\r\n`;
    await rawRequest(server.port, `${head('Content-Length: 100\r\n')}{"deviceid":`, { abort: true });
    const malformed = await rawRequest(server.port, `${head('Transfer-Encoding: chunked\r\n')}5\r\n{"dev\r\nzz\r\n`);
    await until(() => server.logs.filter((l) => l.startsWith('info: POST /users/loginbydeviceid 400')).length === 2);
    assert.match(malformed, /^HTTP\/1\.1 400/);
    assert.ok(!server.logs.some((l) => l.includes(' 500') || l.includes('\n    at ')), server.logs.join('\n'));
    assert.equal((await fetch(`${server.url}/gettime`)).status, 200);
  } finally {
    await server.close();
  }
});
