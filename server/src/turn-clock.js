// The turn clock of a match, as plain data in its room record: { endsAt, from }
// (ms on the server's clock: its end, and when it last started running) while it runs, { leftMs } while it stands still
// because a member is away, null before the first turn and once the match is
// decided. A turn lasts the devices' turn time plus the server's allowance for
// the stone's flight and the network.
'use strict';

// A fresh turn of `ms`, running or, while a member is away, standing still.
const startTurn = (ms, now, running) => (running ? { endsAt: now + ms, from: now } : { leftMs: ms });

// The time left of the turn, or null without a clock.
const leftMs = (clock, now) => (clock ? (clock.leftMs ?? Math.max(0, clock.endsAt - now)) : null);

const isRunning = (clock) => Boolean(clock) && clock.endsAt !== undefined;

// Stands still as of `at`, which may be past (a dead node's last word), but
// not before the clock last started running.
const pause = (clock, at) => (isRunning(clock) ? { leftMs: leftMs(clock, Math.max(at, clock.from ?? at)) } : clock);

const resume = (clock, now) => (clock && !isRunning(clock) ? { endsAt: now + clock.leftMs, from: now } : clock);

const hasRunOut = (clock, now) => isRunning(clock) && clock.endsAt <= now;

// The time left as the devices count it, without the server's allowance.
const deviceLeftMs = (clock, now, graceMs) => (clock ? Math.max(0, leftMs(clock, now) - graceMs) : null);

module.exports = { startTurn, leftMs, isRunning, pause, resume, hasRunOut, deviceLeftMs };
