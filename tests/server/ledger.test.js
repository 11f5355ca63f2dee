// The ledger of coins, the counts, the online record, the rating and the leaderboard.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  SERVER_DIR, tempDir, startTestServer, call, deviceUser, emitJson, nextEvent, matchTwo, winAsBlue, SEARCH,
} = require('./helpers');

const { openStore } = require(path.join(SERVER_DIR, 'src', 'store.js'));
const { makeLedger, printableName } = require(path.join(SERVER_DIR, 'src', 'ledger.js'));
const { makeMetrics } = require(path.join(SERVER_DIR, 'src', 'metrics.js'));

const META = '/users/updatemetadata?create=true&';

const readMeta = async (url, user) =>
  (await call(url, 'GET', '/users/getusermetadata?create=true&', { token: user.token })).body.meta_data;

// A metadata write as the game makes it; resolves to the reply body.
const writeMeta = async (url, user, metaData) =>
  (await call(url, 'POST', META, { token: user.token, body: { status: 0, meta_data: metaData } })).body;

const writeCoin = (url, user, coin) => writeMeta(url, user, { coin: String(coin), WinCount: '0', LooseCount: '0' });

const balance = async (url, user) => Number((await readMeta(url, user)).coin);

test('the ledger', async (t) => {
  const server = await startTestServer();
  const { url } = server;
  t.after(() => server.close());

  await t.test('a public match charges both fees when complete and pays the decided winner once', async () => {
    const [a, b] = [await deviceUser(url, 'fee-a'), await deviceUser(url, 'fee-b')];
    const match = await matchTwo(server, a, b);
    assert.deepEqual([await balance(url, a), await balance(url, b)], [400, 400]);
    // Each device writes its balance after the fee as it sees it: it matches.
    assert.deepEqual(await writeCoin(url, a, 400), { status: 1, message: 'Metadata updated', meta_data: { coin: '400', WinCount: '0', LooseCount: '0' } });

    // The winner's device writes its prize before it announces the win.
    assert.equal((await writeCoin(url, a, 600)).meta_data.coin, '600');
    assert.equal(await balance(url, a), 400, 'not paid before the server decides');
    await winAsBlue(match, a, b);
    // The loser claims as well, then leaves: one result, paid once.
    emitJson(match.socketB, '/game/singlegamestart', { socketRoom: match.room, meta_data: { OpCode: '107', PlayerID: b.uid } });
    emitJson(match.socketB, '/game/singlegamefinish', { socketRoom: match.room });
    await nextEvent(match.socketB, '/game/singlegamefinish');
    assert.deepEqual([await balance(url, a), await balance(url, b)], [600, 400]);

    const forged = await writeCoin(url, b, 600);
    assert.deepEqual([forged.status, forged.meta_data.coin], [1, '400']);
    assert.ok(server.logs.some((line) => line.startsWith(`error: corrected: coin write of ${b.uid}`)));
  });

  await t.test('a prize claimed again, by a game started again or resending its write, is paid once', async () => {
    const [a, b] = [await deviceUser(url, 'again-a'), await deviceUser(url, 'again-b')];
    const match = await matchTwo(server, a, b);
    assert.equal((await writeCoin(url, a, 600)).meta_data.coin, '600');
    // Killed before its "107" went out, the game starts again from the server's balance and claims again.
    assert.equal((await readMeta(url, a)).coin, '400', 'the balance a game started again signs in with');
    assert.equal((await writeCoin(url, a, 600)).meta_data.coin, '600');
    await winAsBlue(match, a, b);
    assert.equal(await balance(url, a), 600);
    // The same write resent after the decision changes nothing.
    assert.equal((await writeCoin(url, a, 600)).meta_data.coin, '600');
    assert.deepEqual([await balance(url, a), await balance(url, b)], [600, 400]);
  });

  await t.test('a raised fee follows the device\'s write; a bot match pays its prize once', async () => {
    const user = await deviceUser(url, 'bot-player');
    const socket = await server.connect(user.token);
    const searching = nextEvent(socket, '/game/findsinglematch');
    emitJson(socket, '/game/findsinglematch', SEARCH);
    const { roomid } = await searching;
    emitJson(socket, '/game/nouserfound', { socketRoom: roomid });
    // Events are handled in order: the answer to the next one follows the fee.
    const gone = nextEvent(socket, '/game/roomgone');
    emitJson(socket, '/game/singlegamestart', { socketRoom: roomid, meta_data: { OpCode: '99' } });
    await gone;
    assert.equal(await balance(url, user), 400);
    assert.equal((await writeCoin(url, user, 200)).meta_data.coin, '200', 'the fee raised to 300');
    assert.equal((await writeCoin(url, user, 800)).meta_data.coin, '800', 'twice the fee');
    assert.equal((await writeCoin(url, user, 1400)).meta_data.coin, '800', 'once');
  });

  await t.test('each bonus is paid through the ledger once: link, share, the day\'s bonus', async () => {
    const user = await deviceUser(url, 'bonus-player');
    const link = await call(url, 'POST', '/users/updateemailidbydeviceid', {
      token: user.token, body: { email: 'bonus@example.com', password: 'a password', name: 'Bonus' },
    });
    assert.equal(link.body.status, 1);
    const steps = [[600, 600, 'link'], [650, 650, 'share'], [725, 725, 'day'], [825, 725, 'a second day the same date, a second link'],
      [775, 725, 'a second share']];
    for (const [written, kept, what] of steps) assert.equal((await writeCoin(url, user, written)).meta_data.coin, String(kept), what);
    assert.equal(await balance(url, user), 725);
  });

  await t.test('forged balances are corrected and bad counts refused with a reason', async () => {
    const user = await deviceUser(url, 'forger');
    for (const coin of ['999999999', '-5', '501', '12abc', '']) {
      const reply = await writeMeta(url, user, { coin, WinCount: '1', LooseCount: '2' });
      assert.deepEqual([reply.status, reply.meta_data.coin], [1, '500'], coin);
    }
    for (const counts of [{ WinCount: '-1' }, { LooseCount: '-2147483648' }, { WinCount: '100000000000' }, { LooseCount: 'x' }]) {
      const reply = await writeMeta(url, user, { coin: '500', ...counts });
      assert.equal(reply.status, 0, JSON.stringify(counts));
      assert.match(reply.message, /must be a whole number/);
    }
    assert.deepEqual(await readMeta(url, user), { coin: '500', WinCount: '1', LooseCount: '2', WinCont: '1' });
    assert.ok(server.logs.some((line) => line.startsWith(`error: refused: metadata write of ${user.uid}: "WinCount"`)));
  });

  await t.test('the leaderboard ranks by decided online wins and shows the rating', async () => {
    const names = ['Ann', 'Bo', 'Cy'];
    const [a, b, c] = await Promise.all(names.map(async (name) => {
      const user = await deviceUser(url, `board-${name}`);
      const linked = await call(url, 'POST', '/users/updateemailidbydeviceid', {
        token: user.token,
        body: { email: `${name}@example.com`, password: 'a password', name: name === 'Ann' ? `Ann ${'x'.repeat(40)}` : name },
      });
      return { ...user, token: linked.body.token };
    }));
    for (const [winner, loser] of [[a, b], [a, c], [b, c]]) {
      const match = await matchTwo(server, winner, loser);
      await winAsBlue(match, winner, loser);
      match.socketA.disconnect();
      match.socketB.disconnect();
    }
    const board = (await call(url, 'GET', '/users/leaderboard?limit=50', { token: c.token })).body;
    assert.equal(board.status, 1);
    const ours = board.leaders.filter((row) => /^(Ann|Bo|Cy)/.test(row.name));
    assert.deepEqual(ours.map((row) => [row.name, row.wins, row.losses]),
      [[`Ann ${'x'.repeat(16)}`, 2, 0], ['Bo', 1, 1], ['Cy', 0, 2]]);
    assert.ok(ours[0].rating > ours[1].rating && ours[1].rating > ours[2].rating && ours[2].rating < 1500);
    assert.deepEqual([board.self.name, board.self.wins, board.self.rating], ['Cy', 0, ours[2].rating]);
    assert.equal(board.leaders[board.self.rank - 1].name, 'Cy');

    const bad = await call(url, 'GET', '/users/leaderboard?limit=0', { token: c.token });
    assert.equal(bad.status, 400);
    assert.equal((await call(url, 'GET', '/users/leaderboard')).status, 401);
  });

  await t.test('the node counts its corrections, refusals, matches and results for the operator', async () => {
    const { status, body } = await call(url, 'GET', '/metrics');
    assert.equal(status, 200);
    const value = (series) => Number(body.match(new RegExp(`^${series} (\\d+)$`, 'm'))?.[1]);
    const node = `node="${body.match(/node="([^"]+)"/)[1]}"`;
    assert.equal(value(`sorvo_corrections_total\\{${node}\\}`), 9);
    assert.equal(value(`sorvo_refusals_total\\{kind="metadata",${node}\\}`), 4);
    for (const series of ['connects', 'matches', 'results']) assert.match(body, new RegExp(`^# TYPE sorvo_${series}_total counter$`, 'm'));
  });
});

// A ledger over a fresh store, two accounts of 500 coins and the fees of match m1 taken.
async function withTwoPlayersPaid(body) {
  const dataDir = tempDir();
  const store = await openStore({ dataDir, startMetadata: { coin: '500', WinCount: '0', LooseCount: '0' } });
  const log = { info: () => {}, error: () => {} };
  const ledger = makeLedger(store, { log, metrics: makeMetrics('test') });
  try {
    const [a, b] = [(await store.loginDevice('paid-a', true, 'A')).user, (await store.loginDevice('paid-b', true, 'B')).user];
    const room = { matchid: 'm1', players: [{ uid: a.id }, { uid: b.id }] };
    await ledger.chargeFees(room);
    await ledger.chargeFees(room);
    const coins = async () => [(await store.metadata(a.id)).coin, (await store.metadata(b.id)).coin];
    await body({ store, ledger, a, b, coins });
  } finally {
    await store.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

test('a result recorded twice is paid and rated once, for the first winner', () => withTwoPlayersPaid(async ({ store, ledger, a, b, coins }) => {
  await store.recordResult({ matchid: 'm1', roomid: 'r1', winner: a.id, loser: b.id, reason: 'two stones' });
  await store.recordResult({ matchid: 'm1', roomid: 'r1', winner: b.id, loser: a.id, reason: 'two stones' });
  await Promise.all([ledger.settle('m1'), ledger.settle('m1')]);
  assert.deepEqual(await coins(), ['600', '400']);
  const { self } = await ledger.leaderboard(a.id, 10);
  assert.deepEqual([self.wins, self.losses, self.rating], [1, 0, 1516]);
}));

// The winner's device writes its prize as soon as it hears the result, which
// may be before the ledger has paid it: that write is the prize, not the
// day's bonus of the same amount.
test('a prize written between the result and its payment is paid once', () => withTwoPlayersPaid(async ({ store, ledger, a, b, coins }) => {
  await store.recordResult({ matchid: 'm1', roomid: 'r1', winner: a.id, loser: b.id, reason: 'two stones' });
  assert.equal(await ledger.accountWrite(a, '600'), '600');
  await ledger.settle('m1');
  assert.deepEqual(await coins(), ['600', '400']);
}));

test('display names are kept printable and short', () => {
  const cases = [['Guest-1234', 'Guest-1234'], ['a\u0000b\u200bc\td', 'a b c d'], ['  ', 'Player'], ['é'.repeat(30), 'é'.repeat(20)]];
  for (const [name, shown] of cases) assert.equal(printableName(name), shown);
});
