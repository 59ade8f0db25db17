#define _GNU_SOURCE
/* Time from starting a program on a pseudo-terminal to its selection list's first frame. Several programs
 * (two builds, say) are run in turn, one each per round, so a drift in the machine's speed touches them
 * alike. Prints each program's median, in the order given.
 * usage: first_frame RUNS PROGRAM [PROGRAM...]   (run without arguments, environment passed through) */
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "timing.h"

/* One start to first frame, in milliseconds. */
static double frame(char* program) {
    static const char label[] = "\xe9\x80\x89\xe6\x8b\xa9\xe9\x85\x8d\xe7\xbd\xae\xe5\x88\x86\xe7\xbb\x84"; /* the list's label */
    int fd;
    double start = now_ms();
    pid_t pid = forkpty(&fd, NULL, NULL, NULL);
    if (pid == 0) {
        char* argv[] = {program, NULL};
        execv(program, argv);
        _exit(127);
    }
    static char seen[1 << 16];
    size_t have = 0;
    while (!memmem(seen, have, label, sizeof label - 1)) {
        ssize_t n = read(fd, seen + have, sizeof seen - have - 1);
        if (n <= 0) exit(1);
        have += (size_t)n;
    }
    double took = now_ms() - start;
    if (write(fd, "\x03", 1) != 1) exit(1);
    while (read(fd, seen, sizeof seen) > 0) {
    }
    waitpid(pid, NULL, 0);
    close(fd);
    return took;
}

int main(int argc, char** argv) {
    int runs = atoi(argv[1]), programs = argc - 2;
    double* samples = calloc((size_t)runs * programs, sizeof *samples);
    for (int i = 0; i < runs; ++i)
        for (int p = 0; p < programs; ++p) samples[p * runs + i] = frame(argv[2 + p]);
    for (int p = 0; p < programs; ++p) printf("%.3f\n", median(samples + p * runs, runs));
    return 0;
}
