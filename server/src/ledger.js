// The ledger of coins, the online record and the rating. A balance is the
// user's metadata "coin"; only the ledger changes it, and every change is an
// entry kept once per account, kind and reference (a match, a server date),
// so nothing is paid twice. A device still writes its own balance after each
// change it makes: a write the ledger can account for (a fee, a prize, a
// bonus) is booked or confirmed, any other is corrected to the ledger's value.
'use strict';

const DEFAULTS = {
  dailyBonuses: [50, 75, 100, 125, 150, 200, 300], // the seven-day cycle; a device picks its day
  shareBonus: 50,
  linkBonus: 100,
  entryFee: 100, // charged when a public room is complete; a device may raise it in steps
  feeStep: 100,
  maxFee: 300,
};

const START_RATING = 1500;
const ELO_K = 32;
const NAME_LENGTH = 20;
const DECIMAL = /^\d{1,15}$/;

// A display name as others see it: printable, one line, at most NAME_LENGTH characters.
function printableName(name) {
  const plain = String(name ?? '').replace(/\p{C}+/gu, ' ').replace(/\s+/g, ' ').trim();
  return [...plain].slice(0, NAME_LENGTH).join('').trim() || 'Player';
}

const serverDate = (now) => new Date(now).toISOString().slice(0, 10);

// The account's balance, its row locked for the rest of the transaction. A
// stored value that is not a balance counts as 0.
function* balanceOf(uid) {
  const [row] = yield { sql: "SELECT value FROM metadata WHERE user_id = ? AND key = 'coin'", params: [uid], forUpdate: true };
  return row && DECIMAL.test(row.value) ? Number(row.value) : 0;
}

function* putBalance(uid, coin) {
  yield {
    sql: `INSERT INTO metadata (user_id, key, value) VALUES (?, 'coin', ?)
          ON CONFLICT (user_id, key) DO UPDATE SET value = excluded.value`,
    params: [uid, String(coin)],
  };
}

// Books amount to the account once for (kind, ref): the new balance, or null
// when it was booked before or the balance would go below 0.
function* book(uid, kind, ref, amount) {
  const coin = yield* balanceOf(uid);
  if (coin + amount < 0) return null;
  const booked = yield {
    sql: `INSERT INTO coin_entries (user_id, kind, ref, amount, created_at) VALUES (?, ?, ?, ?, ?)
          ON CONFLICT DO NOTHING RETURNING id`,
    params: [uid, kind, ref, amount, Date.now()],
  };
  if (booked.length === 0) return null;
  yield* putBalance(uid, coin + amount);
  return coin + amount;
}

function* isBooked(uid, kind, ref) {
  const rows = yield { sql: 'SELECT id FROM coin_entries WHERE user_id = ? AND kind = ? AND ref = ?', params: [uid, kind, ref] };
  return rows.length > 0;
}

// The account's latest match fee (an online match or a bot's) and how far it
// is: { id, kind, matchid, fee, settled, decided, lost }, or null.
function* latestFee(uid) {
  const [row] = yield {
    sql: `SELECT id, kind, ref, amount FROM coin_entries WHERE user_id = ? AND kind IN ('fee', 'botfee')
          ORDER BY id DESC LIMIT 1`,
    params: [uid],
  };
  if (!row) return null;
  const settled = yield { sql: 'SELECT match_id FROM settled_matches WHERE match_id = ?', params: [row.ref] };
  const [result] = yield { sql: 'SELECT winner FROM match_results WHERE match_id = ?', params: [row.ref] };
  return {
    id: row.id, kind: row.kind, matchid: row.ref, fee: -Number(row.amount),
    settled: settled.length > 0, decided: Boolean(result), lost: Boolean(result) && result.winner !== uid,
  };
}

function* ratingOf(uid) {
  const [row] = yield { sql: 'SELECT rating FROM ratings WHERE user_id = ?', params: [uid], forUpdate: true };
  return row ? Number(row.rating) : START_RATING;
}

function* addResult(uid, change, won) {
  yield {
    sql: `INSERT INTO ratings (user_id, rating, wins, losses) VALUES (?, ?, ?, ?)
          ON CONFLICT (user_id) DO UPDATE SET rating = ratings.rating + ?, wins = ratings.wins + ?,
          losses = ratings.losses + ?`,
    params: [uid, START_RATING + change, won ? 1 : 0, won ? 0 : 1, change, won ? 1 : 0, won ? 0 : 1],
  };
}

// Elo: the winner takes from the loser as much as the win was unexpected.
function* rate(winner, loser) {
  const winnerRating = yield* ratingOf(winner);
  const loserRating = yield* ratingOf(loser);
  const expected = 1 / (1 + 10 ** ((loserRating - winnerRating) / 400));
  const change = ELO_K * (1 - expected);
  yield* addResult(winner, change, true);
  yield* addResult(loser, -change, false);
  return { [winner]: winnerRating + change, [loser]: loserRating - change };
}

// store: the accounts' store (its transact); log: { info, error }; metrics: metrics.js's.
function makeLedger(store, { log, metrics }, options = {}) {
  const o = { ...DEFAULTS, ...options };
  const run = (work) => store.transact(work);

  // Takes the entry fee of a match from each player.
  async function chargeFee(uid, matchid, kind) {
    const coin = await run(() => book(uid, kind, matchid, -o.entryFee));
    if (coin === null) {
      log.error(`refused: ${uid} cannot pay the entry fee of match ${matchid} (or paid it already)`);
      metrics.refusals.inc({ kind: 'fee' });
    } else log.info(`ledger: ${uid} paid the entry fee ${o.entryFee} of match ${matchid}, balance ${coin}`);
  }

  // A complete public room: both players pay.
  async function chargeFees(room) {
    for (const { uid } of room.players) await chargeFee(uid, room.matchid, 'fee');
  }

  // The player gave up waiting and plays the computer for the same fee and prize.
  const startBotMatch = (uid, matchid) => chargeFee(uid, matchid, 'botfee');

  // Pays and rates a decided match once, by the result the server recorded:
  // the winner gets twice the fee it paid (nothing in a free match).
  async function settle(matchid) {
    const settled = await run(function* () {
      const [result] = yield { sql: 'SELECT winner, loser FROM match_results WHERE match_id = ?', params: [matchid] };
      if (!result) return null;
      const fresh = yield {
        sql: 'INSERT INTO settled_matches (match_id, settled_at) VALUES (?, ?) ON CONFLICT DO NOTHING RETURNING match_id',
        params: [matchid, Date.now()],
      };
      if (fresh.length === 0) return null;
      const [fee] = yield {
        sql: "SELECT amount FROM coin_entries WHERE user_id = ? AND kind = 'fee' AND ref = ?",
        params: [result.winner, matchid],
      };
      const prize = fee ? -2 * Number(fee.amount) : 0;
      if (prize > 0) yield* book(result.winner, 'prize', matchid, prize);
      return { ...result, prize, ratings: yield* rate(result.winner, result.loser) };
    });
    if (settled) {
      const { winner, loser, prize, ratings } = settled;
      log.info(`ledger: match ${matchid} paid ${prize} to ${winner}; ratings ${winner} ${Math.round(ratings[winner])}, `
        + `${loser} ${Math.round(ratings[loser])}`);
    }
    return settled;
  }

  // What a device's write of its balance means, by the order in which the
  // game writes: { coin, booked } where coin is the balance to answer with,
  // or { coin, reason } for a write the ledger corrects.
  function* account(user, written, now) {
    const coin = yield* balanceOf(user.id);
    if (!DECIMAL.test(written)) return { coin, reason: `"coin" ${JSON.stringify(written.slice(0, 20))} is not a balance` };
    const change = Number(written) - coin;
    if (change === 0) return { coin };
    const match = yield* latestFee(user.id);
    const open = match && !match.settled && !match.decided;
    // The fee a device raised in steps, written after the server took the first step.
    const raisedFee = match && match.fee - change;
    if (change < 0 && open && raisedFee <= o.maxFee && raisedFee % o.feeStep === 0) {
      yield { sql: 'UPDATE coin_entries SET amount = ? WHERE id = ?', params: [-raisedFee, match.id] };
      yield* putBalance(user.id, coin + change);
      return { coin: coin + change, booked: `entry fee of match ${match.matchid} raised to ${raisedFee}` };
    }
    // Open, or decided for this player and not paid yet.
    const unpaid = match && !match.settled && !match.lost;
    if (change > 0 && unpaid && change === 2 * match.fee) {
      if (match.kind === 'fee') {
        // The game writes its prize around its win's announcement: the ledger
        // pays it once the server has decided the match for this player.
        return { coin: coin + change, booked: `prize of match ${match.matchid} claimed, paid when decided` };
      }
      yield { sql: 'INSERT INTO settled_matches (match_id, settled_at) VALUES (?, ?)', params: [match.matchid, now] };
      return { coin: yield* book(user.id, 'botprize', match.matchid, change), booked: `prize of bot match ${match.matchid}` };
    }
    if (match?.lost && change === 2 * match.fee) {
      return { coin, reason: `the prize of match ${match.matchid} went to the other player` };
    }
    const bonus = yield* bonusFor(user, change, now);
    if (bonus) return { coin: yield* book(user.id, bonus.kind, bonus.ref, change), booked: `${bonus.kind} bonus` };
    return { coin, reason: `"coin" ${written} does not follow from balance ${coin}` };
  }

  // The bonus a rise of the balance can be: the link bonus once an account is
  // linked, the share bonus, the day's bonus of the cycle; each once.
  function* bonusFor(user, change, now) {
    if (change === o.linkBonus && user.email && !(yield* isBooked(user.id, 'link', ''))) return { kind: 'link', ref: '' };
    if (change === o.shareBonus && !(yield* isBooked(user.id, 'share', ''))) return { kind: 'share', ref: '' };
    const today = serverDate(now);
    if (o.dailyBonuses.includes(change) && !(yield* isBooked(user.id, 'daily', today))) return { kind: 'daily', ref: today };
    return null;
  }

  // A device wrote "coin": the balance to answer with and store.
  async function accountWrite(user, written) {
    const verdict = await run(() => account(user, written, Date.now()));
    if (verdict.reason) {
      log.error(`corrected: coin write of ${user.id}: ${verdict.reason}`);
      metrics.corrections.inc();
    } else if (verdict.booked) log.info(`ledger: ${user.id} ${verdict.booked}, balance ${verdict.coin}`);
    return String(verdict.coin);
  }

  // The top players by online wins (then rating), and the player's own place.
  async function leaderboard(uid, limit) {
    return run(function* () {
      const rows = yield {
        sql: `SELECT r.user_id, u.name, r.wins, r.losses, r.rating FROM ratings r JOIN users u ON u.id = r.user_id
              ORDER BY r.wins DESC, r.rating DESC, r.user_id LIMIT ?`,
        params: [limit],
      };
      const [own] = yield {
        sql: 'SELECT r.wins, r.losses, r.rating, u.name FROM users u LEFT JOIN ratings r ON r.user_id = u.id WHERE u.id = ?',
        params: [uid],
      };
      const self = entry({ ...own, wins: own?.wins ?? 0, losses: own?.losses ?? 0, rating: own?.rating ?? START_RATING });
      const [ahead] = yield {
        sql: 'SELECT COUNT(*) AS n FROM ratings WHERE wins > ? OR (wins = ? AND rating > ?)',
        params: [self.wins, self.wins, Number(own?.rating ?? START_RATING)],
      };
      return {
        leaders: rows.map((row, i) => ({ rank: i + 1, ...entry(row) })),
        self: { rank: Number(ahead.n) + 1, ...self },
      };
    });
  }

  return { chargeFees, startBotMatch, settle, accountWrite, leaderboard };
}

function entry({ name, wins, losses, rating }) {
  return { name: printableName(name), wins: Number(wins), losses: Number(losses), rating: Math.round(Number(rating)) };
}

module.exports = { makeLedger, printableName, DEFAULTS };
