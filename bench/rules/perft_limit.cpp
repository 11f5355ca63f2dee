// Perft side by side with an outside counter of the same rules, in interleaved
// rounds (counter, ours, counter, ours ...) on each position, the leaf counts
// compared every round. Prints each side's median time and leaves (positions at
// the last ply) per second, and the ratio of our speed to the counter's.
//   perft_limit COUNTER POSITIONS [ROUNDS]   (default 7 rounds)
// POSITIONS holds one position a line: "BOARD SIDE SET_WHITE SET_BLACK DEPTH",
// BOARD 24 of W, B and . in board order, SIDE WHITE or BLACK. COUNTER is run as
// `COUNTER timed 1` with that line on its standard input and answers with a
// line holding "leaves N SECONDS s".
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/perft.h"

// Reads and checks the whole position file before measuring, then takes the positions one by one,
// each round starting the counter as a child process and running our perft in this process right
// after it. The counter's time is the one in its own reply, ours is clocked here around the perft
// call. A differing leaf count ends that position's rounds and makes the exit status 1, but later
// positions still run, while a counter that fails ends the program. Bad arguments or a bad file
// exit with 2.
extern char** environ;

namespace {

using namespace mill::rules;

// The line is kept whole in text, which goes to the counter, and parsed in the other fields, which
// set up our side.
struct PositionLine {
    std::string text;
    std::string points;
    GameColor toMove;
    int whiteToSet;
    int blackToSet;
    int depth;
};

struct Run {
    std::uint64_t leaves;
    double seconds;
};

// Returns nothing for a line that lacks a field or has one out of range. Words after the depth are
// not looked at here, but they stay in text and so reach the counter.
std::optional<PositionLine> parseLine(const std::string& text) {
    std::istringstream in(text);
    PositionLine line{text, {}, GameColor::WHITE, 0, 0, 0};
    std::string side;
    if (!(in >> line.points >> side >> line.whiteToSet >> line.blackToSet >> line.depth)) return std::nullopt;
    // Length and letters are both checked, so the board text handed to loadPosition has exactly
    // one known character for each point.
    if (line.points.size() != geometry::kPointCount || line.points.find_first_not_of("WB.") != std::string::npos)
        return std::nullopt;
    if (side != "WHITE" && side != "BLACK") return std::nullopt;
    if (line.whiteToSet < 0 || line.whiteToSet > 9 || line.blackToSet < 0 || line.blackToSet > 9) return std::nullopt;
    if (line.depth < 1 || line.depth > 12) return std::nullopt;
    // The side is one of the two words by now, so anything but WHITE means BLACK.
    line.toMove = side == "WHITE" ? GameColor::WHITE : GameColor::BLACK;
    return line;
}

// Board and players are built anew for each round, so nothing carries over from the last one, and
// this setup stays outside the clock.
Run runOurs(const PositionLine& line) {
    Mill9 board;
    loadPosition(board, line.points.c_str());
    Player white(GameColor::WHITE);
    Player black(GameColor::BLACK);
    // The players hold pointers to each other and mover refers to one of them, so both must stay
    // in scope until perft returns.
    white.setOtherPlayer(&black);
    black.setOtherPlayer(&white);
    white.setSetCount(line.whiteToSet);
    black.setSetCount(line.blackToSet);
    Player& mover = line.toMove == GameColor::WHITE ? white : black;
    const auto start = std::chrono::steady_clock::now();
    const PerftCount count = perft(board, mover, line.depth);
    const auto stop = std::chrono::steady_clock::now();
    return {count.leaves, std::chrono::duration<double>(stop - start).count()};
}

// Runs `counter timed 1` on the line, without a shell.
Run runCounter(const std::string& counter, const PositionLine& line) {
    // In each pair, index 0 is the read end and 1 the write end: input carries the line to the
    // child, output brings the reply back.
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they are added, so both copies exist before
    // the originals are closed. A child that kept input[1] open would never see the end of its own
    // input.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    for (int fd : {input[0], input[1], output[0], output[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    // argv takes pointers to writable characters, so the words are held in strings that outlive
    // the spawn call.
    std::string timed = "timed";
    std::string once = "1";
    std::string program = counter;
    char* argv[] = {program.data(), timed.data(), once.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn takes the path as given, with no search through PATH, and returns an error
    // number instead of setting errno.
    const int spawned = posix_spawn(&pid, counter.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here too. With output[1] still open in this process, the read
    // loop below would never reach end of file.
    close(input[0]);
    close(output[1]);
    if (spawned != 0) throw std::runtime_error("cannot run " + counter);
    const std::string text = line.text + "\n";
    // A failed or short write is only noted, so that the child is still waited for before the
    // error is thrown.
    const bool written = write(input[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(input[1]);
    std::string reply;
    char buffer[512];
    // The reply may arrive in pieces; read returns 0 once the child's end of the pipe is closed.
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(n));
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(counter + " failed");
    const std::size_t at = reply.find("leaves ");
    unsigned long long leaves = 0;
    double seconds = 0;
    // Text before "leaves " is skipped: "leaves 460605 0.25 s" gives 460605 and 0.25. sscanf
    // counts converted values only, hence 2. The npos test comes first because the offset is
    // unusable without a match.
    if (at == std::string::npos || std::sscanf(reply.c_str() + at, "leaves %llu %lf s", &leaves, &seconds) != 2)
        throw std::runtime_error("unexpected answer from the counter: " + reply);
    return {leaves, seconds};
}

// Sorts its own copy. Seven values give index 3, the middle one; an even count gives the upper of
// the two middle ones, index 2 of four. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s COUNTER POSITIONS [ROUNDS]\n", argv[0]);
        return 2;
    }
    // A counter that ends before reading its line is reported, not fatal.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string counter = argv[1];
    // atoi gives 0 for text that is no number, so such an argument is refused by the check below.
    // The default passes it, so argv[3] exists whenever the message is printed.
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    if (rounds < 1) {
        std::fprintf(stderr, "rounds must be a positive number: %s\n", argv[3]);
        return 2;
    }
    std::ifstream file(argv[2]);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    std::vector<PositionLine> lines;
    for (std::string text; std::getline(file, text);) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        const auto line = parseLine(text);
        if (!line) {
            std::fprintf(stderr, "not a position line: %s\n", text.c_str());
            return 2;
        }
        lines.push_back(*line);
    }

    std::printf("%d interleaved rounds per position, median times\n", rounds);
    std::printf("%-24s %5s %5s %10s %9s %9s %11s %11s %6s\n", "board", "side", "depth", "leaves", "counter s", "ours s",
                "counter M/s", "ours M/s", "ratio");
    bool agree = true;
    for (const PositionLine& line : lines) {
        std::vector<double> theirs;
        std::vector<double> ours;
        std::uint64_t leaves = 0;
        try {
            // Taking turns within a round lets a slow change in machine load fall on both sides
            // alike.
            for (int r = 0; r < rounds; ++r) {
                const Run counted = runCounter(counter, line);
                const Run perfted = runOurs(line);
                if (counted.leaves != perfted.leaves) {
                    std::printf("%s: counts differ, counter %llu, ours %llu\n", line.text.c_str(),
                                static_cast<unsigned long long>(counted.leaves),
                                static_cast<unsigned long long>(perfted.leaves));
                    agree = false;
                    break;
                }
                leaves = perfted.leaves;
                theirs.push_back(counted.seconds);
                ours.push_back(perfted.seconds);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        // A difference in the first round leaves no times to print. One in a later round leaves
        // the times of the rounds before it, and the row is made from those.
        if (ours.empty()) continue;
        const double counterSeconds = median(theirs);
        const double ourSeconds = median(ours);
        // For 5,000,000 leaves, 0.5 s for the counter and 0.25 s for ours print 10.0 and 20.0 M/s
        // and a ratio of 2.00; above 1 ours is faster.
        const double millions = static_cast<double>(leaves) / 1e6;
        std::printf("%-24s %5s %5d %10llu %9.3f %9.3f %11.1f %11.1f %6.2f\n", line.points.c_str(),
                    line.toMove == GameColor::WHITE ? "WHITE" : "BLACK", line.depth,
                    static_cast<unsigned long long>(leaves), counterSeconds, ourSeconds, millions / counterSeconds,
                    millions / ourSeconds, counterSeconds / ourSeconds);
    }
    return agree ? 0 : 1;
}
