#define _GNU_SOURCE
/* Times commands in interleaved rounds, so a drift in the machine's speed touches them all alike: each
 * round runs every command once, the order turned by one each round, and the ratios are taken within
 * the round. Each run's output goes to /dev/null; the page faults are the kernel's count for the run
 * (the command with the children it waited for).
 *   usage: pairs ROUNDS WARMUP COMMAND [ARG...] [-- COMMAND [ARG...]]...
 * Prints one line per command: its median milliseconds, its median faults and, after the first, the
 * median of its per-round ratio first/this.
 * With PAIRS_COPIES=K, a command whose program has copies PROGRAM.0 … PROGRAM.K-1 runs copy r % K in
 * round r: where the page cache happens to place one copy of a program moves its start by a few per
 * cent here, so one copy alone can bias a ratio. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "timing.h"

extern char** environ;

enum { kMaxCommands = 8 };

/* One run of copy `copy` (or of the program itself, copy < 0): its wall time in milliseconds, its minor
 * and major faults in *faults. */
static double run(char** argv, int copy, posix_spawn_file_actions_t* actions, double* faults) {
    pid_t pid;
    int status;
    struct rusage usage;
    char program[4096];
    if (copy < 0) {
        snprintf(program, sizeof program, "%s", argv[0]);
    } else {
        snprintf(program, sizeof program, "%s.%d", argv[0], copy);
    }
    double start = now_ms();
    if (posix_spawn(&pid, program, actions, NULL, argv, environ) != 0) {
        fprintf(stderr, "pairs: cannot start %s\n", argv[0]);
        exit(2);
    }
    if (wait4(pid, &status, 0, &usage) != pid) exit(2);
    double took = now_ms() - start;
    if (!WIFEXITED(status)) {
        fprintf(stderr, "pairs: %s did not exit\n", argv[0]);
        exit(2);
    }
    *faults = (double)(usage.ru_minflt + usage.ru_majflt);
    return took;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: pairs ROUNDS WARMUP COMMAND [ARG...] [-- COMMAND [ARG...]]...\n");
        return 2;
    }
    int rounds = atoi(argv[1]), warmup = atoi(argv[2]), n = 0;
    char** commands[kMaxCommands];
    commands[n++] = argv + 3;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;
            if (n == kMaxCommands || i + 1 == argc) return 2;
            commands[n++] = argv + i + 1;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    double* times[kMaxCommands];
    double* faults[kMaxCommands];
    double* ratios[kMaxCommands];
    for (int c = 0; c < n; ++c) {
        times[c] = calloc(rounds, sizeof(double));
        faults[c] = calloc(rounds, sizeof(double));
        ratios[c] = calloc(rounds, sizeof(double));
    }
    const char* copiesText = getenv("PAIRS_COPIES");
    int copies = copiesText ? atoi(copiesText) : 0;
    int hasCopies[kMaxCommands];
    for (int c = 0; c < n; ++c) {
        char first[4096];
        snprintf(first, sizeof first, "%s.0", commands[c][0]);
        hasCopies[c] = copies > 0 && access(first, X_OK) == 0;
    }
    double ignored;
    for (int w = 0; w < warmup; ++w)
        for (int c = 0; c < n; ++c) run(commands[c], hasCopies[c] ? w % copies : -1, &actions, &ignored);
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < n; ++k) {
            int c = (r + k) % n;
            times[c][r] = run(commands[c], hasCopies[c] ? r % copies : -1, &actions, &faults[c][r]);
        }
        for (int c = 1; c < n; ++c) ratios[c][r] = times[0][r] / times[c][r];
    }
    for (int c = 0; c < n; ++c) {
        printf("%.4f %.1f", median(times[c], rounds), median(faults[c], rounds));
        if (c > 0) printf(" %.4f", median(ratios[c], rounds));
        printf("\n");
    }
    return 0;
}
