'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { tempDir, freePort, startMain, stop, deviceUser, connect, emitJson, record, until, nextEvent, matchSockets } = require('./helpers');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const RECONNECTING = { reconnection: true, reconnectionDelay: 100, reconnectionDelayMax: 200 };

// Two players matched through the server at url, each reconnecting on its own.
async function matchedPair(url) {
  const [a, b] = [await deviceUser(url, 'device-a'), await deviceUser(url, 'device-b')];
  return matchSockets(await connect(url, a.token, RECONNECTING), await connect(url, b.token, RECONNECTING));
}

const relay = (socket, room, index) =>
  emitJson(socket, '/game/singlegamestart', { socketRoom: room, meta_data: { OpCode: '104', PointIndex: String(index) } });
const points = (seen) => seen.map((m) => m.metaData.PointIndex);

for (const downMs of [0, 1000]) {
  test(`a server killed and started again ${downMs} ms later carries the match on`, async () => {
    const dir = tempDir();
    const port = await freePort();
    const args = ['--http', '--port', String(port), '--data-dir', dir, '--rejoin-ms', '10000', '--ping-interval', '500', '--ping-timeout', '1500'];
    let server = await startMain(args);
    const sockets = [];
    try {
      const { socketA, socketB, room } = await matchedPair(server.url);
      sockets.push(socketA, socketB);
      const [seenA, seenB] = [record(socketA, '/game/singlegamestart/singlematch'), record(socketB, '/game/singlegamestart/singlematch')];
      relay(socketA, room, 0);
      await until(() => seenB.length === 1);

      const noticed = nextEvent(socketA, 'disconnect', 5000);
      const back = Promise.all([socketA, socketB].map((socket) => nextEvent(socket, 'connect', 10000)));
      await stop(server.child, 'SIGKILL');
      await noticed;
      relay(socketA, room, 1); // sent while the server is down: the client keeps it until it is back
      await sleep(downMs);
      server = await startMain(args);

      // The message kept across the restart is relayed (the sender gets its copy);
      // a member that was still away when it went out does not get it later.
      await until(() => seenA.length === 2, 10000);
      assert.equal(points(seenA)[1], '1');
      await back;
      const [afterA, afterB] = [seenA.length, seenB.length];
      relay(socketB, room, 2);
      relay(socketA, room, 3);
      await until(() => seenA.length === afterA + 2 && seenB.length === afterB + 2, 5000);
      assert.deepEqual(new Set(points(seenA.slice(afterA))), new Set(['2', '3']));
      assert.deepEqual(points(seenB.slice(afterB)), points(seenA.slice(afterA)));
      assert.doesNotMatch(server.output(), /ignored|unknown room/);
    } finally {
      sockets.forEach((s) => s.disconnect());
      await stop(server.child);
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}
