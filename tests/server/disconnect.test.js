'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {
  startTestServer, deviceUser, officialClient, emitJson, nextEvent, record, sleep, until, storedRow, points, relayNumbered, playSteps, SEARCH, matchTwo,
  matchSockets,
} = require('./helpers');

const REJOIN_MS = 400;
const RELAY = '/game/singlegamestart/singlematch';

// A peer that goes silent: it stops answering the server's pings.
function goSilent(socket) {
  socket.io.engine._sendPacket = () => {};
}

test('drops', async (t) => {
  const server = await startTestServer({ rejoinMs: REJOIN_MS });
  t.after(() => server.close());
  let n = 0;
  const newUser = () => deviceUser(server.url, `device-${++n}`);

  await t.test('a silent device is noticed and, without rejoining, gone for good: the match is the other\'s', async () => {
    const [a, b] = [await newUser(), await newUser()];
    const { socketA, socketB, room, recordA } = await matchTwo(server, a, b);
    const drops = record(socketB, '/game/singlegamestart/disconnecting');
    const result = nextEvent(socketB, '/game/matchresult', 5000);
    goSilent(socketA);
    await until(() => drops.length === 1, 5000);
    assert.deepEqual(drops[0].data, { leavinguid: a.uid, leavingsecond: String(REJOIN_MS) });
    await until(() => drops.length === 2, 5000);
    assert.deepEqual(drops[1].data, { leavinguid: a.uid });
    const decided = { winner: b.uid, loser: a.uid, reason: 'left' };
    assert.deepEqual(await result, { status: 1, action: 'matchresult', roomid: room, matchid: recordA.matchid, ...decided });
    const row = await storedRow(server, 'SELECT winner, loser, reason FROM match_results WHERE match_id = ?', recordA.matchid);
    assert.deepEqual({ ...row }, decided);

    // The one left can still end the match.
    const finish = nextEvent(socketB, '/game/singlegamefinish');
    emitJson(socketB, '/game/singlegamefinish', { socketRoom: room, meta_data: {} });
    assert.ok(await finish);
  });

  await t.test('a player who connects again within the window is back in the room', async () => {
    const [a, b] = [await newUser(), await newUser()];
    const { socketA, socketB, room } = await matchTwo(server, a, b);
    const drops = record(socketB, '/game/singlegamestart/disconnecting');
    socketA.disconnect();
    await until(() => drops.length === 1);
    const windowEnds = Date.now() + REJOIN_MS;
    assert.equal(drops[0].data.leavingsecond, String(REJOIN_MS));

    const again = await server.connect(a.token, {}, server.nodes.length - 1); // scaled: on the other node
    // B (red) plays its turn; A, back, answers with its own.
    const relayed = nextEvent(again, '/game/singlegamestart/singlematch');
    const turn = [['red', { OpCode: '104', PointIndex: '1' }], ['red', { OpCode: '102', PlayerID: b.uid }]];
    await playSteps({ red: socketB, blue: again }, room, turn);
    assert.deepEqual((await relayed).metaData, turn[0][1]);
    const echoed = nextEvent(socketB, '/game/singlegamestart/singlematch');
    emitJson(again, '/game/singlegamestart', { socketRoom: room, meta_data: { OpCode: '103', PointIndex: '3' } });
    assert.equal((await echoed).metaData.PointIndex, '3');

    // Once the first window would have ended, A drops again: that notice is
    // the next B gets, with no gone-for-good record before it.
    await sleep(windowEnds + 200 - Date.now());
    again.disconnect();
    await until(() => drops.length >= 2);
    assert.deepEqual(drops.map((d) => d.data), [
      { leavinguid: a.uid, leavingsecond: String(REJOIN_MS) },
      { leavinguid: a.uid, leavingsecond: String(REJOIN_MS) },
    ]);
  });

  await t.test('a second connection of a user replaces the first without a drop', async () => {
    const [a, b] = [await newUser(), await newUser()];
    const { socketA, socketB, room } = await matchTwo(server, a, b);
    const drops = record(socketB, '/game/singlegamestart/disconnecting');
    const closed = nextEvent(socketA, 'disconnect');
    const second = await server.connect(a.token);
    assert.equal(await closed, 'io server disconnect');
    const relayed = nextEvent(second, '/game/singlegamestart/singlematch');
    emitJson(socketB, '/game/singlegamestart', { socketRoom: room, meta_data: { OpCode: '98' } });
    assert.deepEqual((await relayed).metaData, { OpCode: '98' });
    assert.deepEqual(drops, []);
  });

  await t.test('a player leaving a waiting room leaves no trace in it', async () => {
    const [a, b] = [await newUser(), await newUser()];
    const socketA = await server.connect(a.token);
    const waiting = nextEvent(socketA, '/game/findsinglematch/newuser');
    emitJson(socketA, '/game/findsinglematch', SEARCH);
    await waiting;
    socketA.disconnect();
    await until(() => server.logs.some((l) => l.startsWith(`info: ${a.uid} disconnected`)));
    const socketB = await server.connect(b.token);
    const list = nextEvent(socketB, '/game/findsinglematch/newuser');
    emitJson(socketB, '/game/findsinglematch', SEARCH);
    assert.deepEqual(Object.keys((await list).oldplayers), [b.uid]);
    socketB.disconnect();
  });
});

test('with no rejoin window a drop is at once gone for good', async () => {
  const server = await startTestServer({ rejoinMs: 0 });
  try {
    const a = await deviceUser(server.url, 'a');
    const { socketA, socketB } = await matchTwo(server, a, await deviceUser(server.url, 'b'));
    const drop = nextEvent(socketB, '/game/singlegamestart/disconnecting');
    socketA.disconnect();
    assert.deepEqual((await drop).data, { leavinguid: a.uid });
  } finally {
    await server.close();
  }
});

test('a relay sent while a returning member\'s connect is still being checked reaches it once, in order', async () => {
  const server = await startTestServer({ rejoinMs: 10000 });
  const sockets = [];
  try {
    const [a, b] = [await deviceUser(server.url, 'a'), await deviceUser(server.url, 'b')];
    sockets.push(await officialClient(server.nodes[0].url, a.token), await officialClient(server.nodes.at(-1).url, b.token));
    const [socketA, socketB] = sockets;
    const { room } = await matchSockets(socketA, socketB);
    const [seenA, seenB] = [record(socketA, RELAY), record(socketB, RELAY)];
    relayNumbered(socketA, room, 0);
    await until(() => seenB.length === 1);

    // As on a busy node: B's recovered connect waits in the middleware while A relays.
    let checking;
    const held = new Promise((resolve) => (checking = resolve));
    let release;
    const released = new Promise((resolve) => (release = resolve));
    for (const node of server.nodes) {
      node.io.use(async (socket, next) => {
        if (socket.recovered) {
          checking();
          await released;
        }
        next();
      });
    }
    const back = nextEvent(socketB, 'connect', 10000);
    socketB.io.engine.close();
    await held;
    relayNumbered(socketA, room, 1);
    await until(() => seenA.length === 2);
    release();
    await back;
    relayNumbered(socketA, room, 2);
    await until(() => seenB.length >= 3);
    await until(() => seenB.length > 3, 300).catch(() => {}); // a doubled relay would arrive by now
    assert.deepEqual(points(seenB), ['0', '1', '2']);
  } finally {
    sockets.forEach((s) => s.disconnect());
    await server.close();
  }
});
