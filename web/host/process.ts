import { invoke } from "./invoke";

// Ends the program through its orderly exit (open store files are saved).
export async function exitProcess(code = 0): Promise<void> {
  await invoke("plugin:process|exit", { code });
}

// Ends the program through its orderly exit and starts it again.
export async function relaunch(): Promise<void> {
  await invoke("plugin:process|restart");
}
