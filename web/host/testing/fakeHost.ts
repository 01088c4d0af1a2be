import type { FileMetadata } from "../fs";
import type { HostInternals, InvokeArgs, InvokeOptions } from "../internals";

export interface RecordedCall {
  cmd: string;
  args: InvokeArgs;
  options?: InvokeOptions;
}

// `previous` is how the fake answered the command before this handler came.
export type CommandHandler = (args: InvokeArgs, options?: InvokeOptions, previous?: CommandHandler) => unknown;

interface FakeStoreFile {
  rid: number;
  entries: Map<string, unknown>;
  // The entries as of the last save, or undefined when never saved.
  saved?: Record<string, unknown>;
}

type Named = Record<string, unknown>;

const TRAVERSAL_REFUSAL = "cannot traverse directory, rewrite the path without the use of `../`";

// The file service refuses a path with a parent-folder component, as the host does.
function checkedPath(path: string, command: string): string {
  if (path.split(/[\\/]/).includes("..")) {
    throw command === "write_file" ? `failed to open file at path: ${path} with error: ${TRAVERSAL_REFUSAL}` : `invalid args \`path\` for command \`${command}\`: ${TRAVERSAL_REFUSAL}`;
  }
  return path;
}

// A stand-in for the host behind the command bridge, for tests. It answers the
// credential commands, the key-value store and the file service from memory and
// records every call. `on` replaces a command's answer; a handler that throws a
// string makes the call reject with that string, as the real bridge does.
export class FakeHost {
  readonly calls: RecordedCall[] = [];
  readonly credentials = new Map<string, string>();
  readonly stores = new Map<string, FakeStoreFile>();
  readonly files = new Map<string, Uint8Array>();
  readonly folders = new Set<string>();
  // Symbolic links by path, each to the path it names.
  readonly links = new Map<string, string>();
  platform = "linux";

  #handlers = new Map<string, CommandHandler>();
  #nextRid = 1;
  #createdWindow = false;

  constructor() {
    this.#handlers.set("get_entry", (args) => {
      const value = this.credentials.get(String((args as Named).key));
      if (value === undefined) throw "NO_ENTRY: No matching entry found in secure storage";
      return value;
    });
    this.#handlers.set("set_entry", (args) => {
      const { key, value } = args as Named;
      this.credentials.set(String(key), String(value));
      return null;
    });
    this.#handlers.set("delete_entry", (args) => {
      const key = String((args as Named).key);
      if (!this.credentials.delete(key)) throw "NO_ENTRY: No matching entry found in secure storage";
      return null;
    });

    this.#handlers.set("plugin:store|load", (args) => {
      const path = String((args as Named).path);
      let file = this.stores.get(path);
      if (!file) {
        file = { rid: this.#nextRid++, entries: new Map() };
        this.stores.set(path, file);
      }
      return file.rid;
    });
    this.#handlers.set("plugin:store|get", (args) => {
      const { entries } = this.#store(args);
      const key = (args as Named).key as string;
      return entries.has(key) ? [entries.get(key), true] : [null, false];
    });
    this.#handlers.set("plugin:store|set", (args) => {
      const { key, value } = args as Named;
      if (typeof key !== "string") throw "invalid args `key` for command `set`: expected a string";
      this.#store(args).entries.set(key, value ?? null);
      return null;
    });
    this.#handlers.set("plugin:store|delete", (args) => {
      const key = (args as Named).key;
      if (typeof key !== "string") throw "invalid args `key` for command `delete`: expected a string";
      return this.#store(args).entries.delete(key);
    });
    this.#handlers.set("plugin:store|clear", (args) => {
      this.#store(args).entries.clear();
      return null;
    });
    this.#handlers.set("plugin:store|keys", (args) => [...this.#store(args).entries.keys()]);
    this.#handlers.set("plugin:store|values", (args) => [...this.#store(args).entries.values()]);
    this.#handlers.set("plugin:store|save", (args) => {
      const file = this.#store(args);
      file.saved = Object.fromEntries(file.entries);
      return null;
    });

    this.#handlers.set("plugin:fs|exists", (args) => {
      const path = this.#followed(checkedPath(String((args as Named).path), "exists"));
      return this.folders.has(path) || this.files.has(path);
    });
    this.#handlers.set("plugin:fs|stat", (args) => this.#metadata(this.#followed(checkedPath(String((args as Named).path), "stat"))));
    this.#handlers.set("plugin:fs|lstat", (args) => this.#metadata(checkedPath(String((args as Named).path), "lstat")));
    this.#handlers.set("plugin:fs|mkdir", (args) => {
      this.folders.add(checkedPath(String((args as Named).path), "mkdir"));
      return null;
    });
    this.#handlers.set("plugin:fs|write_file", (args, options) => {
      const encoded = options?.headers?.path;
      if (encoded === undefined) throw "missing file path";
      const path = checkedPath(decodeURIComponent(encoded), "write_file");
      const { createNew } = JSON.parse(options?.headers?.options ?? "{}") as { createNew?: boolean };
      if (createNew && (this.files.has(path) || this.folders.has(path) || this.links.has(path))) {
        throw `failed to open file at path: ${path} with error: File exists (os error 17)`;
      }
      this.files.set(this.#followed(path), new Uint8Array(args as Uint8Array));
      return null;
    });
  }

  // Replaces how the fake answers `cmd`.
  on(cmd: string, handler: CommandHandler): this {
    const previous = this.#handlers.get(cmd);
    this.#handlers.set(cmd, (args, options) => handler(args, options, previous));
    return this;
  }

  // The commands sent so far, optionally only those whose name starts with `prefix`.
  commands(prefix = ""): RecordedCall[] {
    return this.calls.filter((call) => call.cmd.startsWith(prefix));
  }

  // The host started again: each store file holds what its last save wrote.
  restart(): void {
    for (const file of this.stores.values()) file.entries = new Map(Object.entries(file.saved ?? {}));
  }

  // The entries of a store file as held in memory.
  storeEntries(path: string): Record<string, unknown> {
    return Object.fromEntries(this.stores.get(path)?.entries ?? []);
  }

  install(): this {
    const internals: HostInternals = {
      invoke: (cmd, args, options) => this.#invoke(cmd, args, options),
      transformCallback: () => 0,
      unregisterCallback: () => {},
      runCallback: () => {},
      metadata: { currentWindow: { label: "main" } },
    };
    const scope = globalThis as unknown as { window?: Window };
    if (!scope.window) {
      scope.window = {} as Window;
      this.#createdWindow = true;
    }
    scope.window.__TESSALOOM_INTERNALS__ = internals;
    const host = this;
    Object.defineProperty(scope.window, "__TESSALOOM_OS__", {
      configurable: true,
      get: () => ({ platform: host.platform }),
    });
    return this;
  }

  uninstall(): void {
    const scope = globalThis as unknown as { window?: Window };
    if (scope.window) {
      delete scope.window.__TESSALOOM_INTERNALS__;
      delete scope.window.__TESSALOOM_OS__;
    }
    if (this.#createdWindow) delete scope.window;
    this.#createdWindow = false;
  }

  async #invoke(cmd: string, args: InvokeArgs, options?: InvokeOptions): Promise<unknown> {
    this.calls.push(options ? { cmd, args, options } : { cmd, args });
    const handler = this.#handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    return handler(args, options);
  }

  // The path that links at `path` lead to, or `path` itself.
  #followed(path: string): string {
    let at = path;
    const seen = new Set<string>();
    while (this.links.has(at) && !seen.has(at)) {
      seen.add(at);
      at = this.links.get(at)!;
    }
    return at;
  }

  // What `stat` and `lstat` answer for what is at the path itself.
  #metadata(path: string): FileMetadata | null {
    const at = (isFile: boolean, isDirectory: boolean, isSymlink: boolean, size: number) => ({ isFile, isDirectory, isSymlink, size });
    if (this.links.has(path)) return at(false, false, true, this.links.get(path)!.length);
    if (this.files.has(path)) return at(true, false, false, this.files.get(path)!.length);
    if (this.folders.has(path)) return at(false, true, false, 0);
    return null;
  }

  #store(args: InvokeArgs): FakeStoreFile {
    const rid = (args as Named).rid;
    for (const file of this.stores.values()) if (file.rid === rid) return file;
    throw "resource id invalid";
  }
}
