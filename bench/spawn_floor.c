/* The least any launcher that waits for its child can cost: start, one posix_spawn, one wait. */
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    pid_t pid;
    int status;
    if (argc < 2 || posix_spawn(&pid, argv[1], 0, 0, argv + 1, environ) != 0) return 1;
    return waitpid(pid, &status, 0) == pid ? 0 : 1;
}
