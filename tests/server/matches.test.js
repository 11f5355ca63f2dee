'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startTestServer, deviceUser, connect, emitJson, nextEvent, record, until, storedRow, SEARCH, matchTwo,
  relayNumbered, SETTINGS, settingTurns, playSteps } = require('./helpers');

const PRIVATE = { ...SEARCH, private_match: '1' };

test('matches', async (t) => {
  const server = await startTestServer();
  t.after(() => server.close());
  let n = 0;
  const newUser = () => deviceUser(server.url, `device-${++n}`);

  await t.test('the connect request needs a valid token', async () => {
    for (const token of [undefined, 'not-a-token', `${(await newUser()).token}x`]) {
      await assert.rejects(connect(server.url, token), (err) => typeof err.message === 'string' && err.data?.code === 16);
    }
  });

  await t.test('a public search answers the sender and matches two players in one order', async () => {
    const [a, b] = [await newUser(), await newUser()];
    const socketA = await server.connect(a.token);
    const socketB = await server.connect(b.token);

    const replyA = nextEvent(socketA, '/game/findsinglematch');
    const waitingA = nextEvent(socketA, '/game/findsinglematch/newuser');
    emitJson(socketA, '/game/findsinglematch', SEARCH);
    const { roomid } = await replyA;
    assert.equal(typeof roomid, 'string');
    const waiting = await waitingA;
    assert.deepEqual([waiting.oldplayers, waiting.startgame, waiting.roomid], [{ [a.uid]: a.name }, false, roomid]);

    const replyB = nextEvent(socketB, '/game/findsinglematch');
    const fullA = nextEvent(socketA, '/game/findsinglematch/newuser');
    const fullB = nextEvent(socketB, '/game/findsinglematch/newuser');
    socketB.emit('/game/findsinglematch', SEARCH); // an object payload is read too
    assert.equal((await replyB).roomid, roomid);
    for (const full of await Promise.all([fullA, fullB])) {
      assert.deepEqual(Object.entries(full.oldplayers), [[a.uid, a.name], [b.uid, b.name]]);
      assert.deepEqual([full.startgame, full.roomid, full.status], [true, roomid, 1]);
    }
  });

  await t.test('the relay reaches every member, the sender included, in the order sent', async () => {
    const { socketA, socketB, room } = await matchTwo(server, await newUser(), await newUser());
    const seenA = record(socketA, '/game/singlegamestart/singlematch');
    const seenB = record(socketB, '/game/singlegamestart/singlematch');
    emitJson(socketA, '/game/singlegamestart', { socketRoom: room, meta_data: { OpCode: '101' } });
    for (let i = 0; i < 20; i++) {
      relayNumbered(i % 3 ? socketA : socketB, room, i);
    }
    await until(() => seenA.length === 21 && seenB.length === 21);
    // One node delivers in one order to all; across nodes each sender's order
    // holds, while messages that two players send at once may interleave.
    if (server.nodes.length === 1) assert.deepEqual(seenA, seenB);
    const sent = [...Array(20).keys()];
    for (const seen of [seenA, seenB]) {
      const labels = seen.map((m) => (m.metaData.OpCode === '101' ? 'start' : Number(m.metaData.PointIndex)));
      assert.deepEqual(labels.filter((l) => l === 'start' || l % 3), ['start', ...sent.filter((i) => i % 3)]);
      assert.deepEqual(labels.filter((l) => l !== 'start' && !(l % 3)), sent.filter((i) => !(i % 3)));
    }
  });

  await t.test('a relay reaches only the members of its own room', async () => {
    const first = await matchTwo(server, await newUser(), await newUser());
    const other = await matchTwo(server, await newUser(), await newUser());
    const [seenA, seenB, seenC, seenD] = [first.socketA, first.socketB, other.socketA, other.socketB]
      .map((socket) => record(socket, '/game/singlegamestart/singlematch'));
    relayNumbered(first.socketA, first.room, 1);
    await until(() => seenA.length === 1 && seenB.length === 1);
    // The other room's own relay comes after anything the first could have sent it.
    relayNumbered(other.socketA, other.room, 2);
    await until(() => seenC.length >= 1 && seenD.length >= 1);
    for (const seen of [seenC, seenD]) assert.deepEqual(seen.map((m) => m.metaData.PointIndex), ['2']);
    assert.deepEqual(seenB.map((m) => m.metaData.PointIndex), ['1']);
  });

  await t.test('a legal match is relayed to both as sent, and the server decides the end the rules make', async () => {
    const [a, b] = [await newUser(), await newUser()];
    const match = await matchTwo(server, a, b);
    const sockets = { red: match.socketB, blue: match.socketA };
    const seenA = record(match.socketA, '/game/singlegamestart/singlematch');
    const results = [match.socketA, match.socketB].map((socket) => record(socket, '/game/matchresult'));
    const steps = settingTurns({ red: b.uid, blue: a.uid }, SETTINGS.blockade).slice(0, -1); // blue's last set ends it
    await playSteps(sockets, match.room, steps);
    assert.deepEqual(seenA.map((m) => m.metaData), steps.map(([, metaData]) => metaData));
    await until(() => results.every((r) => r.length === 1));
    const expected = { winner: a.uid, loser: b.uid, reason: 'no moves' };
    for (const [{ winner, loser, reason }] of results) assert.deepEqual({ winner, loser, reason }, expected);
    const sql = 'SELECT winner, loser, reason FROM match_results WHERE match_id = ?';
    assert.deepEqual({ ...(await storedRow(server, sql, match.recordA.matchid)) }, expected);
  });

  await t.test('an illegal action of each kind goes back to its sender alone, with the reason', async () => {
    const [a, b] = [await newUser(), await newUser()];
    const match = await matchTwo(server, a, b);
    const sockets = { red: match.socketB, blue: match.socketA };
    const ids = { red: b.uid, blue: a.uid };
    // Red has set on 1 and handed over; blue has set on 0 and must hand over.
    await playSteps(sockets, match.room, settingTurns(ids, SETTINGS.withoutMills, 2).slice(0, -1));
    const seen = [match.socketA, match.socketB].map((socket) => record(socket, '/game/singlegamestart/singlematch'));
    const cases = [
      ['red', { OpCode: '104', PointIndex: '2' }, /it is blue's turn/],
      ['blue', { OpCode: '103', PointIndex: '2' }, /turn is complete and must be handed over/],
      ['blue', { OpCode: '102', PlayerID: b.uid }, /"PlayerID" must be the sender/],
      ['red', { OpCode: '102', PlayerID: b.uid }, /only blue, the mover, hands the turn over/],
      ['blue', { OpCode: '106', StoneIndex: '0' }, /blue has closed no mill this turn/],
      ['blue', { OpCode: '100', CurrentPlayer: a.uid }, /the server keeps the turn/],
      ['blue', { PointIndex: '2' }, /needs an "OpCode"/],
    ];
    const logsBefore = server.logs.length;
    for (const [colour, metaData, reason] of cases) {
      const refused = nextEvent(sockets[colour], '/game/refused');
      emitJson(sockets[colour], '/game/singlegamestart', { socketRoom: match.room, meta_data: metaData });
      const answer = await refused;
      assert.deepEqual({ ...answer, reason: '' }, { status: 0, roomid: match.room, reason: '', meta_data: metaData });
      assert.match(answer.reason, reason);
    }
    // After the hand-over, red's set on a taken point, a move before every
    // stone is set and an unknown stone are refused too; none was relayed.
    await playSteps(sockets, match.room, [['blue', { OpCode: '102', PlayerID: a.uid }]]);
    const later = [
      [{ OpCode: '104', PointIndex: '0' }, /point 0 is taken/],
      [{ OpCode: '105', StoneIndex: '0', PointIndex: '2' }, /red has stones left to set/],
      [{ OpCode: '105', StoneIndex: '5', PointIndex: '2' }, /stone 5 is not on the board/],
      [{ OpCode: '103', PointIndex: '2' }, /red may not set a blue stone/],
    ];
    for (const [metaData, reason] of later) {
      const refused = nextEvent(sockets.red, '/game/refused');
      emitJson(sockets.red, '/game/singlegamestart', { socketRoom: match.room, meta_data: metaData });
      assert.match((await refused).reason, reason);
    }
    await playSteps(sockets, match.room, [['red', { OpCode: '104', PointIndex: '6' }]]);
    for (const s of seen) assert.deepEqual(s.map((m) => m.metaData.OpCode), ['102', '104']);
    const refusals = server.logs.slice(logsBefore).filter((l) => l.startsWith('error:') && l.includes('refused'));
    assert.equal(refusals.length, cases.length + later.length, refusals.join('\n'));
    assert.ok(refusals.every((l) => l.includes(`in room ${match.room}`)));
    assert.ok(refusals.some((l) => l.includes(`"105" from ${b.uid}`) && l.includes('stones left to set')), refusals.join('\n'));
  });

  // As on a busy node: the server side of uid's connection enters match rooms
  // only ms after its search has gone through.
  const delayRoomJoins = (uid, ms) => {
    const socket = server.nodes.flatMap((node) => [...node.io.of('/').sockets.values()]).find((s) => s.data.uid === uid);
    const join = socket.join.bind(socket);
    socket.join = (room) => void setTimeout(() => join(room), ms);
  };

  await t.test('a waiting player whose entry into the room lags still hears who joins and that the match starts', async (sub) => {
    const [a, b] = [await newUser(), await newUser()];
    const socketA = await server.connect(a.token);
    const socketB = await server.connect(b.token);
    sub.after(() => [socketA, socketB].forEach((s) => s.disconnect()));
    delayRoomJoins(a.uid, 1000);
    const waitingA = nextEvent(socketA, '/game/findsinglematch/newuser', 500);
    emitJson(socketA, '/game/findsinglematch', SEARCH);
    assert.equal((await waitingA).startgame, false);
    const fullA = nextEvent(socketA, '/game/findsinglematch/newuser', 500);
    emitJson(socketB, '/game/findsinglematch', SEARCH);
    const full = await fullA;
    assert.deepEqual([Object.keys(full.oldplayers), full.startgame], [[a.uid, b.uid], true]);
  });

  await t.test('searches made at once on every node fill each room with exactly two players', async () => {
    const users = await Promise.all(Array.from({ length: 16 }, () => newUser()));
    const sockets = await Promise.all(users.map((u) => server.connect(u.token)));
    const full = sockets.map((socket) => new Promise((resolve) => {
      socket.on('/game/findsinglematch/newuser', (r) => r.startgame && resolve(r));
    }));
    sockets.forEach((socket) => emitJson(socket, '/game/findsinglematch', SEARCH));
    const records = await Promise.all(full);
    const members = new Map();
    records.forEach((r, i) => members.set(r.roomid, [...(members.get(r.roomid) ?? []), users[i].uid]));
    assert.equal(members.size, 8);
    for (const [roomid, uids] of members) {
      assert.equal(uids.length, 2, roomid);
      assert.deepEqual(Object.keys(records[users.findIndex((u) => u.uid === uids[0])].oldplayers).sort(), [...uids].sort());
    }
    sockets.forEach((socket) => socket.disconnect());
  });

  await t.test('finish reaches both players with the sender\'s id and closes the room', async () => {
    const a = await newUser();
    const { socketA, socketB, room } = await matchTwo(server, a, await newUser());
    const finishA = nextEvent(socketA, '/game/singlegamefinish');
    const finishB = nextEvent(socketB, '/game/singlegamefinish');
    emitJson(socketA, '/game/singlegamefinish', { socketRoom: room, meta_data: { PlayerID: 'someone-else' } });
    for (const finish of await Promise.all([finishA, finishB])) assert.deepEqual(finish.data, { PlayerID: a.uid });

    // A message to the finished room is not relayed: its sender is told the
    // room is gone, and so is B, whose own notice comes after any relay.
    const after = record(socketB, '/game/singlegamestart/singlematch');
    for (const socket of [socketA, socketB]) {
      const gone = nextEvent(socket, '/game/roomgone');
      emitJson(socket, '/game/singlegamestart', { socketRoom: room, meta_data: { OpCode: '102' } });
      assert.deepEqual(await gone, { status: 0, action: 'roomgone', roomid: room, message: 'This match is over or not yours' });
    }
    assert.deepEqual(after, []);
  });

  await t.test('leaving a running match loses it, whatever a device claimed before; the result is kept', async () => {
    const claim = (named) => async ({ socketA, room }, users) => {
      const refused = nextEvent(socketA, '/game/refused');
      emitJson(socketA, '/game/singlegamestart', { socketRoom: room, meta_data: { OpCode: '107', PlayerID: users[named].uid } });
      await refused;
    };
    const play = { none: async () => {}, claimOwn: claim('a'), claimForAnother: claim('b') };
    // [what A sends first, who then finishes, the winner, the reason]
    const cases = [
      ['none', 'a', 'b', 'left'],
      ['claimOwn', 'b', 'a', 'left'],
      ['claimForAnother', 'a', 'b', 'left'],
    ];
    for (const [first, finisher, winner, reason] of cases) {
      const users = { a: await newUser(), b: await newUser() };
      const match = await matchTwo(server, users.a, users.b);
      const results = [match.socketA, match.socketB].map((socket) => record(socket, '/game/matchresult'));
      const finished = nextEvent(match.socketB, '/game/singlegamefinish');
      await play[first](match, users);
      emitJson(finisher === 'a' ? match.socketA : match.socketB, '/game/singlegamefinish', { socketRoom: match.room, meta_data: {} });
      await finished;
      const loser = winner === 'a' ? 'b' : 'a';
      const expected = { winner: users[winner].uid, loser: users[loser].uid, reason };
      await until(() => results.every((r) => r.length === 1));
      for (const [result] of results) assert.deepEqual({ winner: result.winner, loser: result.loser, reason: result.reason }, expected, first);
      const row = await storedRow(server, 'SELECT winner, loser, reason FROM match_results WHERE match_id = ?', match.recordA.matchid);
      assert.deepEqual({ ...row }, expected, first);
    }
  });

  await t.test('a finish, a relay or a stop naming a room that is not the sender\'s gets "/game/roomgone"', async () => {
    const { room } = await matchTwo(server, await newUser(), await newUser());
    const outsider = await server.connect((await newUser()).token);
    const cases = [
      ['/game/singlegamestart', { socketRoom: room, meta_data: { OpCode: '104' } }],
      ['/game/singlegamefinish', { socketRoom: room, meta_data: {} }],
      ['/game/nouserfound', { socketRoom: room }],
      ['/game/singlegamestart', { socketRoom: 'no-such-room', meta_data: {} }],
      ['/game/singlegamefinish', { socketRoom: crypto.randomUUID() }],
    ];
    for (const [event, payload] of cases) {
      const gone = nextEvent(outsider, '/game/roomgone');
      emitJson(outsider, event, payload);
      assert.equal((await gone).roomid, payload.socketRoom, event);
    }
  });

  await t.test('a private code admits its joiner and a wrong or used code is refused', async () => {
    const [a, b, c] = [await newUser(), await newUser(), await newUser()];
    const [socketA, socketB, socketC] = [await server.connect(a.token), await server.connect(b.token), await server.connect(c.token)];
    const created = nextEvent(socketA, '/game/createprivatematch');
    emitJson(socketA, '/game/createprivatematch', PRIVATE);
    const { privateMatchId: code, roomid, isPrivateMatch } = await created;
    assert.match(code, /^[A-Z0-9]{6}$/);
    assert.equal(isPrivateMatch, true);

    const wrong = nextEvent(socketC, '/game/joinprivatematch');
    emitJson(socketC, '/game/joinprivatematch', { matchid: 'NOPE42' });
    assert.notEqual((await wrong).status, 1);

    const joinedA = nextEvent(socketA, '/game/joinprivatematch');
    const joinedB = nextEvent(socketB, '/game/joinprivatematch');
    emitJson(socketB, '/game/joinprivatematch', { matchid: code.toLowerCase() });
    for (const joined of await Promise.all([joinedA, joinedB])) {
      assert.deepEqual([joined.status, joined.startgame, joined.roomid], [1, true, roomid]);
      assert.deepEqual(Object.keys(joined.oldplayers), [a.uid, b.uid]);
    }

    const used = nextEvent(socketC, '/game/joinprivatematch');
    const seenA = record(socketA, '/game/joinprivatematch');
    emitJson(socketC, '/game/joinprivatematch', { matchid: code });
    assert.notEqual((await used).status, 1);
    // A's own relay comes after anything the refused join could have sent A.
    const echo = nextEvent(socketA, '/game/singlegamestart/singlematch');
    emitJson(socketA, '/game/singlegamestart', { socketRoom: roomid, meta_data: { OpCode: '98' } });
    await echo;
    assert.deepEqual(seenA, []);
  });

  // The list a socket hears once `user` has joined last, after `act`. Across
  // nodes other lists may come first (an earlier join, the leaver's own leave).
  const listing = (socket, user, act) => {
    const heard = new Promise((resolve) => socket.on('/game/findsinglematch/newuser', function onList(r) {
      if (Object.keys(r.oldplayers).at(-1) !== user.uid) return;
      socket.off('/game/findsinglematch/newuser', onList);
      resolve(r);
    }));
    act();
    return heard;
  };

  await t.test('a player who searches again is back in the same waiting room and hears who joins', async () => {
    const FOUR = { ...SEARCH, min_player: '4', max_player: '4' };
    const [a, b, c] = [await newUser(), await newUser(), await newUser()];
    const [socketA, socketB, socketC] = [await server.connect(a.token), await server.connect(b.token), await server.connect(c.token)];
    for (const [socket, user] of [[socketA, a], [socketB, b], [socketA, a]]) {
      await listing(socket, user, () => emitJson(socket, '/game/findsinglematch', FOUR));
    }
    const heardA = await listing(socketA, c, () => emitJson(socketC, '/game/findsinglematch', FOUR));
    assert.deepEqual(Object.keys(heardA.oldplayers), [b.uid, a.uid, c.uid]);
    for (const socket of [socketA, socketB, socketC]) socket.disconnect();
    await until(() => [a, b, c].every((u) => server.logs.some((l) => l.startsWith(`info: ${u.uid} left room`))));
  });

  await t.test('"/game/nouserfound" drops the waiting room', async () => {
    const [a, b] = [await newUser(), await newUser()];
    const socketA = await server.connect(a.token);
    const socketB = await server.connect(b.token);
    const replyA = nextEvent(socketA, '/game/findsinglematch');
    emitJson(socketA, '/game/findsinglematch', SEARCH);
    const { roomid } = await replyA;
    emitJson(socketA, '/game/nouserfound', { socketRoom: roomid });
    await until(() => server.logs.includes(`info: ${a.uid} left room ${roomid}`));
    const waitingB = nextEvent(socketB, '/game/findsinglematch/newuser');
    emitJson(socketB, '/game/findsinglematch', SEARCH);
    const { oldplayers, roomid: roomB } = await waitingB;
    assert.deepEqual(Object.keys(oldplayers), [b.uid]);
    emitJson(socketB, '/game/nouserfound', { socketRoom: roomB });
    await until(() => server.logs.includes(`info: ${b.uid} left room ${roomB}`)); // no one waits for the next test
  });

  await t.test('bad events are logged and ignored; the match goes on', async () => {
    const { socketA, socketB, room } = await matchTwo(server, await newUser(), await newUser());
    const outsider = await server.connect((await newUser()).token);
    const seenB = record(socketB, '/game/singlegamestart/singlematch');
    const errorsBefore = server.logs.filter((l) => l.startsWith('error:')).length;
    const bad = [
      [socketA, '/game/singlegamestart', '{"socketRoom":'],
      [socketA, '/game/singlegamestart', '"just text"'],
      [socketA, '/game/singlegamestart', 42],
      [socketA, '/game/singlegamestart', JSON.stringify({ socketRoom: room, meta_data: { OpCode: 104 } })],
      [socketA, '/game/singlegamestart', JSON.stringify({ socketRoom: room, meta_data: 'x' })],
      [socketA, '/game/singlegamestart', JSON.stringify({ socketRoom: 'no-such-room', meta_data: {} })],
      [outsider, '/game/singlegamestart', JSON.stringify({ socketRoom: room, meta_data: { OpCode: '107' } })],
      [outsider, '/game/singlegamefinish', JSON.stringify({ socketRoom: room, meta_data: {} })],
      [outsider, '/game/nouserfound', JSON.stringify({ socketRoom: room })],
      [socketA, '/game/findsinglematch', JSON.stringify({ ...SEARCH, max_player: 'two' })],
      [socketA, '/game/joinprivatematch', JSON.stringify({ matchid: 5 })],
      [socketA, '/game/nouserfound', JSON.stringify({ socketRoom: room })],
    ];
    for (const [socket, event, arg] of bad) socket.emit(event, arg);
    outsider.emit('/game/test', 'event#180');
    emitJson(socketA, '/game/singlegamestart', { socketRoom: room, meta_data: { OpCode: '97', PlayerID: 'x' } });
    await until(() => seenB.length === 1);
    assert.deepEqual(seenB[0].metaData, { OpCode: '97', PlayerID: 'x' });
    // The outsider's events travel on their own connection and may land after A's.
    const newErrors = () => server.logs.filter((l) => l.startsWith('error:')).slice(errorsBefore);
    await until(() => newErrors().length >= bad.length).catch(() => {});
    const errors = newErrors();
    assert.equal(errors.length, bad.length, errors.join('\n'));
    assert.ok(errors.every((l) => l.includes('ignored')));
  });
});
