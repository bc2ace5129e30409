// Language packages: highlighting and analysis switched on or off per family of file
// extensions. A file whose extension belongs to no package is always treated as installed.

export interface LanguagePack {
  id: string;
  name: string;
  extensions: readonly string[];
}

const pack = (id: string, name: string, extensions: string): LanguagePack => ({ id, name, extensions: extensions.split(" ") });

export const LANGUAGE_PACKS: readonly LanguagePack[] = [
  pack("typescript", "JavaScript & TypeScript", "ts tsx mts cts js jsx mjs cjs"),
  pack("json", "JSON", "json jsonc"),
  pack("yaml", "YAML", "yaml yml"),
  pack("toml", "TOML", "toml"),
  pack("css", "CSS & SCSS", "css scss sass"),
  pack("html", "HTML", "html htm"),
  pack("xml", "XML", "xml svg xhtml"),
  pack("markdown", "Markdown", "md markdown mdown mkd"),
  pack("python", "Python", "py pyi"),
  pack("rust", "Rust", "rs"),
  pack("go", "Go", "go"),
  pack("csharp", "C#", "cs"),
  pack("shell", "Shell", "sh bash zsh"),
  pack("sql", "SQL", "sql"),
  pack("java", "Java", "java"),
  pack("c", "C", "c h"),
  pack("cpp", "C++", "cpp cc cxx c++ hpp hh hxx"),
];

export const ALL_PACK_IDS: readonly string[] = LANGUAGE_PACKS.map((p) => p.id);

/** The extension of a path or name: after the last "." of its last part, lower-cased. */
export function extensionOf(key: string): string {
  const name = key.slice(Math.max(key.lastIndexOf("/"), key.lastIndexOf("\\")) + 1);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

/** The package that covers a path or name, or null. */
export function packOf(key: string): LanguagePack | null {
  const ext = extensionOf(key);
  return LANGUAGE_PACKS.find((p) => p.extensions.includes(ext)) ?? null;
}

/** True when the key has no package or its package is in the installed list. */
export function isInstalled(key: string, installed: readonly string[]): boolean {
  const p = packOf(key);
  return p === null || installed.includes(p.id);
}

/** The installed list after adding (on) or removing (off) a package. */
export function withPack(installed: readonly string[], id: string, on: boolean): string[] {
  if (on) return installed.includes(id) ? [...installed] : [...installed, id];
  return installed.filter((x) => x !== id);
}

/** The stored list: a JSON array of ids; anything that does not parse as one gives every id. */
export function parseInstalled(stored: string | null): string[] {
  if (stored !== null) {
    try {
      const v: unknown = JSON.parse(stored);
      if (Array.isArray(v)) return v.filter((x): x is string => typeof x === "string");
    } catch {
      // the default below
    }
  }
  return [...ALL_PACK_IDS];
}
