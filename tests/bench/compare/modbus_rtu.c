/* One contender of scripts/bench-compare.sh: a libmodbus RTU client reads 8
 * holding registers COUNT times from a libmodbus RTU server over a pty (the
 * server in a child process on the pty's master side, the client on its
 * slave side), each read timed and checked against the registers served.
 * Prints the time of each read in nanoseconds, one a line; exits 1 at the
 * first read that fails.
 *   modbus_rtu COUNT */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <modbus.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kRegisters = 8, kServer = 1 };

static long long nowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* Answers on the master side until the client goes away. */
static int serve(int master, const char* slavePath) {
  modbus_t* server = modbus_new_rtu(slavePath, 115200, 'N', 8, 1);
  modbus_mapping_t* map = modbus_mapping_new(0, 0, kRegisters, 0);
  if (server == NULL || map == NULL) return 1;
  for (int i = 0; i < kRegisters; ++i) map->tab_registers[i] = (uint16_t)(0x100 + i);
  modbus_set_slave(server, kServer);
  modbus_set_socket(server, master);
  uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
  for (;;) {
    const int n = modbus_receive(server, query);
    if (n > 0) {
      modbus_reply(server, query, n, map);
    } else if (n < 0 && errno != EMBBADCRC && errno != EMBBADDATA) {
      break;
    }
  }
  modbus_mapping_free(map);
  modbus_free(server);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: modbus_rtu COUNT\n");
    return 2;
  }
  const long count = strtol(argv[1], NULL, 10);
  if (count < 1 || count > 10000000) {
    fprintf(stderr, "modbus_rtu: COUNT must be 1 to 10000000\n");
    return 2;
  }
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    perror("modbus_rtu: pty");
    return 1;
  }
  char slavePath[128];
  if (ptsname_r(master, slavePath, sizeof slavePath) != 0) {
    perror("modbus_rtu: ptsname_r");
    return 1;
  }
  struct termios tio;
  if (tcgetattr(master, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);
  }
  const pid_t child = fork();
  if (child < 0) {
    perror("modbus_rtu: fork");
    return 1;
  }
  if (child == 0) _exit(serve(master, slavePath));

  int status = 0;
  modbus_t* client = modbus_new_rtu(slavePath, 115200, 'N', 8, 1);
  if (client == NULL || modbus_set_slave(client, kServer) != 0 || modbus_connect(client) != 0) {
    fprintf(stderr, "modbus_rtu: cannot connect to %s: %s\n", slavePath, modbus_strerror(errno));
    status = 1;
  }
  long long* times = calloc((size_t)count, sizeof *times);
  uint16_t registers[kRegisters];
  for (long i = 0; status == 0 && i < count; ++i) {
    const long long begin = nowNs();
    const int n = modbus_read_registers(client, 0, kRegisters, registers);
    const long long end = nowNs();
    int same = n == kRegisters;
    for (int r = 0; same && r < kRegisters; ++r) same = registers[r] == 0x100 + r;
    if (!same) {
      fprintf(stderr, "modbus_rtu: read %ld failed: %s\n", i,
              n < 0 ? modbus_strerror(errno) : "other registers");
      status = 1;
    }
    times[i] = end - begin;
  }
  if (client != NULL) {
    modbus_close(client);
    modbus_free(client);
  }
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  close(master);
  for (long i = 0; status == 0 && i < count; ++i) printf("%lld\n", times[i]);
  free(times);
  return status;
}
