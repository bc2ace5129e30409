// What the Convert panel offers: the fixed groups of conversions, and a "Format" group of
// JSON/YAML/TOML conversions for texts that look like one of those formats.

export interface ConvertItem {
  id: string;
  label: string;
}

export interface ConvertGroup {
  label: string;
  items: ConvertItem[];
}

const item = (id: string, label: string): ConvertItem => ({ id, label });

export const CONVERT_GROUPS: readonly ConvertGroup[] = [
  {
    label: "Encode / Decode",
    items: [
      item("base64.encode", "Base64 Encode"),
      item("base64.decode", "Base64 Decode"),
      item("url.encode", "URL Encode"),
      item("url.decode", "URL Decode"),
      item("hex.encode", "Hex Encode"),
      item("hex.decode", "Hex Decode"),
      item("jwt.decode", "JWT Decode"),
    ],
  },
  {
    label: "Case",
    items: [
      item("case.upper", "UPPERCASE"),
      item("case.lower", "lowercase"),
      item("case.title", "Title Case"),
      item("case.snake", "snake_case"),
      item("case.camel", "camelCase"),
      item("case.kebab", "kebab-case"),
    ],
  },
  {
    label: "Lines",
    items: [
      item("lines.sort", "Sort Lines"),
      item("lines.sortdesc", "Sort Lines (desc)"),
      item("lines.dedupe", "Dedupe Lines"),
      item("lines.reverse", "Reverse Lines"),
    ],
  },
  {
    label: "Hash",
    items: [item("hash.sha256", "SHA-256"), item("hash.sha1", "SHA-1"), item("hash.md5", "MD5")],
  },
];

export type DataFormat = "json" | "yaml" | "toml";
const FORMATS: readonly DataFormat[] = ["json", "yaml", "toml"];

const YAML_KEY = /^\s*[\p{L}\p{N}_"'.-]+\s*:\s/u;
const YAML_ITEM = /^\s*-\s/;
const TOML_KEY = /^\s*[\p{L}\p{N}_.-]+\s*=\s*\S/u;
const TOML_TABLE = /^\s*\[[^\]]+\]\s*$/;

/** Guesses whether a text is JSON, YAML or TOML; null when it looks like none of them. */
export function sniffFormat(text: string): DataFormat | null {
  const t = text.trim();
  if (t === "") return null;
  try {
    JSON.parse(t);
    return "json";
  } catch {
    // not JSON
  }
  const lines = t.split("\n");
  const yamlish = lines.some((l) => YAML_KEY.test(l) || YAML_ITEM.test(l));
  const tomlish = lines.some((l) => TOML_KEY.test(l));
  const tableLine = lines.some((l) => TOML_TABLE.test(l));
  if ((tableLine || tomlish) && !yamlish) return "toml";
  return yamlish ? "yaml" : null;
}

/** The "Format" group's items for a tab's language and text (empty when none apply). */
export function formatItems(language: string, text: string): ConvertItem[] {
  const lower = language.toLowerCase();
  const f = (FORMATS as readonly string[]).includes(lower) ? (lower as DataFormat) : sniffFormat(text);
  if (!f) return [];
  const items = FORMATS.filter((g) => g !== f).map((g) => item(`${f}>${g}`, g.toUpperCase()));
  if (f === "json") items.push(item("json.minify", "Minify"));
  return items;
}

/** Every group the panel shows: "Format" first when it has items. */
export function convertGroups(language: string, text: string): ConvertGroup[] {
  const format = formatItems(language, text);
  return format.length ? [{ label: "Format", items: format }, ...CONVERT_GROUPS] : [...CONVERT_GROUPS];
}

/** The options of a group whose label contains the typed text, ignoring case. */
export function filterItems(items: readonly ConvertItem[], typed: string): ConvertItem[] {
  const q = typed.toLowerCase();
  return items.filter((i) => i.label.toLowerCase().includes(q));
}
