// The turn clock of a match, as plain data in its room record: { endsAt }
// (ms on the server's clock) while it runs, { leftMs } while it stands still
// because a member is away, null before the first turn and once the match is
// decided. A turn lasts the devices' turn time plus the server's allowance for
// the stone's flight and the network.
'use strict';

// A fresh turn of `ms`, running or, while a member is away, standing still.
const startTurn = (ms, now, running) => (running ? { endsAt: now + ms } : { leftMs: ms });

// The time left of the turn, or null without a clock.
const leftMs = (clock, now) => (clock ? (clock.leftMs ?? Math.max(0, clock.endsAt - now)) : null);

const isRunning = (clock) => Boolean(clock) && clock.endsAt !== undefined;

const pause = (clock, now) => (isRunning(clock) ? { leftMs: leftMs(clock, now) } : clock);

const resume = (clock, now) => (clock && !isRunning(clock) ? { endsAt: now + clock.leftMs } : clock);

const hasRunOut = (clock, now) => isRunning(clock) && clock.endsAt <= now;

// The time left as the devices count it, without the server's allowance.
const deviceLeftMs = (clock, now, graceMs) => (clock ? Math.max(0, leftMs(clock, now) - graceMs) : null);

module.exports = { startTurn, leftMs, isRunning, pause, resume, hasRunOut, deviceLeftMs };
