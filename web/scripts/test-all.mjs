// Runs the type check, the unit tests, a build and the browser tests, in that order; every
// step runs even when an earlier one failed (except the browser tests, which need the build).
// Exits non-zero when any step failed.
import { spawnSync } from "node:child_process";

const steps = [
  ["typecheck", ["npx", "tsc", "--noEmit"]],
  ["unit tests", ["npx", "vitest", "run"]],
  ["build", ["npx", "vite", "build", "--logLevel", "warn"]],
  ["browser tests", ["node", "tests/browser/run.mjs"]],
];

let failed = [];
for (const [name, [cmd, ...args]] of steps) {
  if (name === "browser tests" && failed.includes("build")) {
    console.log("browser: 0 passed, 1 failed");
    failed.push(name);
    continue;
  }
  console.log(`-- ${name}`);
  const r = spawnSync(cmd, args, { stdio: "inherit", env: { ...process.env, FORCE_COLOR: "0", NO_COLOR: "1" } });
  if (r.status !== 0) failed.push(name);
}
if (failed.length) {
  console.error(`web: failed: ${failed.join(", ")}`);
  process.exit(1);
}
