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

// Creates the folder together with every missing parent.
export async function makeFolder(path: string): Promise<void> {
  await invoke("plugin:fs|mkdir", { path, options: { recursive: true } });
}

// Writes the bytes to the file: a new file, or an existing one replaced whole
// (with `createNew`, only a new one). The bytes travel as the raw request
// body, the path and the options as header values.
export async function writeFile(path: string, bytes: Uint8Array, options?: WriteFileOptions): Promise<void> {
  const headers: Record<string, string> = { path: encodeURIComponent(path) };
  if (options) headers.options = JSON.stringify(options);
  await invoke("plugin:fs|write_file", bytes, { headers });
}
