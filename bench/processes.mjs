// What the benchmarks read of running processes.

import { readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";

// Every descendant of `pid`, with its command name.
export function descendants(pid) {
  const out = execFileSync("ps", ["-e", "-o", "pid=,ppid=,comm="], { encoding: "utf8" });
  const rows = out.trim().split("\n").map((line) => line.trim().split(/\s+/));
  const found = [];
  const walk = (parent) => {
    for (const [child, ppid, comm] of rows) {
      if (Number(ppid) === parent) {
        found.push({ pid: Number(child), comm });
        walk(Number(child));
      }
    }
  };
  walk(pid);
  return found;
}

// A field of /proc/<pid>/status in KiB, such as "VmRSS" or "VmHWM".
export function statusKiB(pid, field) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(status.match(new RegExp(`${field}:\\s+(\\d+)`))?.[1] ?? 0);
}

// Resident, proportional (each shared page divided among the processes
// that map it) and private (not shared with other processes) memory in KiB.
export function memoryKiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, "m"))?.[1] ?? 0);
  return {
    resident: field("Rss"),
    proportional: field("Pss"),
    private: field("Private_Clean") + field("Private_Dirty"),
    anonymous: field("Anonymous"),
  };
}

// The `count` mappings of `pid` with the most proportional memory, those of
// one file (or one kind of anonymous memory: "[heap]", "[anon]", ...) taken
// together: [{ name, proportional, private }] in KiB, largest first.
export function largestMappings(pid, count) {
  const byName = new Map();
  let current;
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const head = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      const name = head[1] || "[anon]";
      current = byName.get(name) ?? { name, proportional: 0, private: 0 };
      byName.set(name, current);
      continue;
    }
    const [, field, kib] = line.match(/^(\w+):\s+(\d+) kB/) ?? [];
    if (field === "Pss") current.proportional += Number(kib);
    if (field === "Private_Clean" || field === "Private_Dirty") current.private += Number(kib);
  }
  return [...byName.values()].sort((a, b) => b.proportional - a.proportional).slice(0, count);
}

// The web view's processes below the host `pid`.
export const webViewPids = (pid) =>
  descendants(pid).filter(({ comm }) => comm.startsWith("WebKitWebProces")).map(({ pid: child }) => child);

// The host's and its web view's summed `field` of /proc/<pid>/status, in KiB.
export const hostAndWebView = (pid, field) => ({
  host: statusKiB(pid, field),
  web: webViewPids(pid).reduce((sum, child) => sum + statusKiB(child, field), 0),
});

// Samples the resident memory of the host `pid` and of its web view every
// `intervalMs` until `stop()`: `first` is the first sample, `highest` the
// highest of each so far.
export function watchResidentMemory(pid, intervalMs) {
  const first = hostAndWebView(pid, "VmRSS");
  const highest = { ...first };
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      const now = hostAndWebView(pid, "VmRSS");
      highest.host = Math.max(highest.host, now.host);
      highest.web = Math.max(highest.web, now.web);
      await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
  })();
  return {
    first,
    highest,
    stop: async () => {
      sampling = false;
      await sampler;
    },
  };
}
