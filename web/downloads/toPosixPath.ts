const EXTENDED_LENGTH_PATH = /^\\\\\?\\./s;
const DRIVE_PREFIX = /^([A-Za-z]):[\\/]+/;

// Turns a Windows path into a POSIX one: "C:\Data\x" gives "/c/Data/x", every
// backslash becomes a slash, and nothing else changes.
export function toPosixPath(path: string): string {
  if (EXTENDED_LENGTH_PATH.test(path)) {
    throw new Error(`invalid argument. Cannot convert Windows extended-length paths to POSIX paths. Value: \`${path}\`.`);
  }
  return path.replace(DRIVE_PREFIX, (_prefix, drive: string) => `/${drive.toLowerCase()}/`).replaceAll("\\", "/");
}
