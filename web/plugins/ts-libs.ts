// Embeds the TypeScript compiler's standard library declaration files (lib.*.d.ts of the pinned
// typescript package) into the build as the module "virtual:ts-libs": file name to text.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";

const ID = "virtual:ts-libs";
const RESOLVED = "\0" + ID;
const LIB_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../node_modules/typescript/lib");

export function tsLibs(): Plugin {
  return {
    name: "vorpane-ts-libs",
    resolveId: (id) => (id === ID ? RESOLVED : null),
    load(id) {
      if (id !== RESOLVED) return null;
      const names = readdirSync(LIB_DIR)
        .filter((n) => /^lib\..+\.d\.ts$/.test(n))
        .sort();
      const members = names.map(
        (n) => `${JSON.stringify(n)}: ${JSON.stringify(readFileSync(path.join(LIB_DIR, n), "utf8"))}`,
      );
      return `export default {\n${members.join(",\n")}\n};\n`;
    },
  };
}
