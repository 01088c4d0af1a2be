import { hostInternals, type InvokeArgs, type InvokeOptions } from "./internals";

export type { InvokeArgs, InvokeOptions };

// Calls a host command or a platform-service command ("plugin:<service>|<command>").
// Resolves with the command's answer; rejects with the host's error string.
export function invoke<T>(cmd: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  return hostInternals().invoke(cmd, args, options) as Promise<T>;
}
