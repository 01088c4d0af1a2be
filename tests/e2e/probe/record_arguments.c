/* A stand-in installer for the end-to-end update test: writes the path it
 * was started as and each argument, one per line, to the file that the
 * environment variable TESSALOOM_RECORD_ARGUMENTS names. The file appears
 * whole (written beside it, then renamed). */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const char* record = getenv("TESSALOOM_RECORD_ARGUMENTS");
  if (!record) return 2;
  char part[4096];
  if (snprintf(part, sizeof part, "%s.part", record) >= (int)sizeof part) return 2;
  FILE* file = fopen(part, "w");
  if (!file) return 1;
  for (int i = 0; i < argc; ++i) fprintf(file, "%s\n", argv[i]);
  if (fclose(file) != 0) return 1;
  return rename(part, record) == 0 ? 0 : 1;
}
