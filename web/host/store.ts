import { invoke } from "./invoke";

type ResourceId = number;

// One file of the host's key-value store. The file is opened on first use;
// every operation shares that one open, also a failed one, for the life of
// the document. Nothing is saved unless `save` is called.
export class StoreFile {
  #opened: Promise<ResourceId> | undefined;

  constructor(readonly path: string) {}

  #rid(): Promise<ResourceId> {
    this.#opened ??= invoke<ResourceId>("plugin:store|load", { path: this.path, autoSave: false });
    return this.#opened;
  }

  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>("plugin:store|get", { rid: await this.#rid(), key });
    return exists ? value : undefined;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke("plugin:store|set", { rid: await this.#rid(), key, value });
  }

  async delete(key: string): Promise<boolean> {
    return invoke<boolean>("plugin:store|delete", { rid: await this.#rid(), key });
  }

  async clear(): Promise<void> {
    await invoke("plugin:store|clear", { rid: await this.#rid() });
  }

  async keys(): Promise<string[]> {
    return invoke<string[]>("plugin:store|keys", { rid: await this.#rid() });
  }

  async values<T = unknown>(): Promise<T[]> {
    return invoke<T[]>("plugin:store|values", { rid: await this.#rid() });
  }

  async save(): Promise<void> {
    await invoke("plugin:store|save", { rid: await this.#rid() });
  }
}
