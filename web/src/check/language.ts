// Which tabs the front end checks itself with the TypeScript language service.

export type TsLanguageId = "typescript" | "typescriptreact" | "javascript" | "javascriptreact";

const BY_EXTENSION: Record<string, TsLanguageId> = {
  tsx: "typescriptreact",
  ts: "typescript",
  mts: "typescript",
  cts: "typescript",
  jsx: "javascriptreact",
  js: "javascript",
  mjs: "javascript",
  cjs: "javascript",
};

/** The language id of a tab key, from the text after its last "."; null for other files. */
export function tsLanguageOf(key: string): TsLanguageId | null {
  const ext = key.slice(key.lastIndexOf(".") + 1).toLowerCase();
  return Object.hasOwn(BY_EXTENSION, ext) ? BY_EXTENSION[ext] : null;
}

/** The name of the one virtual file the service checks, per language id. */
export const VIRTUAL_FILE: Record<TsLanguageId, string> = {
  typescriptreact: "/main.tsx",
  typescript: "/main.ts",
  javascriptreact: "/main.jsx",
  javascript: "/main.jsx",
};
