// Language packages: which families of file extensions get highlighting and analysis.

export interface LanguagePack {
  id: string;
  name: string;
  extensions: readonly string[];
}

export const LANGUAGE_PACKS: readonly LanguagePack[] = [
  {
    id: "typescript",
    name: "JavaScript & TypeScript",
    extensions: ["ts", "tsx", "mts", "cts", "js", "jsx", "mjs", "cjs"],
  },
  { id: "json", name: "JSON", extensions: ["json", "jsonc"] },
  { id: "yaml", name: "YAML", extensions: ["yaml", "yml"] },
  { id: "toml", name: "TOML", extensions: ["toml"] },
  { id: "css", name: "CSS & SCSS", extensions: ["css", "scss", "sass"] },
  { id: "html", name: "HTML", extensions: ["html", "htm"] },
  { id: "xml", name: "XML", extensions: ["xml", "svg", "xhtml"] },
  { id: "markdown", name: "Markdown", extensions: ["md", "markdown", "mdown", "mkd"] },
  { id: "python", name: "Python", extensions: ["py", "pyi"] },
  { id: "rust", name: "Rust", extensions: ["rs"] },
  { id: "go", name: "Go", extensions: ["go"] },
  { id: "csharp", name: "C#", extensions: ["cs"] },
  { id: "shell", name: "Shell", extensions: ["sh", "bash", "zsh"] },
  { id: "sql", name: "SQL", extensions: ["sql"] },
  { id: "java", name: "Java", extensions: ["java"] },
  { id: "c", name: "C", extensions: ["c", "h"] },
  { id: "cpp", name: "C++", extensions: ["cpp", "cc", "cxx", "c++", "hpp", "hh", "hxx"] },
];

export const ALL_PACK_IDS: readonly string[] = LANGUAGE_PACKS.map((p) => p.id);

/** The pack of a tab key: by the extension of its last "/"- or "\"-separated part. */
export function packOf(key: string): LanguagePack | null {
  const name = key.slice(Math.max(key.lastIndexOf("/"), key.lastIndexOf("\\")) + 1);
  const dot = name.lastIndexOf(".");
  const ext = dot === -1 ? "" : name.slice(dot + 1).toLowerCase();
  return LANGUAGE_PACKS.find((p) => p.extensions.includes(ext)) ?? null;
}

/** A key is installed when it has no pack or its pack is in the installed list. */
export function isInstalled(key: string, installed: readonly string[]): boolean {
  const pack = packOf(key);
  return pack === null || installed.includes(pack.id);
}

/** The stored list: a JSON array of ids; anything that does not parse as one gives every pack. */
export function parseInstalled(v: string | null): string[] {
  if (v === null) return [...ALL_PACK_IDS];
  try {
    const parsed: unknown = JSON.parse(v);
    if (Array.isArray(parsed)) return parsed.filter((x): x is string => typeof x === "string");
  } catch {
    // the default below
  }
  return [...ALL_PACK_IDS];
}

/** The installed list after adding (on) or removing (off) a package. */
export function withPack(installed: readonly string[], id: string, on: boolean): string[] {
  if (on) return installed.includes(id) ? [...installed] : [...installed, id];
  return installed.filter((x) => x !== id);
}
