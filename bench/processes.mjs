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

// Resident and private (not shared with other processes) memory in KiB.
export function memoryKiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, "m"))?.[1] ?? 0);
  return { resident: field("Rss"), private: field("Private_Clean") + field("Private_Dirty") };
}
