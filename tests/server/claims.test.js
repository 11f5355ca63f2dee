'use strict';

// The end of a match is the server's: its turn clock, the rules, a leave. A
// device's "107" is relayed only when it agrees, once; where no device claims,
// the server sends the "107" itself. The server's deadlines run on a clock the
// tests move by hand.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  startTestServer, deviceUser, officialClient, emitJson, nextEvent, record, until, storedRow, matchTwo, playSteps,
  settingTurns, manualClock, SETTINGS,
} = require('./helpers');

const TIMING = { turnMs: 20000, turnGraceMs: 3000, claimMs: 10000, rejoinMs: 60000 };
const RELAY = '/game/singlegamestart/singlematch';

const claims = (seen) => seen.filter((m) => m.metaData.OpCode === '107').map((m) => m.metaData);

test('claims', async (t) => {
  const clock = manualClock();
  const server = await startTestServer({ ...TIMING, now: clock.now });
  t.after(() => server.close());
  let n = 0;
  const newUser = () => deviceUser(server.url, `device-${++n}`);

  // A match of two fresh players: A blue, B red; what each hears of relays and results.
  async function newMatch() {
    const [a, b] = [await newUser(), await newUser()];
    const match = await matchTwo(server, a, b);
    const sockets = { red: match.socketB, blue: match.socketA };
    const relays = [match.socketA, match.socketB].map((socket) => record(socket, RELAY));
    const results = [match.socketA, match.socketB].map((socket) => record(socket, '/game/matchresult'));
    const send = (socket, metaData) => emitJson(socket, '/game/singlegamestart', { socketRoom: match.room, meta_data: metaData });
    // The server's answer to a claim it refuses.
    const refusedClaim = async (socket, uid) => {
      const refused = nextEvent(socket, '/game/refused');
      send(socket, { OpCode: '107', PlayerID: uid });
      return (await refused).reason;
    };
    // Red's first set and hand-over: blue's turn has begun.
    const redSets = () => playSteps(sockets, match.room, settingTurns({ red: b.uid, blue: a.uid }, SETTINGS.withoutMills, 1));
    // Each member has heard a later relay from each sender, and so anything sent before it.
    const barrier = async () => {
      const heard = relays.map((seen) => seen.length + 2);
      send(match.socketA, { OpCode: '97' });
      send(match.socketB, { OpCode: '97' });
      await until(() => relays.every((seen, i) => seen.length >= heard[i]));
    };
    const decided = async (expected) => {
      await until(() => results.every((r) => r.length === 1));
      for (const [{ winner, loser, reason }] of results) assert.deepEqual({ winner, loser, reason }, expected);
      const sql = 'SELECT winner, loser, reason FROM match_results WHERE match_id = ?';
      assert.deepEqual({ ...(await storedRow(server, sql, match.recordA.matchid)) }, expected);
    };
    return { a, b, ...match, relays, results, send, refusedClaim, redSets, barrier, decided };
  }

  await t.test('a turn whose time is up on the server is the mover\'s loss: an early claim is refused, the server\'s "107" follows', async () => {
    const m = await newMatch();
    await m.redSets();
    clock.advance(TIMING.turnMs); // blue's time is up on the devices
    assert.match(await m.refusedClaim(m.socketB, m.b.uid), /3000 ms left on the server's clock/);
    clock.advance(TIMING.turnGraceMs);
    await until(() => m.relays.every((seen) => claims(seen).length === 1));
    await m.decided({ winner: m.b.uid, loser: m.a.uid, reason: 'time' });
    assert.match(await m.refusedClaim(m.socketB, m.b.uid), /announced already/);
    await m.barrier();
    for (const seen of m.relays) assert.deepEqual(claims(seen), [{ OpCode: '107', PlayerID: m.b.uid }]);
    assert.ok(server.logs.some((l) => l.startsWith(`error: refused "107" from ${m.b.uid} in room ${m.room}: the server has decided nothing`)));
  });

  await t.test('a member away stops the turn clock; back, it hears the time left, and the turn goes on with that', async (sub) => {
    const m = await newMatch();
    await m.redSets();
    clock.advance(5000);
    const away = nextEvent(m.socketB, '/game/singlegamestart/disconnecting');
    m.socketA.disconnect();
    await away;
    clock.advance(30000); // longer than the turn, within the rejoin window
    const rejoined = nextEvent(m.socketB, '/game/singlegamestart/rejoined');
    const back = await officialClient(server.nodes.at(-1).url, m.a.token, {}, ['/game/matchstate', RELAY]);
    sub.after(() => back.disconnect());
    await rejoined;
    await until(() => back.seen['/game/matchstate'].length === 1);
    const [state] = back.seen['/game/matchstate'];
    assert.deepEqual([state.result, state.turn, state.turnLeftMs], [null, m.a.uid, TIMING.turnMs - 5000]);

    clock.advance(state.turnLeftMs + TIMING.turnGraceMs);
    await until(() => [back.seen[RELAY], m.relays[1]].every((seen) => claims(seen).length === 1));
    assert.deepEqual(claims(back.seen[RELAY]), [{ OpCode: '107', PlayerID: m.b.uid }]);
    await until(() => m.results[1].length === 1);
    assert.equal(m.results[1][0].reason, 'time');
  });

  await t.test('a rules end is announced once, by the winner\'s claim; every other claim is refused and not relayed', async () => {
    const m = await newMatch();
    assert.match(await m.refusedClaim(m.socketB, m.b.uid), /the server has decided nothing/);
    await playSteps({ red: m.socketB, blue: m.socketA }, m.room,
      settingTurns({ red: m.b.uid, blue: m.a.uid }, SETTINGS.blockade).slice(0, -1));
    await m.decided({ winner: m.a.uid, loser: m.b.uid, reason: 'no moves' });
    // Both devices claim at once: the winner's is the announcement.
    const loserRefused = m.refusedClaim(m.socketB, m.b.uid);
    m.send(m.socketA, { OpCode: '107', PlayerID: m.a.uid });
    assert.match(await loserRefused, new RegExp(`decided the match for ${m.a.uid} \\(no moves\\)`));
    await until(() => m.relays.every((seen) => claims(seen).length === 1));
    assert.match(await m.refusedClaim(m.socketA, m.a.uid), /announced already/);
    clock.advance(TIMING.claimMs); // the server has nothing left to announce
    await m.barrier();
    for (const seen of m.relays) assert.deepEqual(claims(seen), [{ OpCode: '107', PlayerID: m.a.uid }]);
  });

  await t.test('a rules end that no device claims, and the end of a rejoin window, the server announces itself', async () => {
    const unclaimed = await newMatch();
    await playSteps({ red: unclaimed.socketB, blue: unclaimed.socketA }, unclaimed.room,
      settingTurns({ red: unclaimed.b.uid, blue: unclaimed.a.uid }, SETTINGS.blockade).slice(0, -1));
    await unclaimed.decided({ winner: unclaimed.a.uid, loser: unclaimed.b.uid, reason: 'no moves' });

    const left = await newMatch();
    const heardByB = [];
    left.socketB.onAny((event, arg) => heardByB.push([event, arg]));
    const away = nextEvent(left.socketB, '/game/singlegamestart/disconnecting');
    left.socketA.disconnect();
    await away;

    clock.advance(TIMING.rejoinMs); // past the rejoin window and the wait for a claim
    await until(() => unclaimed.relays.every((seen) => claims(seen).length === 1));
    for (const seen of unclaimed.relays) assert.deepEqual(claims(seen), [{ OpCode: '107', PlayerID: unclaimed.a.uid }]);
    await until(() => left.results[1].length === 1);
    const events = heardByB.map(([event, arg]) => (event === RELAY ? `${event} ${arg.metaData.OpCode} ${arg.metaData.PlayerID}` : event));
    const gone = events.lastIndexOf('/game/singlegamestart/disconnecting');
    assert.deepEqual(events.slice(gone), ['/game/singlegamestart/disconnecting', `${RELAY} 107 ${left.b.uid}`, '/game/matchresult']);
    assert.equal(left.results[1][0].reason, 'left');
  });
});
