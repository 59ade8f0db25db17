/*
 * Each run starts the program on a fresh pseudo-terminal, reads its output until the label turns
 * up, then sends Ctrl-C and collects the child before the next run begins. The macro must precede
 * the includes, since glibc declares memmem only with it.
 */
#define _GNU_SOURCE
/* Time from starting vorlan on a pseudo-terminal to its selection list's first frame, median of runs.
 * usage: first_frame RUNS vorlan [args...]   (environment passed through) */
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int cmp(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    int runs = atoi(argv[1]);
    double* samples = calloc(runs, sizeof *samples);
    const char* label = "\xe9\x80\x89\xe6\x8b\xa9\xe9\x85\x8d\xe7\xbd\xae\xe5\x88\x86\xe7\xbb\x84"; /* the list's label */
    for (int i = 0; i < runs; ++i) {
        int fd;
        double start = now_ms();
        pid_t pid = forkpty(&fd, NULL, NULL, NULL);
        if (pid == 0) {
            execv(argv[2], argv + 2);
            _exit(127);
        }
        static char seen[1 << 16];
        size_t have = 0;
        /* The label may arrive split across two reads, so the search covers everything gathered so
           far. A full buffer makes the read size 0, which ends the program with 1. */
        while (!memmem(seen, have, label, strlen(label))) {
            ssize_t n = read(fd, seen + have, sizeof seen - have - 1);
            if (n <= 0) return 1;
            have += (size_t)n;
        }
        samples[i] = now_ms() - start;
        if (write(fd, "\x03", 1) != 1) return 1;
        /* Drains the output so that the child cannot block on a full terminal while waitpid waits
           for it. */
        while (read(fd, seen, sizeof seen) > 0) {
        }
        waitpid(pid, NULL, 0);
        close(fd);
    }
    qsort(samples, runs, sizeof *samples, cmp);
    printf("%.3f\n", samples[runs / 2]);
    return 0;
}
