import { HostBody } from "./fetch";
import { invoke } from "./invoke";

export interface WriteFileOptions {
  // Create the file only when nothing exists under its name; otherwise the
  // write fails ("File exists"). The host decides this atomically.
  createNew?: boolean;
}

// Whether anything exists at the path (a refused path is an error, not false).
export function exists(path: string): Promise<boolean> {
  return invoke<boolean>("plugin:fs|exists", { path });
}

// What is at a path: a regular file, a folder, a symbolic link (only `lstat`
// tells) or something else, and its size in bytes.
export interface FileMetadata {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
}

// What the path names, following links; null when nothing is there (a
// dangling link included). A refused path is an error.
export function stat(path: string): Promise<FileMetadata | null> {
  return invoke<FileMetadata | null>("plugin:fs|stat", { path });
}

// What is at the path itself, a link not followed; null when nothing is there.
// A refused path is an error.
export function lstat(path: string): Promise<FileMetadata | null> {
  return invoke<FileMetadata | null>("plugin:fs|lstat", { path });
}

// Creates the folder together with every missing parent.
export async function makeFolder(path: string): Promise<void> {
  await invoke("plugin:fs|mkdir", { path, options: { recursive: true } });
}

// Writes the bytes to the file: a new file, or an existing one replaced whole
// (with `createNew`, only a new one). The bytes travel as the raw request
// body, the path and the options as header values. A body of the host's
// HTTP service (see takeHostBody) goes from the network to the file on the
// host: the call names it in the option `responseBody` and carries no bytes;
// the file appears once the body has come whole, and a body that breaks off
// leaves no file and fails the write. A refused or taken path fails the
// write before the body is touched.
export async function writeFile(path: string, content: Uint8Array | HostBody, options?: WriteFileOptions): Promise<void> {
  const headers: Record<string, string> = { path: encodeURIComponent(path) };
  const fromHost = content instanceof HostBody;
  if (options || fromHost) headers.options = JSON.stringify(fromHost ? { ...options, responseBody: content.rid } : options);
  await invoke("plugin:fs|write_file", fromHost ? new Uint8Array(0) : content, { headers });
}
