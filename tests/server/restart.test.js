'use strict';

// Every relay reaches every member once and in order, through the official
// client's own recovery: across a server killed and started again, and for a
// member who is away while relays are sent.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const {
  tempDir, freePort, startMain, stop, deviceUser, officialClient, points, relayNumbered, emitJson, record, until, sleep, nextEvent,
  matchSockets,
} = require('./helpers');

const RELAY = '/game/singlegamestart/singlematch';

// A command-line server on a port of its own that can be killed and started again on the same data.
async function restartableServer(t, extra = []) {
  const dir = tempDir();
  const port = await freePort();
  const args = ['--http', '--port', String(port), '--data-dir', dir, '--ping-interval', '500', '--ping-timeout', '1500', ...extra];
  const server = { args, ...(await startMain(args)) };
  t.after(async () => {
    await stop(server.child);
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return server;
}

// Two official clients matched through the server at url: { socketA, socketB, room }.
async function officialPair(t, url) {
  const [a, b] = [await deviceUser(url, 'device-a'), await deviceUser(url, 'device-b')];
  const pair = await matchSockets(await officialClient(url, a.token), await officialClient(url, b.token));
  t.after(() => [pair.socketA, pair.socketB].forEach((s) => s.disconnect()));
  return { ...pair, a, b };
}

// Both members saw the same relays, each once, in one order that keeps each sender's own.
function assertDeliveredOnce(seenA, seenB, sentByA, sentByB) {
  assert.deepEqual(points(seenA), points(seenB));
  const seen = points(seenA);
  assert.deepEqual([...seen].sort(), [...sentByA, ...sentByB].map(String).sort());
  for (const sent of [sentByA, sentByB]) assert.deepEqual(seen.filter((p) => sent.includes(Number(p))), sent.map(String));
}

for (const downMs of [0, 1000]) {
  test(`a server killed and started again ${downMs} ms later delivers every relay once, in order`, async (t) => {
    const server = await restartableServer(t, ['--rejoin-ms', '10000']);
    const { socketA, socketB, room } = await officialPair(t, server.url);
    const [seenA, seenB] = [record(socketA, RELAY), record(socketB, RELAY)];
    relayNumbered(socketA, room, 0);
    relayNumbered(socketB, room, 1);
    await until(() => seenA.length === 2 && seenB.length === 2);

    const gone = Promise.all([socketA, socketB].map((s) => nextEvent(s, 'disconnect', 5000)));
    await stop(server.child, 'SIGKILL');
    await gone;
    const back = Promise.all([socketA, socketB].map((s) => nextEvent(s, 'connect', 15000)));
    relayNumbered(socketA, room, 2); // kept by the client until it is connected again
    relayNumbered(socketB, room, 3);
    await sleep(downMs);
    Object.assign(server, await startMain(server.args));
    await back;
    assert.deepEqual([socketA.recovered, socketB.recovered], [true, true]);
    relayNumbered(socketA, room, 4);
    relayNumbered(socketB, room, 5);
    await until(() => seenA.length >= 6 && seenB.length >= 6, 5000);
    assertDeliveredOnce(seenA, seenB, [0, 2, 4], [1, 3, 5]);
    assert.doesNotMatch(server.output(), /ignored|failed/);
  });
}

test('a member away while relays are sent gets them once, in order, on the same socket or on a new one', async (t) => {
  const server = await restartableServer(t, ['--rejoin-ms', '10000']);
  const { socketA, socketB, room, b } = await officialPair(t, server.url);
  const [seenA, seenB] = [record(socketA, RELAY), record(socketB, RELAY)];
  relayNumbered(socketA, room, 0);
  await until(() => seenB.length === 1);

  // B's link is lost; A plays on while the server counts B as away.
  const away = nextEvent(socketA, '/game/singlegamestart/disconnecting');
  const back = nextEvent(socketB, 'connect', 10000);
  socketB.io.engine.close();
  assert.equal((await away).data.leavinguid, b.uid);
  const rejoined = nextEvent(socketA, '/game/singlegamestart/rejoined', 10000);
  for (let i = 1; i <= 5; i++) relayNumbered(socketA, room, i);
  await until(() => seenA.length === 6);
  await back;
  assert.equal(socketB.recovered, true);
  assert.deepEqual((await rejoined).data, { rejoineduid: b.uid });
  relayNumbered(socketB, room, 6);
  await until(() => seenA.length === 7 && seenB.length === 7);
  assertDeliveredOnce(seenA, seenB, [0, 1, 2, 3, 4, 5], [6]);

  // B's game is closed; a new socket (the token alone) gets the match so far, then the live relays.
  socketB.disconnect();
  await until(() => server.output().includes(`${b.uid} disconnected`));
  for (let i = 7; i <= 8; i++) relayNumbered(socketA, room, i);
  await until(() => seenA.length === 9);
  const newB = await officialClient(server.url, b.token, {}, ['/game/matchstate', RELAY]);
  t.after(() => newB.disconnect());
  assert.equal(newB.recovered, false);
  const [match] = newB.seen['/game/matchstate'];
  const live = newB.seen[RELAY];
  assert.deepEqual([match.roomid, match.turn, Object.keys(match.oldplayers)], [room, b.uid, Object.keys(match.oldplayers)]);
  emitJson(socketA, '/game/singlegamestart', { socketRoom: room, meta_data: { OpCode: '101' } });
  relayNumbered(socketA, room, 9);
  await until(() => live.length === 2);
  assert.deepEqual([...match.relays.map((m) => m.PointIndex), ...points(live)], [...points(seenA).slice(0, 9), undefined, '9']);
});
