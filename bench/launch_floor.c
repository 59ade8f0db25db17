#define _GNU_SOURCE
/* The least a launcher that does vorlan's whole job can cost: read the group's key file, hand claude
 * the four variables without ANTHROPIC_API_KEY, start it by PATH and wait for it. Built twice: with
 * posix_spawnp, and with -DFLOOR_VFORK, where the child is started with vfork and execve (glibc's
 * posix_spawn resets every signal's action in the child, about 120 system calls).
 *   usage: launch_floor GROUP */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static int start(char** argv, pid_t* pid) {
#ifdef FLOOR_VFORK
    /* The program is found before vfork: the child may only exec or exit. */
    const char* path = getenv("PATH");
    static char found[4096];
    found[0] = 0;
    while (path && *path && !found[0]) {
        size_t len = strcspn(path, ":");
        if (len + strlen(argv[0]) + 2 <= sizeof found) {
            snprintf(found, sizeof found, "%.*s/%s", (int)len, path, argv[0]);
            if (access(found, X_OK) != 0) found[0] = 0;
        }
        path += len + (path[len] == ':');
    }
    if (!found[0]) return ENOENT;
    *pid = vfork();
    if (*pid == 0) {
        execve(found, argv, environ);
        _exit(127);
    }
    return *pid < 0 ? errno : 0;
#else
    return posix_spawnp(pid, argv[0], NULL, NULL, argv, environ);
#endif
}

int main(int argc, char** argv) {
    const char* home = getenv("HOME");
    if (argc != 2 || !home) return 2;
    char file[4096], key[4096];
    snprintf(file, sizeof file, "%s/.vorlan/%s.key", home, argv[1]);
    int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    ssize_t n = read(fd, key, sizeof key - 1);
    close(fd);
    if (n <= 0) return 1;
    while (n > 0 && (key[n - 1] == '\n' || key[n - 1] == '\r')) --n;
    key[n] = 0;
    setenv("ANTHROPIC_BASE_URL", "https://api.anthropic.com/", 1);
    setenv("ANTHROPIC_AUTH_TOKEN", key, 1);
    setenv("CLAUDE_CODE_USE_BEDROCK", "0", 1);
    setenv("CLAUDE_CODE_DISABLE_TELEMETRY", "1", 1);
    unsetenv("ANTHROPIC_API_KEY");
    char* child[] = {"claude", NULL};
    pid_t pid;
    int status;
    if (start(child, &pid) != 0) return 127;
    if (waitpid(pid, &status, 0) != pid) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
